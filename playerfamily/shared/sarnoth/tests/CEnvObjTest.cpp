/*
 * Tests the environment object that hands out shared records by index, its language file lookup
 * and its keyed language texts. Most tests create an environment, initialise it and compare the
 * records it returns. Where sharing between processes matters, a helper program is started and its
 * one-line answer is compared. Shared records live as long as some holder keeps them, so the scope
 * of each environment object is part of what is tested.
 */
#include <sarnoth/CEnvObj.h>

#include <platform/Names.h>
#include <platform/SharedMemory.h>
#include <testsupport/ChildProcess.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BuildPaths.h"

using namespace MyLib;

namespace {
// Runs the helper program and returns its first output line. Failures come back as words too, so a
// failed expectation prints what went wrong. It waits for the exit, so the helper's own hold on
// shared records has ended when this returns.
std::string child(const std::vector<std::string>& args) {
    dud::test::ChildProcess process;
    if (!process.start(SARNOTH_CHILD, args))
        return "no start";
    const auto line = process.readLine();
    process.waitExit();
    return line.value_or("no line");
}

// The entries of the shared-memory file system and of the runtime folder whose names hold `mark`.
std::vector<std::string> namedEntries(const std::string& mark) {
    std::vector<std::string> found;
    for (const std::string& folder : {std::string("/dev/shm"), dud::platform::runtimeDir()}) {
        // With an error code a missing folder yields no entries instead of an exception.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.path().filename().string().find(mark) != std::string::npos)
                found.push_back(e.path().string());
    }
    return found;
}
} // namespace

// Before m_F_n_Init there is no system record, and afterwards its fields start at zero while the
// language file name already has its default.
TEST(EnvObj, AFreshSystemRecordIsZero) {
    CEnvObj env;
    EXPECT_EQ(env.m_F_p_GetShmSystem(), nullptr);
    ASSERT_EQ(env.m_F_n_Init(), 1);
    const SYS_INFO_S* system = env.m_F_p_GetShmSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->AudioMode, 0);
    EXPECT_EQ(system->ResetLayoutAllowed, '\0');
    EXPECT_EQ(system->MainWnd, 0u);
    EXPECT_STREQ(system->RecordRoot, "");
    EXPECT_EQ(env.m_F_n_GetMemSize(), 1984);
    EXPECT_EQ(env.m_F_s_GetLangDllName(), "Lang_Eng.dll");
}

