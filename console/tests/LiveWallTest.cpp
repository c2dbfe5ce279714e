// The console's live wall end to end with the real programs: GStreamer's RTSP server -> the
// streaming service -> encoded ring -> the decoder service -> decoded picture -> a connected
// console tile, which must draw the picture (not a connection-state picture).

#include "ConsoleFixture.h"
#include "Eventually.h"

#include <console/CCMS_WndView.h>
#include <console/CWndDivCtrl.h>
#include <console/CWndDivManager_Live.h>

#include <consoleshared/CShmDecVideo.h>

#include <rtspserver/RtspServer.h>
#include <testsupport/ChildProcess.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <fstream>

namespace dud::test {
namespace {

class LiveWall : public ::testing::Test {
protected:
    void SetUp() override {
        // Solid red, so a drawn picture is told from every state picture by its colour.
        ASSERT_TRUE(server.start({"--audio", "none", "--user", "op", "--password", "s:cret", "--size", "320x240",
                                  "--color", "0xffff0000"}))
            << server.error();
        std::remove(systemXmlFile().c_str());
        // No "LowBitrate": the tile takes the sub stream.
        std::ofstream(systemXmlFile())
            << "<root><NVR><N000 Type=\"1\" IP=\"127.0.0.1\" UID=\"op\" PWD=\"" << CWinAES_DUD::s_F_s_Encrypt("s:cret")
            << "\" RtspPort=\"" << server.port()
            << "\" HttpPort=\"1\" StreamType=\"1\" CamCount=\"1\"><C000 Enable=\"1\" Name=\"Lobby\"/></N000></NVR>"
               "</root>";
        {
            auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
            CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_Close();
        }
        ASSERT_NE(CAppEnv::s_objEnv.m_F_p_GetShmSystem(true), nullptr);
        view.resize(640, 480);
        view.show();
        manager = new CWndDivManager_Live(&view);
        manager->m_S_InitManager();
        manager->m_S_FullScreen(-1, false);
    }
    void TearDown() override { delete manager; }

    CCMS_WndView* tile(int i) const {
        return static_cast<CCMS_WndView*>(manager->m_F_p_GetWndMainDivCtrl()->m_F_p_GetViewCH(i));
    }

    RtspServer server;
    QWidget view;
    CWndDivManager_Live* manager = nullptr;
};

TEST_F(LiveWall, AConnectedTileDrawsTheDecodedPicture) {
    ChildProcess rivenholt, gallimont;
    ASSERT_TRUE(rivenholt.start(binDir() + "/Rivenholt", {}));
    ASSERT_TRUE(gallimont.start(binDir() + "/Gallimont", {}));

    // What the recorder pane's connect does.
    manager->m_S_SetDisplayModeAndID(-1, CWndDivCtrl::vs_nModeNvr, "N000");
    manager->m_S_SetQuad(-1, -1, nullptr);
    ASSERT_EQ(manager->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 0);
    ASSERT_EQ(tile(0)->m_F_n_GetStream(), 1);

    dud::common::PictureCopy copy;
    ASSERT_TRUE(eventually([&] { return tile(0)->m_F_n_GetShownState() == 2 && tile(0)->m_F_b_CopyLastFrame(copy); },
                           40000))
        << "state " << tile(0)->m_F_n_GetShownState();
    // The server's sub stream is half the main stream's size.
    EXPECT_EQ(copy.header.biWidth, 160);
    EXPECT_EQ(copy.header.biHeight, 120);
    EXPECT_NE(copy.frameTime, 0u);

    // New frame times keep coming and each is taken.
    const uint64_t first = copy.frameTime;
    EXPECT_TRUE(eventually([&] { return tile(0)->m_F_b_CopyLastFrame(copy) && copy.frameTime > first; }, 5000));

    // The picture child paints the red picture over its whole surface.
    QWidget* display = tile(0)->m_F_p_GetDisplay();
    ASSERT_GT(display->width(), 100);
    QImage shown;
    const auto red = [](QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; };
    EXPECT_TRUE(eventually([&] {
        shown = display->grab().toImage();
        return red(shown.pixelColor(shown.width() / 2, shown.height() / 2)) && red(shown.pixelColor(4, 4)) &&
               red(shown.pixelColor(shown.width() - 5, shown.height() - 5));
    }, 5000))
        << "centre " << qPrintable(shown.pixelColor(shown.width() / 2, shown.height() / 2).name());
}

} // namespace
} // namespace dud::test
