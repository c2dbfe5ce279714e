// A fake recorder for tests: the recorders' HTTP side of tools/nvrhttp (whose header lists the
// switches and faults) on an ephemeral 127.0.0.1 port, one thread per connection.
//
// Prints "port <n>" once it listens, then serves until killed (or, with --watch-stdin, until its
// standard input ends).

#include <nvrhttp/NvrHttp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (!dud::nvrhttp::parseArguments(argc, argv)) {
        std::cerr << "usage: DudFakeNvr --root DIR [--log DIR] [--user U --password P] [--fault NAME]...\n";
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    uint16_t port = 0;
    const int listener = dud::nvrhttp::listenLoopback(0, port);
    if (listener < 0) {
        std::perror("DudFakeNvr: listen");
        return 1;
    }
    std::cout << "port " << port << std::endl;

    // A test that dies before it can kill us still closes our standard input: end with it.
    if (dud::nvrhttp::config().watchStdin)
        std::thread([] {
            char c;
            while (::read(STDIN_FILENO, &c, 1) > 0) {
            }
            std::_Exit(0);
        }).detach();

    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            std::perror("DudFakeNvr: accept");
            return 1;
        }
        // Connections live until their client goes; the fake itself lives until it is killed.
        std::thread([fd] { dud::nvrhttp::serveConnection(fd); }).detach();
    }
}
