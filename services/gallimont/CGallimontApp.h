#pragma once
// The decoder service's application object: the service frame with the lock
// "Zolv DUD New Gallimont" and fatal paths routed.

#include <serviceframe/CServiceAppBase.h>

class CGallimontApp : public CServiceAppBase {
public:
    CGallimontApp();

protected:
    int m_F_n_RunDialog() override;
};
