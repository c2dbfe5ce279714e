/*
 * Logs in to an FTP server, makes folders there and uploads single files. Connecting stores the
 * control connection only after the log-in and the server's answer to PWD, so a non-null
 * m_pConnection means a session that is ready. The folder from PWD becomes the base on which
 * remotePath builds the names for the other two operations. Results are reported through the error
 * text, which each operation empties first; without a connection the folder and upload calls do
 * nothing and leave it empty.
 */
#include <oskavel/CFTPClient.h>

#include <oskavel/MyFunc.h>

#include "FtpControl.h"
#include "UtilitySettings.h"

#include <platform/PathParts.h>
#include <platform/RegularFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace MyLib {

namespace {

using dud::oskavel::internal::FtpControl;
using dud::oskavel::internal::FtpReply;
using dud::oskavel::internal::FtpTimeouts;

constexpr size_t kMaxReasonChars = 259;

// Zero, a negative number and a text that is not a number all fall back to the default.
int timeoutSetting(const char* name) {
    const int ms = dud::oskavel::internal::utilitySetting(QStringLiteral("FTP"), QString::fromLatin1(name),
                                                          CFTPClient::kDefaultTimeoutMs)
                       .toInt();
    return ms > 0 ? ms : CFTPClient::kDefaultTimeoutMs;
}

// The folder's reply to PWD: the text between the first pair of quotes, a doubled quote
// standing for one (RFC 959 appendix II).
bool parsePwd(const std::string& text, std::string& folder) {
    size_t i = text.find('"');
    if (i == std::string::npos)
        return false;
    folder.clear();
    for (++i; i < text.size(); ++i) {
        // A quote ends the name unless another follows at once: the reply "/a""b" gives /a"b.
        if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                folder += '"';
                ++i;
                continue;
            }
            return true;
        }
        folder += text[i];
    }
    // No closing quote was found. The folder may hold part of a name by now, so it counts only
    // when the result is true.
    return false;
}

} // namespace

CFTPClient::CFTPClient() = default;

CFTPClient::~CFTPClient() { m_S_Disconnect(); }

void CFTPClient::m_S_Disconnect() {
    if (m_pConnection)
        m_pConnection->quit();
    m_pConnection.reset();
}

// The new session is built in a local object and kept only when every step has worked. The old
// session is closed first, so a failed call leaves the client disconnected.
void CFTPClient::m_S_Connect(const std::string& server, const std::string& user, const std::string& password,
                             int port, std::string& error) {
    m_S_Disconnect();
    error.clear();
    m_strBaseDir.clear();
    auto fail = [&](std::string reason) {
        // Only the reason is cut to 259 characters; the prefix comes on top of that.
        if (reason.size() > kMaxReasonChars)
            reason.resize(kMaxReasonChars);
        error = "FTP Connect Error:" + reason;
    };
    // FTP commands end at a line break, so one inside a name or password would split the command
    // and start another.
    if (FtpControl::hasLineBreak(server) || FtpControl::hasLineBreak(user) || FtpControl::hasLineBreak(password)) {
        fail("The server name, user name or password holds a line break");
        return;
    }
    FtpTimeouts timeouts;
    timeouts.connectMs = timeoutSetting("ConnectTimeoutMs");
    timeouts.receiveMs = timeoutSetting("ReceiveTimeoutMs");
    timeouts.sendMs = timeoutSetting("SendTimeoutMs");
    const bool passive =
        dud::oskavel::internal::utilitySetting(QStringLiteral("FTP"), QStringLiteral("Passive"), false).toBool();
    auto control = std::make_unique<FtpControl>(timeouts, passive);
    std::string reason;
    if (!control->connect(server, port, reason)) {
        fail(reason);
        return;
    }
    FtpReply reply = control->command("USER " + (user.empty() ? std::string("anonymous") : user));
    // 331 asks for a password and 332 for an account; both are answered with PASS. A server that
    // accepts the user name alone replies 230, and PASS is skipped.
    if (reply.code == 331 || reply.code == 332)
        reply = control->command("PASS " + password);
    // Any 2xx code is success: 230 / 100 is 2, while 530 / 100 is 5. Code 0 stands for no reply
    // and so has no server text to show.
    if (reply.code / 100 != 2) {
        fail(reply.code ? reply.text : "The server did not answer the log-in");
        control->quit();
        return;
    }
    reply = control->command("PWD");
    std::string base;
    if (reply.code != 257 || !parsePwd(reply.text, base)) {
        fail(reply.code ? reply.text : "The server did not name its folder");
        control->quit();
        return;
    }
    m_strBaseDir = base;
    m_pConnection = std::move(control);
}

