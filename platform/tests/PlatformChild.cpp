// A child program for the platform tests. Roles:
//   shm <name> <size> <create 0|1> [text]  map a block, write text at offset 0, print "ready";
//                                          then "read" prints the text at 0, "exit" ends
//   lock <name>                            take the instance lock, print "held" or "busy"
//   sleep                                  print "ready" and wait until killed
//   exit <code>                            end at once with that code
//   runtime                                print the runtime folder ("" when refused)
//   save <path> <bytes>                    print "saving", then replace the file with <bytes>
//                                          bytes of one letter, the next letter each time, until
//                                          killed
//   listen [nofile]                        print the window id of a new endpoint, then one line
//                                          "<kind> <hex bytes>" per message received; with
//                                          nofile, both open-file limits are set to it first
//   endpoint <id> <listen 0|1>             print "claiming", take the endpoint lock of window
//                                          <id> as an owner does, bind its socket (and listen),
//                                          print "bound" or "listening"; then wait until killed
//                                          or the input ends. Without a socket path for it
//                                          (too long), a line naming the runtime folder, exit 1
//   sweep-held                             remove the ended endpoints; before each removal print
//                                          "removing <socket path>" and wait for a line; at the
//                                          end print "removed <count>"

#include <platform/AtomicFile.h>
#include <platform/InstanceLock.h>
#include <platform/Names.h>
#include <platform/SharedMemory.h>
#include <platform/WindowMessages.h>

#include <testsupport/UnixSocket.h>

#include "MessageWire.h"

#include <sys/resource.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace dud::platform;

namespace {

void say(const std::string& line) {
    std::cout << line << std::endl;
}

void waitForStdinEnd() {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

int runShm(int argc, char** argv) {
    if (argc < 5)
        return 2;
    SharedMemory shm;
    const auto r = shm.open(argv[2], std::stoul(argv[3]), std::string(argv[4]) == "1");
    if (r != SharedMemory::Result::Opened && r != SharedMemory::Result::Created) {
        say("failed");
        return 1;
    }
    if (argc > 5)
        std::memcpy(shm.data(), argv[5], std::strlen(argv[5]) + 1);
    say(r == SharedMemory::Result::Created ? "ready created" : "ready opened");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "read")
            say(std::string(static_cast<const char*>(shm.data()),
                            strnlen(static_cast<const char*>(shm.data()), shm.size())));
        else if (line == "exit")
            return 0;
        else if (line.rfind("close at ", 0) == 0) {
            // Spins to the given CLOCK_MONOTONIC nanosecond, so that holders in several processes
            // close within a microsecond or so of each other.
            const long long at = std::stoll(line.substr(9));
            timespec now {};
            do
                clock_gettime(CLOCK_MONOTONIC, &now);
            while (now.tv_sec * 1'000'000'000LL + now.tv_nsec < at);
            shm.close();
            say("closed");
        } else if (line == "open") {
            const auto again = shm.open(argv[2], std::stoul(argv[3]), std::string(argv[4]) == "1");
            say(again == SharedMemory::Result::Created  ? "ready created"
                : again == SharedMemory::Result::Opened ? "ready opened"
                                                        : "failed");
        }
    }
    return 0;
}

int runLock(int argc, char** argv) {
    if (argc < 3)
        return 2;
    InstanceLock lock;
    say(lock.tryAcquire(argv[2]) ? "held" : "busy");
    waitForStdinEnd();
    return 0;
}

int runListen(int argc, char** argv) {
    if (argc > 2) {
        const rlimit lim {std::stoul(argv[2]), std::stoul(argv[2])};
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    QCoreApplication app(argc, argv);
    MessageEndpoint endpoint;
    if (!endpoint.listen())
        return 1;
    QObject::connect(&endpoint, &MessageEndpoint::messageReceived,
                     [](quint32 kind, const QByteArray& data) {
                         say(std::to_string(kind) + " " + data.toHex().toStdString());
                         if (kind == 99)
                             QCoreApplication::quit();
                     });
    say(std::to_string(endpoint.id()));
    return app.exec();
}

// An endpoint made the way MessageEndpoint makes one, for a window id of the test's choosing.
int runEndpoint(int argc, char** argv) {
    if (argc < 4)
        return 2;
    const std::string path = internal::endpointPath(std::stoull(argv[2]));
    if (path.empty()) {
        say(std::string("no socket path for window ") + argv[2] + " in '" + runtimeDir() + "'");
        return 1;
    }
    say("claiming");
    const int lock = internal::lockEndpoint(path, 60000);
    if (lock < 0)
        return 1;
    ::unlink(path.c_str());
    const bool listening = std::string(argv[3]) == "1";
    const dud::test::UnixSocket socket(path, listening);
    if (!socket.bound()) {
        say(socket.problem());
        return 1;
    }
    say(listening ? "listening" : "bound");
    waitForStdinEnd();
    internal::releaseEndpoint(lock, path);
    return 0;
}

int runSweepHeld() {
    const int removed = internal::removeEndedEndpoints([](const std::string& socketPath) {
        say("removing " + socketPath);
        std::string line;
        std::getline(std::cin, line);
    });
    say("removed " + std::to_string(removed));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "shm")
        return runShm(argc, argv);
    if (role == "lock")
        return runLock(argc, argv);
    if (role == "sleep") {
        say("ready");
        for (;;)
            pause();
    }
    if (role == "exit" && argc > 2)
        return std::stoi(argv[2]);
    if (role == "listen")
        return runListen(argc, argv);
    if (role == "endpoint")
        return runEndpoint(argc, argv);
    if (role == "sweep-held")
        return runSweepHeld();
    if (role == "save" && argc > 3) {
        say("saving");
        std::string bytes(std::stoul(argv[3]), 'a');
        for (int i = 0;; ++i) {
            std::fill(bytes.begin(), bytes.end(), static_cast<char>('a' + i % 26));
            writeFileAtomically(argv[2], bytes.data(), bytes.size());
        }
    }
    if (role == "runtime") {
        say(runtimeDir());
        return 0;
    }
    std::fprintf(stderr, "unknown role '%s'\n", role.c_str());
    return 2;
}
