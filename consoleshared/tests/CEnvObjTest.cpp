/*
 * Exercises the console's environment object on real files and shared memory: the configuration
 * folder, the system.xml copy in memory, the record bindings, the tile pictures and the language
 * strings. Each of these cases builds its own CEnvObj, and some point XDG_CONFIG_HOME or
 * DUD_NAMESPACE elsewhere while the object lives. They collect results first and put the variables
 * back before checking them, so a failed check cannot leave the process redirected. The last two
 * cases check the constant tables of names and window layouts.
 */
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmRunTick.h>

#include <platform/Names.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>

// XDG_CONFIG_HOME must be set by the test environment, since a std::string cannot be built from a
// null getenv result. The mask 0777 leaves the permission bits, and 0700 means access for the
// owner alone.
TEST(CEnvObj, ConfigFolderIsMadePrivateUnderTheUsersConfigHome) {
    CEnvObj env;
    const std::string folder = env.m_F_s_GetConfigFolder();
    EXPECT_EQ(folder, std::string(std::getenv("XDG_CONFIG_HOME")) + "/DUD_Data/");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Folders with dots in their names on the way to the configuration are made all the same.
TEST(CEnvObj, ConfigFolderIsMadeBelowFoldersWithDots) {
    const std::string saved = std::getenv("XDG_CONFIG_HOME");
    // Two levels have dots, one inside the name and one at its start, so neither may be taken for
    // a file name when the path is created.
    const std::string home = dud::test::tempDir() + "/home.d/.config";
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    CEnvObj env;
    const std::string folder = env.m_F_s_GetConfigFolder();
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    EXPECT_EQ(folder, home + "/DUD_Data/");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// One object over two configuration homes (a test process gives each case its own): the folder
// follows the environment, and the copy of system.xml in memory is the new folder's.
TEST(CEnvObj, ConfigFolderAndSystemDocumentFollowTheConfigHome) {
    const std::string saved = std::getenv("XDG_CONFIG_HOME");
    CEnvObj env;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next line reads it.
    std::ofstream(env.m_F_s_GetConfigFolder() + "system.xml") << "<root><NVR><N000 IP=\"10.0.0.1\"/></NVR></root>";
    EXPECT_NE(env.m_F_p_GetMemSysXML()->m_F_s_GetXML().find("10.0.0.1"), std::string::npos);
    const std::string other = dud::test::tempDir() + "/other-home";
    setenv("XDG_CONFIG_HOME", other.c_str(), 1);
    // There is no m_S_Close here: the changed variable alone must make the object move to the new
    // folder and drop the document it held.
    const std::string folder = env.m_F_s_GetConfigFolder();
    const std::string document = env.m_F_p_GetMemSysXML()->m_F_s_GetXML();
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    EXPECT_EQ(folder, other + "/DUD_Data/");
    EXPECT_EQ(document, "<root/>");
    EXPECT_EQ(env.m_F_s_GetConfigFolder(), saved + "/DUD_Data/");
    // Back in the first home, the document is read from that folder again, so the recorder address
    // written at the start reappears.
    EXPECT_NE(env.m_F_p_GetMemSysXML()->m_F_s_GetXML().find("10.0.0.1"), std::string::npos);
}

TEST(CEnvObj, SystemDocumentStartsEmptyAndIsReloadedAfterClose) {
    CEnvObj env;
    // The pointer stays valid over closing and reloading: the test goes on calling m_F_b_Close
    // through it after the document has been loaded again.
    CXmlObj* doc = env.m_F_p_GetMemSysXML();
    ASSERT_TRUE(doc->m_F_b_IsOpen());
    EXPECT_EQ(doc->m_F_s_GetXML(), "<root/>");
    {
        // The inner block closes the stream, so the whole file is on disk before the object is
        // asked again.
        std::ofstream out(env.m_F_s_GetConfigFolder() + "system.xml");
        out << "<root><NVR><N000 IP=\"127.0.0.1\"/></NVR></root>";
    }
    EXPECT_EQ(env.m_F_p_GetMemSysXML(), doc);   // still the copy held in memory
    EXPECT_EQ(doc->m_F_s_GetXML(), "<root/>");
    // Closing the document is what makes the next m_F_p_GetMemSysXML read the file. Until then,
    // edits on disk are not seen.
    doc->m_F_b_Close();
    EXPECT_NE(env.m_F_p_GetMemSysXML()->m_F_s_GetXML().find("127.0.0.1"), std::string::npos);

    // A damaged file leaves an empty root rather than half a configuration.
    {
        std::ofstream out(env.m_F_s_GetConfigFolder() + "system.xml");
        out << "<root><NVR>";
    }
    doc->m_F_b_Close();
    EXPECT_EQ(env.m_F_p_GetMemSysXML()->m_F_s_GetXML(), "<root/>");
}

TEST(CEnvObj, RecordBindingsRespectRangesAndRetryWithCreate) {
    CEnvObj env;
    // The range check comes before creation: 16, -1 and 64 are refused even with create set, while
    // the last valid numbers, 15 and 63, are accepted.
    EXPECT_EQ(env.m_F_p_GetShmNVR_Info(16, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetShmNVR_Info(-1, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetShmCH_Info(64, true), nullptr);
    EXPECT_NE(env.m_F_p_GetShmNVR_Info(15, true), nullptr);
    EXPECT_NE(env.m_F_p_GetShmCH_Info(63, true), nullptr);

    // Without create, a binding succeeds only if the record exists. This failure must not be
    // remembered, because the call with create follows on the same object and later calls must
    // return the same address.
    EXPECT_EQ(env.m_F_p_GetShmSystem(false), nullptr);   // nobody made it yet
    nsDUD::stDef_SYS_INFO* sys = env.m_F_p_GetShmSystem(true);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(env.m_F_p_GetShmSystem(false), sys);

    EXPECT_EQ(env.m_F_p_GetShmWdt(false), nullptr);
    EXPECT_NE(env.m_F_p_GetShmWdt(true), nullptr);
    // The demand table has no create argument: the first call makes it available and the second
    // returns the same object.
    CShmRunTick* demand = env.m_F_p_GetRunTick();
    ASSERT_NE(demand, nullptr);
    EXPECT_EQ(env.m_F_p_GetRunTick(), demand);
}

TEST(CEnvObj, TilePicturesLoadOnceFromTheProgramFoldersSkin) {
    CEnvObj env;
    // This early call must not count as the one load, or the call made after the program folder is
    // known would find nothing to do.
    env.m_S_PrepareImages();   // no system record yet: nothing, no crash
    EXPECT_EQ(env.pm_pImgBackground, nullptr);
    nsDUD::stDef_SYS_INFO* sys = env.m_F_p_GetShmSystem(true);
    ASSERT_NE(sys, nullptr);
    const std::string folder = dud::test::binDir() + "/";
    // The pictures are looked for below the program folder in the system record. Copying char by
    // char into UTF-16 is right for an ASCII path, which this needs.
    sys->szProgramFolder.set(std::u16string(folder.begin(), folder.end()));
    env.m_S_PrepareImages();
    ASSERT_NE(env.pm_pImgBackground, nullptr);
    ASSERT_NE(env.pm_pImgBackgroundFocus, nullptr);
    // Keeps the addresses from the first load; a second load would replace the QImage objects and
    // show up as different pointers.
    const QImage* first[CEnvObj::vs_nStateImages];
    for (int i = 0; i < CEnvObj::vs_nStateImages; ++i) {
        ASSERT_NE(env.pm_pImgConnectStat[i], nullptr) << i;
        EXPECT_FALSE(env.pm_pImgConnectStat[i]->isNull());
        first[i] = env.pm_pImgConnectStat[i].get();
    }
    env.m_S_PrepareImages();
    for (int i = 0; i < CEnvObj::vs_nStateImages; ++i)
        EXPECT_EQ(env.pm_pImgConnectStat[i].get(), first[i]);
}

TEST(CEnvObj, LanguageLookupFallsBackToTheDefault) {
    CEnvObj env;
    const std::string path = dud::test::tempDir() + "/lang_eng.xml";
    {
        std::ofstream out(path);
        out << "<root><NVRManagement str=\"Recorders\"/></root>";
    }
    // A missing file still yields a usable object, merely one whose document is not open, and the
    // same object is reused for the next language.
    CLangXMLObj* lang = env.m_F_p_SetLangXml(dud::test::tempDir() + "/missing.xml");
    EXPECT_FALSE(lang->m_xmlLang.m_F_b_IsOpen());
    EXPECT_EQ(env.m_F_p_SetLangXml(path), lang);
    std::string out;
    // The result is the length of the text delivered: 9 for "Recorders" and 12 for "Default text".
    EXPECT_EQ(env.m_F_n_LoadString("NVRManagement", out, "NVR Management"), 9);
    EXPECT_EQ(out, "Recorders");
    EXPECT_EQ(env.m_F_n_LoadString("NoSuchKey", out, "Default text"), 12);
    EXPECT_EQ(out, "Default text");
}

// What a case of a test process (or anything else moving the environment to another namespace
// and configuration home) sees after closing it: nothing of what was opened before, and each
// piece opened anew where the variables now point, as in a new process.
TEST(CEnvObj, CloseLetsGoOfAllItOpenedAndTheNextUseOpensItWhereTheEnvironmentNowPoints) {
    const std::string savedNs = dud::platform::namespaceValue();
    const std::string savedHome = std::getenv("XDG_CONFIG_HOME");
    CEnvObj env;
    // Everything is opened and filled first, and the plain fields are set to values of their own,
    // so that each later check can tell a reset from something never used.
    std::ofstream(env.m_F_s_GetConfigFolder() + "system.xml") << "<root><NVR><N000 IP=\"10.0.0.1\"/></NVR></root>";
    ASSERT_NE(env.m_F_p_GetMemSysXML()->m_F_s_GetXML().find("10.0.0.1"), std::string::npos);
    nsDUD::stDef_SYS_INFO* before = env.m_F_p_GetShmSystem(true);
    ASSERT_NE(before, nullptr);
    const std::string folder = dud::test::binDir() + "/";
    before->szProgramFolder.set(std::u16string(folder.begin(), folder.end()));
    ASSERT_NE(env.m_F_p_GetShmNVR_Info(0, true), nullptr);
    ASSERT_NE(env.m_F_p_GetShmCH_Info(0, true), nullptr);
    ASSERT_NE(env.m_F_p_GetShmWdt(true), nullptr);
    ASSERT_NE(env.m_F_p_GetRunTick(), nullptr);
    env.m_S_PrepareImages();
    ASSERT_NE(env.pm_pImgBackground, nullptr);
    const std::string lang = dud::test::tempDir() + "/lang.xml";
    std::ofstream(lang) << "<root><NVRManagement str=\"Rekorder\"/></root>";
    ASSERT_TRUE(env.m_F_p_SetLangXml(lang)->m_xmlLang.m_F_b_IsOpen());
    env.vm_nLanguage = 5;
    env.vm_bLiveViewConnected = true;

    const std::string otherHome = dud::test::tempDir() + "/other-home";
    setenv("DUD_NAMESPACE", (savedNs + ".other").c_str(), 1);
    setenv("XDG_CONFIG_HOME", otherHome.c_str(), 1);
    // The variables are changed before closing, so whatever is opened from here on is looked for
    // in the other namespace and home.
    env.m_S_Close();
    // Nobody made the other namespace's records: the old bindings are gone, not kept.
    const bool systemGone = env.m_F_p_GetShmSystem(false) == nullptr;
    const bool recorderGone = env.m_F_p_GetShmNVR_Info(0, false) == nullptr;
    const bool cameraGone = env.m_F_p_GetShmCH_Info(0, false) == nullptr;
    const bool watchdogGone = env.m_F_p_GetShmWdt(false) == nullptr && env.m_F_p_GetWdtBinding() == nullptr;
    // The demand table is made anew in the other namespace: a stamp shows there.
    CShmRunTick* demand = env.m_F_p_GetRunTick();
    const bool stamped = demand && demand->m_F_b_StampDemand(0, 1, 0, 77);
    // A second, independent object opens the table without creating it. It can read 77 at index 0
    // * 128 + 1 * 2 + 0 = 2 only if the stamp landed in the new namespace.
    CShmRunTick seen;
    const bool demandMoved = seen.m_F_n_Init(false) && seen.m_F_n_GetStreamTick(CShmRunTick::s_F_n_CalcID(0, 1, 0)) == 77;
    const std::string configFolder = env.m_F_s_GetConfigFolder();
    const std::string document = env.m_F_p_GetMemSysXML()->m_F_s_GetXML();
    // Restored only after the last value that depends on the other environment has been collected;
    // the checks below use those stored results.
    setenv("DUD_NAMESPACE", savedNs.c_str(), 1);
    setenv("XDG_CONFIG_HOME", savedHome.c_str(), 1);

    EXPECT_TRUE(systemGone);
    EXPECT_TRUE(recorderGone);
    EXPECT_TRUE(cameraGone);
    EXPECT_TRUE(watchdogGone);
    EXPECT_TRUE(stamped);
    EXPECT_TRUE(demandMoved);
    EXPECT_EQ(configFolder, otherHome + "/DUD_Data/");
    EXPECT_EQ(document, "<root/>");
    EXPECT_FALSE(env.m_F_p_GetLangXml()->m_xmlLang.m_F_b_IsOpen());
    EXPECT_EQ(env.pm_pImgBackground, nullptr);
    for (const std::unique_ptr<QImage>& image : env.pm_pImgConnectStat)
        EXPECT_EQ(image, nullptr);
    EXPECT_EQ(env.vm_nLanguage, CEnvObj::vs_nFirstLanguage);
    EXPECT_FALSE(env.vm_bLiveViewConnected);
    // With the language file let go, the lookup returns the default text and no longer "Rekorder".
    std::string text;
    env.m_F_n_LoadString("NVRManagement", text, "NVR Management");
    EXPECT_EQ(text, "NVR Management");
}

TEST(CPreDef, TablesAreThoseOfTheSystem) {
    EXPECT_EQ((std::vector<int>(CPreDef::s_nDivWndCountArray, CPreDef::s_nDivWndCountArray + 7)),
              (std::vector<int> {1, 4, 6, 9, 16, 32, 64}));
    EXPECT_EQ(std::u16string(CPreDef::s_sDivisionName[6]), u"Division 64");
    EXPECT_EQ(std::u16string(CPreDef::s_sLanguage[1]), u"lang_eng.xml");
    EXPECT_EQ(std::u16string(CPreDef::s_sLanguage[7]), u"lang_sk.xml");
    EXPECT_EQ(std::u16string(CPreDef::s_sNVRDstTypeName[2]), u"KIRV ID");
    EXPECT_EQ(std::u16string(CPreDef::s_sNVRStreamTypeName[0]), u"HTTP");
    EXPECT_EQ(std::u16string(CPreDef::s_sConnectStatImgFileName[2]), u"PREVIEW_ERR.png");
    // The names sit in rows of fixed width. A zero in the last place guarantees that each ends
    // inside its row when read as a string.
    for (const auto& row : CPreDef::s_sDivisionName)
        EXPECT_EQ(row[CPreDef::vs_nRowChars - 1], u'\0');
}

// Every grid cell belongs to exactly one view, and views are rectangles of the stated sizes.
TEST(CPreDef, CellSpansTileTheirGrids) {
    // Each view is given by the numbers of its top-left and bottom-right cells, counted row by
    // row. The six-view layout has five single cells and one 2 x 2 view: 5 + 4 = 9 cells, the
    // whole 3 x 3 grid.
    struct Layout { const int* lt; const int* rb; int views; int side; std::multiset<int> sizes; };
    const Layout layouts[] = {
        {CPreDef::s_nLeftTop6, CPreDef::s_nRightBottom6, 6, 3, {1, 1, 1, 1, 1, 2}},
        {CPreDef::s_nLeftTop, CPreDef::s_nRightBottom, 32, 8, {}},
    };
    for (const Layout& l : layouts) {
        // Each cell starts without an owner. A cell claimed twice fails inside the loop, and one
        // left at -1 fails after it, so together the checks rule out overlaps and gaps.
        std::vector<int> owner(l.side * l.side, -1);
        std::multiset<int> sizes;
        for (int v = 0; v < l.views; ++v) {
            // Division gives the row and the remainder the column: in the grid of side 8, cell 63
            // is row 7, column 7.
            const int r0 = l.lt[v] / l.side, c0 = l.lt[v] % l.side;
            const int r1 = l.rb[v] / l.side, c1 = l.rb[v] % l.side;
            ASSERT_LE(r0, r1);
            ASSERT_LE(c0, c1);
            ASSERT_EQ(r1 - r0, c1 - c0) << "views are square";
            sizes.insert(r1 - r0 + 1);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    EXPECT_EQ(owner[r * l.side + c], -1) << "cell " << r * l.side + c;
                    owner[r * l.side + c] = v;
                }
        }
        for (int cell : owner)
            EXPECT_NE(cell, -1);
        // The 32-view layout lists no sizes and is checked by count instead: four 3 x 3 views take
        // 36 of the 64 cells, which leaves 28 cells for the other 28 views, one each.
        if (!l.sizes.empty())
            EXPECT_EQ(sizes, l.sizes);
        else
            EXPECT_EQ(sizes.count(3), 4u);
    }
    // The 32-view border runs clockwise from the top-left corner.
    EXPECT_EQ(CPreDef::s_nLeftTop[4], 0);
    // Corners are seven views apart, at 4, 11, 18 and 25. View 31 closes the ring at cell 8,
    // directly below the first corner.
    EXPECT_EQ(CPreDef::s_nLeftTop[11], 7);
    EXPECT_EQ(CPreDef::s_nLeftTop[18], 63);
    EXPECT_EQ(CPreDef::s_nLeftTop[25], 56);
    EXPECT_EQ(CPreDef::s_nLeftTop[31], 8);
}
