// The target the console names on the command line or in a message, and the title it gives.

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>

#include <consoleshared/CEnvObj.h>
#include <dovrakin/CShmPlayback.h>

#include <common/CXmlObj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace dud::test {
namespace {

// Checks how a command line text becomes a target kind and id, how that target turns into the
// window title and XML path, and what a new application object leaves in the playback slots. The
// grammar cases run the parser alone, while the title test writes a small system.xml first and
// sends parsed targets through a real frame. Parser and frame meet in the application object: the
// parser fills it, and the frame's title follows from it.
struct GrammarCase {
    const char* text;
    int kind;
    int id;
};

// gtest finds this function by its name and signature. Without it a failing case would be printed
// as raw bytes, including the address of the text.
void PrintTo(const GrammarCase& c, std::ostream* os) { *os << "kind " << c.kind << " id " << c.id; }

class TargetGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(TargetGrammar, GivesKindAndId) {
    CQuilletApp app;
    // Stale values on purpose: no row expects id 77, so a text without a target must actively
    // reset the pair to 3 and -1.
    app.vm_nTargetKind = 1;
    app.vm_nTargetId = 77;
    CMainFrame::m_S_ParseCmdLine(app, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(app.vm_nTargetKind, GetParam().kind) << GetParam().text;
    EXPECT_EQ(app.vm_nTargetId, GetParam().id) << GetParam().text;
}

// Keys match in either case and anywhere in the text, and NVR_ID wins over a Division_ID standing
// before it. The number may have leading blanks and a sign and ends at the first other character,
// so "12x5" gives 12; no digits give 0, and values too large for an int are clamped to its limits.
// The cases are named by index because gtest allows no blanks or "=" in test names.
INSTANTIATE_TEST_SUITE_P(
    Texts, TargetGrammar,
    ::testing::Values(GrammarCase{"NVR_ID=3", 0, 3}, GrammarCase{"Group_ID=12x5", 1, 12},
                      GrammarCase{"Division_ID=4 NVR_ID=9", 0, 9}, GrammarCase{"nvr_id=", 0, 0},
                      GrammarCase{"xx DIVISION_ID=  -7", 2, -7}, GrammarCase{"/path/Quillet nvr_id=+15", 0, 15},
                      GrammarCase{"GROUP_ID=99999999999999999999", 1, 2147483647},
                      GrammarCase{"nvr_id=-99999999999", 0, -2147483647 - 1},
                      GrammarCase{"", 3, -1}, GrammarCase{"nvr=3 group=4", 3, -1},
                      GrammarCase{"\xff\xfe\x01garbage\x7f", 3, -1}),
    [](const ::testing::TestParamInfo<GrammarCase>& info) { return "Case" + std::to_string(info.index); });

class TargetTitle : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string file = CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "system.xml";
        std::ofstream(file, std::ios::binary)
            << "<root><NVR><N003 Name=\"Front gate\"/></NVR><Group><G012 Name=\"Lobby\"/></Group>"
               "<Division><D001 Name=\"North\"/></Division></root>";
        // The stream above was a temporary, so the file is complete by now. Closing the in-memory
        // document under its lock keeps names loaded by an earlier test out of the titles.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_Close();
    }
};

TEST_F(TargetTitle, CarriesTheTargetNumberAndName) {
    CQuilletApp app;
    struct Case {
        const char* text;
        const char* title;
        const char* path;
    } cases[] = {
        {"NVR_ID=3", "Keldrax DOZ Aredar  <N003>  <Front gate>", "/root/NVR/N003"},
        {"Group_ID=12", "Keldrax DOZ Aredar  <G012>  <Lobby>", "/root/Group/G012"},
        {"Division_ID=1", "Keldrax DOZ Aredar  <D001>  <North>", "/root/Division/D001"},
        {"NVR_ID=8", "Keldrax DOZ Aredar  <N008>  <>", "/root/NVR/N008"},
        {"nothing", "Keldrax DOZ Aredar  <>  <>", ""},
    };
    CMainFrame frame;
    // One frame and one app serve all rows, so a row also shows that the previous target is gone:
    // NVR 8 has no entry in the file and must get an empty name, not the "North" before it.
    for (const Case& c : cases) {
        CMainFrame::m_S_ParseCmdLine(app, QString::fromUtf8(c.text));
        frame.m_S_SetTitle();
        EXPECT_EQ(frame.windowTitle().toStdString(), c.title);
        EXPECT_EQ(app.m_sTargetPath.toStdString(), c.path);
    }
    EXPECT_TRUE(app.m_sTargetName.isEmpty());
}

TEST(QuilletSlots, AFreshSlotShowsDateTimeAndCameraButNotTheTextLine) {
    // The slot blocks live as long as the process: zero them as a new process has them, whatever
    // an earlier test switched on.
    for (int slot = 0; slot < CQuilletApp::vs_nSlots; ++slot) {
        CShmPlaybackCamInfo block;
        ASSERT_EQ(block.m_F_n_Init(slot, true), 1);
        *block.m_F_p_GetData() = {};
    }
    // Built after the zeroing, because its construction is what must switch the three flags on.
    CQuilletApp app;
    for (int slot = 0; slot < CQuilletApp::vs_nSlots; ++slot) {
        const auto* info = app.m_objCamInfo[slot].m_F_p_GetData();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->byShowDate, 1);
        EXPECT_EQ(info->byShowTime, 1);
        EXPECT_EQ(info->byShowCamera, 1);
        EXPECT_EQ(info->byShowText, 0);
        ASSERT_NE(app.m_objCamVideo[slot].m_F_p_GetData(), nullptr);
        ASSERT_NE(app.m_objCamText[slot].m_F_p_GetData(), nullptr);
    }
    EXPECT_NE(app.m_objAudio.m_F_p_GetData(), nullptr);
    EXPECT_EQ(theApp(), &app);
}

} // namespace
} // namespace dud::test
