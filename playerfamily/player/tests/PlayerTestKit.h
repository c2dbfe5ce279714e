#pragma once
// A player main window over a recording tree made at test time, with a skin folder of its own.

#include "CPBMainWnd.h"

#include <recfixture/RecFixture.h>

#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace dud::test {

constexpr uint64_t kPlayerT0 = 1'577'934'245'000;   // 2020-01-02 03:04:05 UTC

// A skin folder: skin_pb/skin.ini with `ini` and a background picture (so no error box shows).
class SkinFolder {
public:
    explicit SkinFolder(const std::string& ini);
    std::string path() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
};

class PlayerRig {
public:
    // `prepare` runs in the program folder before the window is built.
    explicit PlayerRig(const std::string& skinIni = {},
                       const std::function<void(const std::string& folder)>& prepare = {});
    ~PlayerRig();
    // Records `seconds` of video on each channel from kPlayerT0.
    void record(std::initializer_list<int> channels, int seconds = 6);
    // A UTC command line over kPlayerT0 .. kPlayerT0 + seconds for the cameras.
    static std::string commandLine(const std::string& cams, int seconds = 6);

    SkinFolder skin;
    QTemporaryDir recordings;
    std::unique_ptr<RecFixture> fixture;
    std::unique_ptr<CPBMainWnd> wnd;
    uint32_t tick = 1000;
};

// The test's tick source reads this.
extern uint32_t* g_pTestTick;
uint32_t testTick();

// Enabled as the button's face shows it (the disabled slice is 3).
bool isEnabled(MyGUI::CWzpButton* button);

} // namespace dud::test