// Creation is requested throughout, so a null result comes from the index and not from a record
// that does not exist yet.
TEST(EnvObj, IndexesOutsideTheirRangeGiveNullAndOpenNothing) {
    CEnvObj env;
    ASSERT_EQ(env.m_F_n_Init(), 1);
    EXPECT_EQ(env.m_F_p_GetShmCamInfo(65, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetShmCamInfo(-1, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetPBShmCamInfo(17, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetPBVideoDec(-5, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetPBShmCamText(63, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetLiveVideoDec(65, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetLiveVideoEnc(-1, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetShmAudioEnc(65, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetShmCamText(1000, true), nullptr);
    EXPECT_EQ(env.m_F_p_GetShmBMP(7, true), nullptr);
    EXPECT_EQ(env.m_F_n_GetLiveVideoEncMemSize(65), 0);
    // The names are those the refused indexes would form, padded to three characters: 17 gives 017
    // and -1 gives -01. Their absence shows that the range is checked before any memory is
    // created.
    EXPECT_FALSE(dud::platform::SharedMemory::exists("PB_INFO017"));
    EXPECT_FALSE(dud::platform::SharedMemory::exists("BMP_007"));
    EXPECT_FALSE(dud::platform::SharedMemory::exists("CAM_INFO-01"));
    // The operations on indexes out of range do nothing.
    env.m_S_ZeroMemPBShmCamInfo(40);
    env.m_S_CloseMemLiveShmCamText(-3);
}

// Covers records opened on demand: null while only looking, then a zeroed record whose header is
// already filled in.
TEST(EnvObj, CreateFalseGivesNullUntilCreatedThenZerosAndHeaders) {
    CEnvObj env;
    ASSERT_EQ(env.m_F_n_Init(), 1);
    EXPECT_EQ(env.m_F_p_GetPBVideoDec(3, false), nullptr);
    VIDEO_D_S* picture = env.m_F_p_GetPBVideoDec(3, true);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Time, 0u);
    // 40 is the size of the standard bitmap info header, so this field is set on creation while
    // the time and pixels stay zero.
    EXPECT_EQ(picture->Bih.biSize, 40u);
    // Index 7,558,279 needs a mapping with at least 7,558,280 pixel bytes, so this read also
    // proves that the view reaches that far.
    EXPECT_EQ(picture->Pixels[7'558'279], 0);
    EXPECT_EQ(env.m_F_p_GetPBVideoDec(3, false), picture);   // the same view, kept open

    EXPECT_EQ(env.m_F_p_GetLiveVideoEnc(4, false), nullptr);
    // The size is 0 as long as the record is not open; the same call after creation gives the full
    // size.
    EXPECT_EQ(env.m_F_n_GetLiveVideoEncMemSize(4), 0);
    ASSERT_NE(env.m_F_p_GetLiveVideoEnc(4, true), nullptr);
    EXPECT_EQ(env.m_F_n_GetLiveVideoEncMemSize(4), 30'236'984);
    ASSERT_NE(env.m_F_p_GetShmAudioEnc(4, true), nullptr);
    EXPECT_EQ(env.m_F_n_GetShmAudioEncMemSize(4), 17'072);
    EXPECT_EQ(env.m_F_n_GetShmAudioEncMemSize(5), 0);   // never requested
    ASSERT_NE(env.m_F_p_GetShmWdt(true), nullptr);
    ASSERT_NE(env.m_F_p_GetShmAudioDec(true), nullptr);
    // Looking without creating succeeds here because the line above has created the record.
    EXPECT_EQ(env.m_F_p_GetShmAudioDec(false)->Format.nSamplesPerSec, 8000u);
}

TEST(EnvObj, ZeroAndCloseOperations) {
    CEnvObj env;
    ASSERT_EQ(env.m_F_n_Init(), 1);
    TEXT_S* text = env.m_F_p_GetPBShmCamText(2, true);
    ASSERT_NE(text, nullptr);
    std::strcpy(text->Text, "overlay");
    // Zeroing works on the mapped record itself, so the earlier pointer stays valid and shows the
    // empty text.
    env.m_S_ZeroMemPBShmCamText(2);
    EXPECT_STREQ(text->Text, "");
    std::strcpy(text->Text, "again");
    // Another holder keeps the mapping alive; the reopened view sees the same text.
    CEnvObj other;
    ASSERT_EQ(other.m_F_n_Init(), 1);
    ASSERT_NE(other.m_F_p_GetPBShmCamText(2, false), nullptr);
    // After closing, the old pointer must not be used again, so the test requests the record anew.
    env.m_S_CloseMemPBShmCamText(2);
    TEXT_S* reopened = env.m_F_p_GetPBShmCamText(2, false);
    ASSERT_NE(reopened, nullptr);
    EXPECT_STREQ(reopened->Text, "again");

    CAM_INFO_S* info = env.m_F_p_GetShmCamInfo(9, true);
    ASSERT_NE(info, nullptr);
    info->CamNo = 9;
    env.m_S_ZeroMemShmCamInfo(9);
    EXPECT_EQ(info->CamNo, 0);
}

// Both threads ask for a record that is not open yet. Each round uses a new environment, so there
// is a first request to compete for every time, and the 20 rounds use indexes 0 to 16 and then 0
// to 2.
TEST(EnvObj, TwoThreadsOpenTheFirstRequestOnce) {
    for (int round = 0; round < 20; ++round) {
        CEnvObj env;
        ASSERT_EQ(env.m_F_n_Init(), 1);
        std::atomic<bool> go {false};
        PB_INFO_S* seen[2] = {nullptr, nullptr};
        std::thread a([&] {
            // Spinning on the flag brings both threads to the request at nearly the same moment,
            // which makes a double opening more likely to show.
            while (!go) {}
            seen[0] = env.m_F_p_GetPBShmCamInfo(round % 17, true);
        });
        std::thread b([&] {
            while (!go) {}
            seen[1] = env.m_F_p_GetPBShmCamInfo(round % 17, true);
        });
        go = true;
        a.join();
        b.join();
        ASSERT_NE(seen[0], nullptr);
        // Equal pointers mean one mapping; two separate openings would give two addresses.
        EXPECT_EQ(seen[0], seen[1]);
    }
}

TEST(EnvObj, RecordsCrossProcessesAndAreFreshAfterTheLastHolder) {
    {
        // The inner block ends this environment's life before the last checks, which need a moment
        // without any holder.
        CEnvObj env;
        ASSERT_EQ(env.m_F_n_Init(), 1);
        PB_INFO_S* pb = env.m_F_p_GetPBShmCamInfo(5, true);
        ASSERT_NE(pb, nullptr);
        pb->Channel = 42;
        // The last argument is the create flag: with 0 the helper only looks for the record, so 42
        // must come from the memory this process filled.
        EXPECT_EQ(child({"pb-channel", "5", "0"}), "42");
        EXPECT_EQ(child({"set-pb-channel", "5", "7"}), "set");
        EXPECT_EQ(pb->Channel, 7);

        // Another process's open rewrites the picture header; the pixels stay.
        VIDEO_D_S* picture = env.m_F_p_GetPBVideoDec(5, true);
        ASSERT_NE(picture, nullptr);
        // Cleared first, so that the 12 found afterwards can only come from the helper's opening.
        picture->Bih.biBitCount = 0;
        picture->Pixels[10] = 0x5A;
        EXPECT_EQ(child({"open-vp", "5"}), "open");
        EXPECT_EQ(picture->Bih.biBitCount, 12);
        EXPECT_EQ(picture->Pixels[10], 0x5A);
    }
    // Every holder closed: the next creator sees zeros.
    EXPECT_EQ(child({"pb-channel", "5", "0"}), "null");
    // With the create flag the helper gets a new record, and reads 0 instead of the 7 written
    // earlier.
    EXPECT_EQ(child({"pb-channel", "5", "1"}), "0");
}

// The shared and the private environment live in the same process, so only the flag given to
// m_F_n_Init separates their records.
TEST(EnvObj, ProcessPrivateRecordsNeverMeetTheSharedOnes) {
    CEnvObj shared, isolated;
    ASSERT_EQ(shared.m_F_n_Init(), 1);
    ASSERT_EQ(isolated.m_F_n_Init(true), 1);
    EXPECT_NE(shared.m_F_p_GetShmSystem(), isolated.m_F_p_GetShmSystem());
    shared.m_F_p_GetShmSystem()->PlayCount = 3;
    EXPECT_EQ(isolated.m_F_p_GetShmSystem()->PlayCount, 0);
    shared.m_F_p_GetPBShmCamInfo(1, true)->Channel = 8;
    EXPECT_EQ(isolated.m_F_p_GetPBShmCamInfo(1, true)->Channel, 0);
    // Another process finds the value of the shared record, not the 0 of the private one.
    EXPECT_EQ(child({"pb-channel", "1", "0"}), "8");
}

// A process-private environment has no name on the system: a killed holder leaves nothing, and
// a later program of the family finds none of it either.
TEST(EnvObj, AKilledProcessLeavesNothingOfItsPrivateEnvironment) {
    dud::test::ChildProcess holder;
    ASSERT_TRUE(holder.start(SARNOTH_CHILD, {"private-hold", "2"}));
    const std::string line = holder.readLine().value_or("no line");
    ASSERT_EQ(line, "held P" + std::to_string(holder.pid()) + "_");
    // Drops the five characters of "held ", leaving the P, the process number and the underscore
    // as the mark to search for.
    const std::string scope = line.substr(5);
    // Checked while the holder still runs, so the private records have no name even during their
    // life, not merely after a cleanup.
    EXPECT_EQ(namedEntries(scope), std::vector<std::string>());
    holder.kill(SIGKILL);
    // A process ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    ASSERT_EQ(holder.waitExit(), 128 + SIGKILL);
    EXPECT_EQ(child({"pb-channel", "2", "1"}), "0");   // a later program, a fresh shared record
    EXPECT_EQ(namedEntries(scope), std::vector<std::string>());
}

TEST(EnvObj, LanguageFileNamesAndNumberedTexts) {
    struct Case {
        std::string given, stored;
    };
    // A stored name is lowercased; one without ".dll" or with a path in it is replaced by the
    // English default. No m_F_n_Init is needed for this.
    for (const Case& c : {Case {"LANG_GER.DLL", "lang_ger.dll"}, Case {"Lang_Kor", "Lang_Eng.dll"},
                          Case {"../evil.dll", "Lang_Eng.dll"}, Case {"dir/x.dll", "Lang_Eng.dll"},
                          Case {"", "Lang_Eng.dll"}}) {
        CEnvObj env;
        env.m_S_SetLangDllName(c.given);
        EXPECT_EQ(env.m_F_s_GetLangDllName(), c.stored) << c.given;
    }

    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // Each line of a language file holds the number, a tab and the text. The file name is
    // lowercase to match the stored name on a file system that distinguishes case.
    std::ofstream(folder + "lang_ger.dll") << "2101\tAbspielen\n";
    std::ofstream(folder + "other.dll") << "2101\tOther\n";
    CEnvObj env;
    ASSERT_EQ(env.m_F_n_Init(true), 1);
    env.m_S_SetLangDllName("Lang_Ger.dll");
    std::strcpy(env.m_F_p_GetShmSystem()->ProgramFolder, folder.c_str());
    std::string text;
    // The result is the text's length, 9 for "Abspielen".
    EXPECT_EQ(env.m_F_n_LoadString(2101, text, "", ""), 9);   // ProgramFolder + stored name
    EXPECT_EQ(text, "Abspielen");
    // A name given in the call is lowercased as well, otherwise OTHER.DLL would not find
    // other.dll.
    EXPECT_EQ(env.m_F_n_LoadString(2101, text, "OTHER.DLL", folder.c_str()), 5);
    EXPECT_EQ(text, "Other");
    EXPECT_EQ(env.m_F_n_LoadString(2101, text, "nodll", ""), 9);   // no ".dll": the stored name
    EXPECT_EQ(env.m_F_n_LoadString(9999, text, "", ""), 0);
    EXPECT_EQ(text, "");
    char small[4] = "abc";
    // With size 0 nothing may be written, not even a terminator.
    EXPECT_EQ(env.m_F_n_LoadString(2101, small, 0, "", ""), 0);
    EXPECT_STREQ(small, "abc");
}

TEST(EnvObj, KeyedTextsFromTheLanguageDocument) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/lang.xml";
    std::ofstream(path) << "<root><Motion_Alarm str=\"Motion Alarm\"/><Empty str=\"\"/></root>";
    CEnvObj env;
    std::string out;
    EXPECT_FALSE(env.m_F_b_IsLangXmlOpen());
    // Without an open document the default is used, and the result is the default's length, 4.
    EXPECT_EQ(env.m_F_n_LoadString("Motion_Alarm", out, "dflt"), 4);
    EXPECT_EQ(out, "dflt");
    EXPECT_EQ(env.m_F_p_SetLangXml(dir.path().toStdString() + "/missing.xml"), nullptr);
    ASSERT_EQ(env.m_F_p_SetLangXml(path), env.m_F_p_GetLangXml());
    EXPECT_TRUE(env.m_F_b_IsLangXmlOpen());
    EXPECT_EQ(env.m_F_n_LoadString("Motion_Alarm", out, "dflt"), 12);
    EXPECT_EQ(out, "Motion Alarm");
    EXPECT_EQ(env.m_F_n_LoadString("Missing", out, "dflt"), 4);
    EXPECT_EQ(out, "dflt");

    char buffer[8] = "keep";
    CLangXMLObj* lang = env.m_F_p_GetLangXml();
    // With no default a missing key gives 0 and leaves the buffer alone; an empty text, tested
    // next, does the same.
    EXPECT_EQ(lang->m_F_n_GetLangStr("Missing2", buffer, 8, nullptr), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(lang->m_F_n_GetLangStr("Empty", buffer, 8, ""), 0);
    EXPECT_STREQ(buffer, "keep");
    // Eight bytes hold seven characters and the terminator, so "Motion Alarm" is cut after the
    // space.
    EXPECT_EQ(lang->m_F_n_GetLangStr("Motion_Alarm", buffer, 8, ""), 7);
    EXPECT_STREQ(buffer, "Motion ");
    EXPECT_NE(env.m_F_p_GetSystemXMLObj(), env.m_F_p_GetEMailXMLObj());
}
