#include "CRivenholtApp.h"

int main(int argc, char** argv) {
    CRivenholtApp app;
    return app.m_F_n_Run(argc, argv);
}
