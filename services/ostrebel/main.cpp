#include "COstrebelApp.h"

int main(int argc, char** argv) {
    COstrebelApp app;
    return app.m_F_n_Run(argc, argv);
}
