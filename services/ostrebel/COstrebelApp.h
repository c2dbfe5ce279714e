#pragma once
// The watchdog's application object: the service frame with the lock "Zolv DUD New WDT"; fatal
// paths keep the system's default, since no watchdog restarts the watchdog.

#include <serviceframe/CServiceAppBase.h>

class COstrebelApp : public CServiceAppBase {
public:
    COstrebelApp();

protected:
    int m_F_n_RunDialog() override;
};
