#pragma once
// The streaming service's application object: the service frame with the lock
// "Zolv DUD New Rivenholt", fatal paths routed, a widget application without a display.

#include <serviceframe/CServiceAppBase.h>

class CRivenholtApp : public CServiceAppBase {
public:
    CRivenholtApp();

protected:
    std::unique_ptr<QCoreApplication> m_F_p_MakeApplication(int& argc, char** argv) override;
    int m_F_n_RunDialog() override;
};
