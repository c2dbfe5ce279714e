#include "CGallimontApp.h"

int main(int argc, char** argv) {
    CGallimontApp app;
    return app.m_F_n_Run(argc, argv);
}
