#pragma once
#include <testsupport/TestEnvironment.h>

#include <string>

inline std::string childProgram() {
    return dud::test::testsBinDir() + "/DudPlatformChild";
}
