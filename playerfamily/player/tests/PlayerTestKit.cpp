/*
 * Builds a player window that tests can drive without an installed player: a temporary folder with
 * skin and background, a recording fixture and a clock the test moves by hand. The rig sets up
 * process-wide state, namely the player folder and the tick pointer, and clears both at its end,
 * so only one rig can be in use at a time.
 */
#include "PlayerTestKit.h"

#include <sarnoth/CMyRegKey.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

namespace dud::test {

// The window takes a plain function as its tick source, so the rig's counter is reached through
// this pointer; without a rig the tick reads 0.
uint32_t* g_pTestTick = nullptr;
uint32_t testTick() { return g_pTestTick ? *g_pTestTick : 0; }

SkinFolder::SkinFolder(const std::string& ini) {
    QDir(m_dir.path()).mkpath(QStringLiteral("skin_pb"));
    QFile file(m_dir.filePath(QStringLiteral("skin_pb/skin.ini")));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString(ini));
    QImage background(1024, 768, QImage::Format_RGB32);
    background.fill(QColor(40, 44, 52));
    background.save(m_dir.filePath(QStringLiteral("mainplay.bmp")), "BMP");
    dud::player::setPlayerFolder(path());
}

PlayerRig::PlayerRig(const std::string& skinIni, const std::function<void(const std::string&)>& prepare)
    : skin(skinIni), fixture(std::make_unique<RecFixture>(std::vector<std::string> {recordings.path().toStdString()})) {
    g_pTestTick = &tick;
    // A stored folder, so the installed player does not ask for one while it is built.
    MyLib::CMyRegKey().m_S_WriteSZ("InstallPlayer", "SelPath", recordings.path().toStdString().c_str());
    // The hook can change the skin folder before the window is built. With a hook, the recordings
    // folder is not loaded here.
    if (prepare)
        prepare(skin.path());
    wnd = std::make_unique<CPBMainWnd>(&fixture->env());
    wnd->m_S_SetTickSource(testTick);
    if (!prepare)
        wnd->m_S_LoadPlainFolder(fixture->roots().front().c_str());
    wnd->m_S_InitWindow();
}

PlayerRig::~PlayerRig() {
    // The window goes first, since it was built on the fixture's environment and reads the tick.
    wnd.reset();
    g_pTestTick = nullptr;
    dud::player::setPlayerFolder({});
}

void PlayerRig::record(std::initializer_list<int> channels, int seconds) {
    for (int channel : channels) {
        VideoPlan plan;
        plan.channel = channel;
        plan.startMs = kPlayerT0;
        plan.seconds = seconds;
        fixture->writeVideo(plan);
    }
}

// The range starts at second 5, so 10 seconds give ESec=15.
std::string PlayerRig::commandLine(const std::string& cams, int seconds) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "UTC=1&SYear=2020&SMon=1&SDay=2&SHour=3&SMin=4&SSec=5&EYear=2020&EMon=1&EDay=2&EHour=3&EMin=4"
                  "&ESec=%d&Cam=%s",
                  5 + seconds, cams.c_str());
    return line;
}

// Reads the state from the picture slice shown, where 3 is the disabled one; a null button counts
// as not enabled.
bool isEnabled(MyGUI::CWzpButton* button) { return button && button->m_F_n_CurrentSlice() != 3; }

} // namespace dud::test
