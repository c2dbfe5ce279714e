// The upload client against pyftpdlib, a server we did not write, on 127.0.0.1, in active and
// passive mode.

#include <oskavel/CFTPClient.h>

#include <platform/SettingsStore.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/LoopbackListener.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <platform/CancelToken.h>
#include <platform/Tick.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

using namespace MyLib;

namespace {

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isDir(const std::string& path) { return QDir(QString::fromStdString(path)).exists(); }

// Each test runs once per value of the bool parameter, which is stored as the Passive setting
// before the server starts. The server is a child process that belongs to the one test, so a test
// may kill it without disturbing the others.
class CFTPClientTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        root = dud::test::tempDir() + "/ftproot";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/up")));
        dud::platform::SettingsStore store(QStringLiteral("PlayerUtilities"));
        // Generous time-outs: the test machine may be busy.
        for (const char* name : {"ConnectTimeoutMs", "ReceiveTimeoutMs", "SendTimeoutMs"})
            ASSERT_TRUE(store.setValue(QStringLiteral("FTP"), QString::fromLatin1(name), 5000));
        ASSERT_TRUE(store.setValue(QStringLiteral("FTP"), QStringLiteral("Passive"), GetParam()));
        ASSERT_TRUE(server.start("/usr/bin/python3",
                                 {dud::test::sourceDir() + "/playerfamily/utility/oskavel/tests/ftpserver.py", root}));
        // The port is known only from the child's first line, so reading it also waits until the
        // child has got that far; "port 2121" gives 2121. A missing line becomes an empty text and
        // stops at the assertion, before substr could throw on a text shorter than five
        // characters.
        const std::string line = server.readLine(dud::test::kHangMs).value_or("");
        ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
        port = std::stoi(line.substr(5));
    }

    // An ASSERT in here ends only this helper, not the test that called it. It has to return void
    // for ASSERT to compile.
    void connect(CFTPClient& client, const char* user) {
        std::string error;
        client.m_S_Connect("127.0.0.1", user, "pw", port, error);
        ASSERT_EQ(error, "");
        ASSERT_TRUE(client.m_F_b_IsConnected());
    }

    // Every call overwrites the same local.bin, so a path returned earlier then names the new
    // contents; compare an upload before asking for another file. The bytes run 5, 18, 31 and so
    // on, and since 13 is odd they pass through all 256 values before repeating. Line-end
    // characters are among them, so a transfer in text mode that altered them would be noticed.
    std::string localFile(size_t bytes) {
        const std::string path = dud::test::tempDir() + "/local.bin";
        std::string data(bytes, '\0');
        for (size_t i = 0; i < bytes; ++i)
            data[i] = char(i * 13 + 5);
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }

    dud::test::ChildProcess server;
    std::string root;
    int port = 0;
};

} // namespace

