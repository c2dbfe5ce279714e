// The player family's utilities that read a named path refuse a path that names no regular file.

#include <oskavel/CFTPClient.h>
#include <oskavel/CPlayAudioFile.h>
#include <oskavel/CPlayWaveFile.h>
#include <oskavel/IniFile.h>
#include <oskavel/MyFunc.h>

#include <testsupport/ChildProcess.h>
#include <testsupport/NotAFileCases.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>

using dud::test::PathReader;

// Runs several readers of a path against the same cases through checkRefusesWhatIsNoFile. A reader
// is wrapped in a lambda that returns nullopt when the path was accepted, and the error text,
// which may be empty, when it was refused.
TEST(NotAFile, EveryReaderOfANamedPathRefusesIt) {
    // The upload reads its local file once the server has the folder for it.
    const std::string root = dud::test::tempDir() + "/ftproot";
    std::filesystem::create_directories(root + "/up");
    // Stays alive to the end of the test, since the upload reader connects to it on each call.
    dud::test::ChildProcess server;
    ASSERT_TRUE(server.start("/usr/bin/python3",
                             {dud::test::sourceDir() + "/playerfamily/utility/oskavel/tests/ftpserver.py", root}));
    const std::string line = server.readLine().value_or("");
    // The server's first line gives its port: from "port 40123" the part after five characters is
    // 40123. Without a line the text is empty and the test stops here.
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
    const int port = std::stoi(line.substr(5));

    const std::vector<PathReader> readers = {
        {"CPlayWaveFile",
         [](const std::string& path) -> std::optional<std::string> {
             MyLib::CPlayWaveFile player;
             std::string error;
             player.m_S_LoadFile(path.c_str(), error);
             // A refusal has to leave nothing loaded and also say why; a silent failure counts as
             // accepted.
             if (player.m_F_b_IsLoaded() || error.empty())
                 return std::nullopt;
             return error;
         }},
        {"CPlayAudioFile",
         [](const std::string& path) -> std::optional<std::string> {
             MyLib::CPlayAudioFile player;
             std::string error;
             player.m_S_SetInfo(path.c_str(), nullptr, -1, error);
             // A sound that isn't empty means the file was taken.
             if (!player.m_F_o_GetSound().empty())
                 return std::nullopt;
             return error;
         }},
        {"CFTPClient upload",
         [port](const std::string& path) -> std::optional<std::string> {
             // A fresh client for each path, so a failed upload can't affect the next one.
             MyLib::CFTPClient client;
             std::string error;
             client.m_S_Connect("127.0.0.1", "up", "pw", port, error);
             if (!client.m_F_b_IsConnected())
                 return "no connection: " + error;
             client.m_S_UploadSingleFile(path.c_str(), "x.bin", error);
             if (error.empty())
                 return std::nullopt;
             return error;
         }},
        // Both give an empty answer for a file that is not there; only their line tells.
        {"IniFile",
         [](const std::string& path) -> std::optional<std::string> {
             const dud::oskavel::IniFile ini(path);
             // Any section at all means something was read from the path.
             if (!ini.sections().empty())
                 return std::nullopt;
             return "";
         }},
        {"g_F_n_LoadDllString",
         [](const std::string& path) -> std::optional<std::string> {
             char text[64] = {};
             // A result other than 0 counts as a string found.
             if (MyLib::g_F_n_LoadDllString(1, text, sizeof text, path.c_str()) != 0)
                 return std::nullopt;
             return "";
         }},
    };
    dud::test::checkRefusesWhatIsNoFile(dud::test::tempDir() + "/not-a-file", readers);
}
