// A stand-in for a program the console starts (built once per name): it notes its start, its
// arguments and its working folder, announces its window where the real program does, notes every
// message it receives, and notes its end on SIGTERM. Lines go to the file DUD_FAKE_LOG names.

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <platform/WindowMessages.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

char g_logPath[4096];
char g_endLine[128];

void note(const char* text, size_t length) {
    if (!g_logPath[0])
        return;
    const int fd = open(g_logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t n = write(fd, text, length);
    close(fd);
}

void note(const std::string& line) {
    const std::string text = line + "\n";
    note(text.data(), text.size());
}

void onTerm(int) {
    note(g_endLine, std::strlen(g_endLine));
    _exit(0);
}

} // namespace

int main(int argc, char** argv) {
    const char* role = DUD_FAKE_ROLE;
    if (const char* log = std::getenv("DUD_FAKE_LOG"))
        std::strncpy(g_logPath, log, sizeof g_logPath - 1);
    std::snprintf(g_endLine, sizeof g_endLine, "end %s\n", role);
    std::signal(SIGTERM, onTerm);

    QCoreApplication app(argc, argv);
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    std::string args;
    for (int i = 1; i < argc; ++i)
        args += std::string(i > 1 ? "|" : "") + argv[i];
    note(std::string("start ") + role + " " + std::to_string(getpid()) + " cwd=" + cwd + " args=" + args);

    dud::platform::MessageEndpoint endpoint;
    QObject::connect(&endpoint, &dud::platform::MessageEndpoint::messageReceived, [role](quint32 kind, const QByteArray& data) {
        note(std::string("msg ") + role + " " + std::to_string(kind) + " " + data.toHex().toStdString());
    });
    nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    const std::string name = role;
    if (sys && name != "Ostrebel" && endpoint.listen()) {
        if (name == "Gallimont")
            sys->hWndDecoder = endpoint.id();
        else if (name == "Rivenholt")
            sys->hWndStreaming = endpoint.id();
        else if (name == "Quillet")
            sys->hWndPlayer = endpoint.id();
    }
    return app.exec();
}