TEST_P(CFTPClientTest, FoldersFollowedByASlashAreMadeBelowTheBase) {
    CFTPClient client;
    connect(client, "user");
    EXPECT_EQ(client.m_F_s_GetBaseDir(), "/");
    std::string error;
    // A slash closes a folder name: "a/b/" makes a and then b inside it, while "c/d" further down
    // makes only c. A path that ends in a file name can therefore be passed without a folder of
    // that name appearing.
    client.m_S_CreateRemoteDirectory("a/b/", error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(isDir(root + "/a/b"));
    client.m_S_CreateRemoteDirectory("c/d", error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(isDir(root + "/c"));
    EXPECT_FALSE(isDir(root + "/c/d")) << "the last part has no slash after it";
    client.m_S_CreateRemoteDirectory("a/b/", error);
    EXPECT_EQ(error, "") << "existing folders are entered";
}

TEST_P(CFTPClientTest, UploadGoesThroughTheRemoteFolderBelowTheBase) {
    CFTPClient client;
    connect(client, "up");
    // This user's login folder is /up, so a client that worked from the server's root would put
    // the uploads in the wrong place.
    EXPECT_EQ(client.m_F_s_GetBaseDir(), "/up");
    // Two full blocks and 77 bytes more, so the transfer has to go round repeatedly and finish
    // with a short block.
    const std::string local = localFile(2 * CFTPClient::kBlockBytes + 77);
    std::string error;
    client.m_S_UploadSingleFile(local.c_str(), "x.bin", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(readFile(root + "/up/x.bin"), readFile(local));

    client.m_S_CreateRemoteDirectory("day/", error);
    client.m_S_UploadSingleFile(local.c_str(), "day/y.bin", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(readFile(root + "/up/day/y.bin"), readFile(local));

    // Sending no bytes must still create the remote file. Existence is tested because comparing
    // contents would not tell an empty file from a missing one.
    const std::string empty = localFile(0);
    client.m_S_UploadSingleFile(empty.c_str(), "empty.bin", error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(root + "/up/empty.bin")));
}

TEST_P(CFTPClientTest, EveryFailingStepHasItsText) {
    CFTPClient client;
    connect(client, "up");
    const std::string local = localFile(10);
    std::string error;
    // The remote name is split after its last slash, and the folder part is joined to the base:
    // /up and missing/ give the /up/missing/ of the text.
    client.m_S_UploadSingleFile(local.c_str(), "missing/x.bin", error);
    EXPECT_EQ(error, "FTP Folder Find Error:/up/missing/");
    // For a local file that cannot be opened the text is the system's own message, without a
    // prefix.
    client.m_S_UploadSingleFile((dud::test::tempDir() + "/nothing.bin").c_str(), "x.bin", error);
    EXPECT_EQ(error, "No such file or directory");
    // A line break would end the FTP command early and turn the rest into a command of its own, so
    // such a name must end in an error. It is reported as a folder error although the name has no
    // folder part.
    client.m_S_UploadSingleFile(local.c_str(), "bad\r\nDELE x.bin", error);
    EXPECT_EQ(error.rfind("FTP Folder Find Error:", 0), 0u) << error;

    CFTPClient reader;
    // This user can log in and enter folders but neither store files nor make folders, which
    // reaches the errors that come after the folder was found.
    connect(reader, "reader");
    reader.m_S_UploadSingleFile(local.c_str(), "up/x.bin", error);
    // The text joins the remote folder with the name of the local file, so it says local.bin and
    // not the x.bin that was asked for.
    EXPECT_EQ(error, "FTP File Open Error :/up/local.bin");
    reader.m_S_CreateRemoteDirectory("new/", error);
    EXPECT_EQ(error, "Create FTP Folder Error :new/");
    EXPECT_FALSE(isDir(root + "/new"));
}

TEST_P(CFTPClientTest, ConnectFailuresLeaveNoConnection) {
    struct Case {
        const char* user;
        const char* password;
    };
    // Besides a wrong password and an unknown user, line breaks are tried in both fields, once as
    // CR LF and once as a bare LF, since either could split the login command.
    for (const Case& c : {Case {"user", "wrong"}, Case {"nobody", "pw"}, Case {"user\r\nSITE x", "pw"},
                          Case {"user", "pw\nDELE a"}}) {
        CFTPClient client;
        std::string error;
        client.m_S_Connect("127.0.0.1", c.user, c.password, port, error);
        EXPECT_EQ(error.rfind("FTP Connect Error:", 0), 0u) << error;
        EXPECT_GT(error.size(), std::string("FTP Connect Error:").size()) << "a reason follows";
        EXPECT_FALSE(client.m_F_b_IsConnected());
        // Without a connection the other calls do nothing.
        client.m_S_CreateRemoteDirectory("z/", error);
        // The variable still held the connect error, so even a call that does nothing else has to
        // clear it.
        EXPECT_EQ(error, "");
        EXPECT_FALSE(isDir(root + "/z"));
    }
    CFTPClient client;
    std::string error;
    // The kill only sends the signal. Waiting for the exit makes sure the port is closed before
    // the client tries it.
    server.kill(SIGKILL);
    server.waitExit();
    client.m_S_Connect("127.0.0.1", "user", "pw", port, error);
    EXPECT_EQ(error.rfind("FTP Connect Error:", 0), 0u) << error;
}

TEST_P(CFTPClientTest, DisconnectEndsTheConnection) {
    CFTPClient client;
    connect(client, "user");
    client.m_S_Disconnect();
    EXPECT_FALSE(client.m_F_b_IsConnected());
    std::string error;
    client.m_S_CreateRemoteDirectory("late/", error);
    EXPECT_FALSE(isDir(root + "/late"));
}

// A server of the test's own that answers with what the case says, to see replies bounded.
TEST(CFTPClientReplies, OverlongAndEndlessRepliesEndTheConnect) {
    dud::platform::SettingsStore store(QStringLiteral("PlayerUtilities"));
    // This test does not use the fixture and sets its own time-out. The fake server stays silent
    // after its greeting, so this is what bounds a wait for more.
    ASSERT_TRUE(store.setValue(QStringLiteral("FTP"), QStringLiteral("ReceiveTimeoutMs"), 2000));
    struct Case {
        const char* name;
        std::string greeting;
    };
    // "220-" opens a reply of several lines that would end only with a line starting "220 ". That
    // line never comes in these 2211 bytes, so the client has to give up by itself.
    std::string endless = "220-hello\r\n";
    for (int i = 0; i < 200; ++i)
        endless += "more text\r\n";
    const std::vector<Case> cases = {
        {"a line without end", std::string(100000, 'x')},
        {"a reply that never ends", endless},
        {"not a reply", "hello there\r\n"},
        {"a refusal", "421 too many users\r\n"},
    };
    for (const Case& c : cases) {
        const dud::test::LoopbackListener listener(1);
        ASSERT_NE(listener.port(), 0);
        // After the greeting the thread keeps reading, which holds the connection open, so the
        // client cannot rely on the server hanging up. MSG_NOSIGNAL is needed because the client
        // may close while the 100000 bytes are still being sent, and SIGPIPE would end the whole
        // test process.
        std::thread server([&] {
            dud::platform::setThreadName("FakeFtp");
            const int peer = listener.accept(-1);
            if (peer < 0)
                return;
            ::send(peer, c.greeting.data(), c.greeting.size(), MSG_NOSIGNAL);
            char sink[64];
            while (::recv(peer, sink, sizeof sink, 0) > 0) {
            }
            ::close(peer);
        });
        CFTPClient client;
        std::string error;
        const int64_t start = dud::platform::monotonicMs();
        client.m_S_Connect("127.0.0.1", "user", "pw", listener.port(), error);
        EXPECT_EQ(error.rfind("FTP Connect Error:", 0), 0u) << c.name;
        // At most 259 characters of reason may follow the prefix, however much the server sent.
        EXPECT_LE(error.size(), std::string("FTP Connect Error:").size() + 259) << c.name;
        EXPECT_FALSE(client.m_F_b_IsConnected()) << c.name;
        EXPECT_LT(dud::platform::monotonicMs() - start, 30000) << c.name;
        // Two things free the thread before the join: the disconnect ends its receive loop, and
        // shutting down the listener wakes it from accept if no client ever arrived. Without them
        // the join could wait forever.
        client.m_S_Disconnect();
        ::shutdown(listener.fd(), SHUT_RDWR);
        server.join();
    }
}

// The name function makes the two runs end in Active and Passive where the default would number
// them 0 and 1.
INSTANTIATE_TEST_SUITE_P(Modes, CFTPClientTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Passive" : "Active"; });