// The base may end in a slash or not: "/" with "up/x.txt" gives "//up/x.txt" and then "/up/x.txt",
// and "/home" gives "/home/up/x.txt".
std::string CFTPClient::remotePath(const std::string& relative) const {
    const std::string joined = m_strBaseDir + "/" + relative;
    // Every "//" becomes "/", in one pass from the left.
    std::string out;
    out.reserve(joined.size());
    for (size_t i = 0; i < joined.size(); ++i) {
        out += joined[i];
        if (joined[i] == '/' && i + 1 < joined.size() && joined[i + 1] == '/')
            ++i;
    }
    return out;
}

// Makes each folder that is followed by a slash; a last part without one is taken as a file name
// and not made. With base "/", the path "a/b/x.txt" makes "/a" and "/a/b".
void CFTPClient::m_S_CreateRemoteDirectory(const char* path, std::string& error) {
    error.clear();
    if (!m_pConnection)
        return;
    const std::string relative = path ? path : "";
    if (FtpControl::hasLineBreak(relative)) {
        error = "Create FTP Folder Error :" + relative;
        return;
    }
    const std::string remote = remotePath(relative);
    // The search starts at 1 to pass over the leading slash, which would give an empty folder
    // name.
    for (size_t i = remote.find('/', 1); i != std::string::npos; i = remote.find('/', i + 1)) {
        const std::string folder = remote.substr(0, i);
        // CWD serves as the test for existence, so MKD is sent only for a folder that cannot be
        // entered. It also changes the server's current folder, which is why every name is built
        // from the base.
        if (m_pConnection->command("CWD " + folder).code / 100 == 2)
            continue;
        if (m_pConnection->command("MKD " + folder).code / 100 != 2) {
            error = "Create FTP Folder Error :" + relative;
            return;
        }
    }
}

void CFTPClient::m_S_UploadSingleFile(const char* localFile, const char* remoteName, std::string& error) {
    error.clear();
    if (!m_pConnection)
        return;
    const std::string local = localFile ? localFile : "";
    const std::string remote = remotePath(remoteName ? remoteName : "");
    const std::string folder = dud::platform::folderOf(remote);
    // The line break test stands first, so that such a name is never sent in the CWD command.
    if (FtpControl::hasLineBreak(remote) || m_pConnection->command("CWD " + folder).code / 100 != 2) {
        error = "FTP Folder Find Error:" + folder;
        return;
    }
    dud::platform::OpenedFile opened = dud::platform::openRegularFile(local, dud::platform::OpenFor::Read);
    const bool isFile = opened.outcome() == dud::platform::OpenedFile::Outcome::Opened;
    // Once fdopen succeeds the stream owns the descriptor. Without the release below, both the
    // stream and opened would close it.
    FILE* file = isFile ? ::fdopen(opened.fd(), "rb") : nullptr;
    if (file)
        opened.release();   // the stream closes it now
    struct stat info {};
    // The size is taken before sending and is what the count of sent bytes must match at the end.
    if (!file || fstat(fileno(file), &info) != 0) {
        error = isFile ? std::strerror(errno) : dud::platform::describe(opened);
        g_S_Debug("CFTPClient: cannot upload '%s': %s", local.c_str(), error.c_str());
        if (error.size() > kMaxReasonChars)
            error.resize(kMaxReasonChars);
        if (file)
            std::fclose(file);
        return;
    }
    // Binary type: in text mode line ends could be converted, and the bytes stored would differ
    // from the local file.
    FtpReply reply = m_pConnection->command("TYPE I");
    if (reply.code / 100 != 2 || !m_pConnection->openData("STOR " + remote, reply)) {
        error = "FTP File Open Error :" + folder + dud::platform::fileNameOf(local);
        std::fclose(file);
        return;
    }
    uint64_t written = 0;
    char block[kBlockBytes];
    bool sending = true;
    while (sending) {
        const size_t n = std::fread(block, 1, sizeof block, file);
        // The end of the file and a read error both stop the loop here; after a read error the
        // total falls short and the size check reports it.
        if (n == 0)
            break;
        sending = m_pConnection->sendData(block, n);
        if (sending)
            written += n;
        g_S_PeekMessage();
    }
    std::fclose(file);
    // Bytes count as written only once the server confirms the file.
    if (m_pConnection->closeData().code / 100 != 2)
        written = 0;
    // A send that broke off, an upload the server did not confirm and a file that changed length
    // meanwhile all show up as a difference here.
    if (written != uint64_t(info.st_size))
        error = "FTP Send Size Error : " + local;
}

} // namespace MyLib
