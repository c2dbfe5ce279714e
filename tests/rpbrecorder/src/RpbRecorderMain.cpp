// DudRpbRecorder [--root R]... [--db F --prefix P] [--drop-after N] [--stall] [--garbage]
//                [--timeouts keepAliveMs,receiveTimeoutMs]
// Prints "port <n>" once it listens on 127.0.0.1 and serves until its standard input ends.

#include <tolliver/CRPBProc.h>

#include <oskavel/MyFunc.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options {
    std::vector<std::string> roots;
    std::string db, prefix;
    int dropAfter = -1;
    bool stall = false;
    bool garbage = false;
    int keepAlive = 5000, receiveTimeout = 10000;
};

class TestServer : public MyLib::CRPBProc {
public:
    TestServer(MyLib::SOCKET socket, const MyDef::st_PB_PathInfo* paths, const Options& options)
        : CRPBProc(socket, paths), m_options(options), m_random(std::random_device {}()) {
        m_S_SetTimeouts(options.keepAlive, options.receiveTimeout);
    }
    // The send thread calls our override: it must end before this part of the object does.
    ~TestServer() override { m_S_Uninit(); }

protected:
    void m_S_SendPacket(const uint8_t* packet) override {
        if (m_options.stall)
            return;
        if (m_options.garbage) {
            uint8_t noise[RPBDef::kPacketSize];
            for (uint8_t& b : noise)
                b = static_cast<uint8_t>(m_random() % 35);   // never a '$'
            CRPBProc::m_S_SendPacket(noise);
            return;
        }
        const bool answer = packet[8] == 0 && packet[17] != RPBDef::MSG_COMMAND;
        if (answer && m_options.dropAfter >= 0 && m_nAnswers++ >= m_options.dropAfter) {
            m_S_AbortConnection();
            return;
        }
        CRPBProc::m_S_SendPacket(packet);
    }

private:
    const Options& m_options;
    std::mt19937 m_random;
    int m_nAnswers = 0;
};

class Acceptor : public MyLib::CStdSocket::ISocketNotification {
public:
    Acceptor(const MyDef::st_PB_PathInfo* paths, const Options& options) : m_paths(paths), m_options(options) {}
    ~Acceptor() override {
        std::lock_guard lock(m_mutex);
        m_servers.clear();
    }
    void m_S_OnSocketMsg(MyLib::CStdSocket::SOCKET_NOTIFICATION_MSG code, MyLib::SOCKET socket,
                         std::unique_ptr<MyLib::CStdSocket::SocketNotice>) override {
        if (code != MyLib::CStdSocket::SOCKET_ACCEPTED || socket == MyLib::INVALID_SOCKET)
            return;
        auto server = std::make_unique<TestServer>(socket, m_paths, m_options);
        server->m_S_Init(nullptr);
        std::lock_guard lock(m_mutex);
        m_servers.push_back(std::move(server));
    }

private:
    const MyDef::st_PB_PathInfo* m_paths;
    const Options& m_options;
    std::mutex m_mutex;
    std::list<std::unique_ptr<TestServer>> m_servers;
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--root" && more)
            o.roots.push_back(argv[++i]);
        else if (a == "--db" && more)
            o.db = argv[++i];
        else if (a == "--prefix" && more)
            o.prefix = argv[++i];
        else if (a == "--drop-after" && more)
            o.dropAfter = std::atoi(argv[++i]);
        else if (a == "--stall")
            o.stall = true;
        else if (a == "--garbage")
            o.garbage = true;
        else if (a == "--timeouts" && more && std::sscanf(argv[++i], "%d,%d", &o.keepAlive, &o.receiveTimeout) == 2)
            continue;
        else {
            std::fprintf(stderr, "DudRpbRecorder: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    MyDef::st_PB_PathInfo paths {&o.roots, o.db.empty() ? nullptr : o.db.c_str(),
                                 o.prefix.empty() ? nullptr : o.prefix.c_str()};
    Acceptor acceptor(&paths, o);
    {
        MyLib::CStdSocket listener(1);
        listener.m_F_n_CreateListenThread(0, &acceptor);
        if (listener.m_F_n_GetListenPort() == 0) {
            std::fprintf(stderr, "DudRpbRecorder: cannot listen\n");
            return 1;
        }
        std::printf("port %d\n", listener.m_F_n_GetListenPort());
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    }
    return 0;
}
