#pragma once
// What the motion tests share: the list fixture the fake recorder is seeded with.

#include <testsupport/TestEnvironment.h>

#include <fstream>
#include <sstream>
#include <string>

namespace dud::test {

inline std::string motionFixturePath() {
    return sourceDir() + "/devices/camerapages/tests/fixtures/motion-list.xml";
}

inline std::string motionFixture() {
    std::ifstream in(motionFixturePath(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace dud::test
