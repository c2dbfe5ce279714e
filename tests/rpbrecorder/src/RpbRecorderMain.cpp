// DudRpbRecorder [--root R]... [--db F --prefix P] [--drop-after N] [--stall] [--garbage]
//                [--timeouts keepAliveMs,receiveTimeoutMs]
//                [--backup-answers] [--embedded] [--versions dat,img | --no-versions] [--ragged-index] [--gop-overrun] [--gop-wrong-index]
//                [--stop-after-batches N] [--stall-after-batches N] [--stall-after-files N]
//                [--list-line L]... [--request-log F]
// Prints "port <n>" once it listens on 127.0.0.1 and serves until its standard input ends.

#include "BackupAnswers.h"

#include <tolliver/CRPBProc.h>

#include <oskavel/MyFunc.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

struct Options {
    std::vector<std::string> roots;
    std::string db, prefix;
    int dropAfter = -1;
    bool stall = false;
    bool garbage = false;
    int keepAlive = 5000, receiveTimeout = 10000;
    dud::test::rpb::BackupOptions backup;
};

class TestServer;

// Learns which servers' connections ended.
class Retirement {
public:
    virtual ~Retirement() = default;
    virtual void retire(TestServer* server) = 0;
};

class TestServer : public MyLib::CRPBProc, private MyLib::CStdSocket::ISocketNotification {
public:
    TestServer(MyLib::SOCKET socket, const MyDef::st_PB_PathInfo* paths, const Options& options, Retirement& owner)
        : CRPBProc(socket, paths), m_options(options), m_owner(owner), m_random(std::random_device {}()) {
        m_S_SetTimeouts(options.keepAlive, options.receiveTimeout);
    }
    // The send thread calls our override: it must end before this part of the object does.
    ~TestServer() override { m_S_Uninit(); }
    void start() { m_S_Init(this); }

private:
    // The end of the connection (on the receive thread, or at start when it cannot be served).
    void m_S_OnSocketMsg(MyLib::CStdSocket::SOCKET_NOTIFICATION_MSG code, MyLib::SOCKET,
                         std::unique_ptr<MyLib::CStdSocket::SocketNotice>) override {
        if (code == MyLib::CStdSocket::SOCKET_CONNECTION_LOST)
            m_owner.retire(this);
    }

protected:
    void m_S_SendPacket(const uint8_t* packet) override {
        if (m_options.stall || m_bSilent)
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

    // Runs on the receive thread, one command at a time.
    bool m_F_b_OwnCommand(const uint8_t* content, size_t length) override {
        namespace rpb = dud::test::rpb;
        const rpb::BackupOptions& b = m_options.backup;
        switch (content[0]) {
        case RPBDef::CMD_BACKUP_INFO:
            return b.embedded && answerList(content, length);
        case RPBDef::CMD_FILE:
            // A recorder path comes back here as the root's path, and is counted then.
            if (b.embedded && redirectFile(content, length))
                return true;
            if (b.stallAfterFiles >= 0 && m_nFiles++ >= b.stallAfterFiles)
                m_bSilent = true;
            return false;
        case RPBDef::CMD_BACKUP_DAT: case RPBDef::CMD_BACKUP_IMG: {
            if (!b.answer && !b.embedded)
                return false;
            if (b.stopAfter >= 0 && m_nBatches >= b.stopAfter) {
                m_S_AbortConnection();
                return true;
            }
            if (b.stallAfter >= 0 && m_nBatches >= b.stallAfter)
                m_bSilent = true;
            std::vector<uint8_t> reply;
            std::string line;
            const bool index = content[0] == RPBDef::CMD_BACKUP_DAT;
            const bool read = index ? rpb::answerIndexBatch(m_options.roots, b, content, length, reply, line)
                                    : rpb::answerGopBatch(m_options.roots, b, content, length, reply, line);
            if (!read)
                return true;
            log(line);
            ++m_nBatches;
            m_S_Queue(index ? RPBDef::MSG_DIRECT_17 : RPBDef::MSG_DIRECT_18, reply);
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool answerList(const uint8_t* content, size_t length) {
        dud::tolliver::BackupRequest r;
        if (!dud::tolliver::parseBackupInfo(content, length, r))
            return true;
        const char* base = std::getenv("TMPDIR");
        std::string path = std::string(base && *base ? base : "/tmp") + "/dud-rpblist-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0)
            return true;
        ::close(fd);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << dud::test::rpb::embeddedList(m_options.roots, m_options.backup, r.nStart, r.nEnd, r.cameras);
        m_S_QueueFile(path, r.destination, true);
        return true;
    }
    // A file asked by its recorder path is served as the file of the root it names.
    bool redirectFile(const uint8_t* content, size_t length) {
        std::string remote, local;
        if (!dud::tolliver::parseFile(content, length, remote, local) ||
            remote.compare(0, std::strlen(dud::test::rpb::kEmbeddedPrefix), dud::test::rpb::kEmbeddedPrefix) != 0)
            return false;
        const std::string mapped = dud::test::rpb::toLocalPath(m_options.roots, remote);
        const std::vector<uint8_t> again = dud::tolliver::requestFile(mapped.empty() ? "/nonexistent" : mapped.c_str(), local.c_str());
        m_S_Command(again.data(), again.size());
        return true;
    }
    void log(const std::string& line) {
        if (m_options.backup.requestLog.empty())
            return;
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        std::ofstream(m_options.backup.requestLog, std::ios::app) << line << "\n";
    }

    const Options& m_options;
    Retirement& m_owner;
    std::mt19937 m_random;
    int m_nAnswers = 0;
    int m_nBatches = 0;
    int m_nFiles = 0;
    std::atomic<bool> m_bSilent {false};
};

// Serves each accepted connection with its own server and ends that server with its connection
// (a thread of its own destroys it: a server's threads cannot join themselves).
class Acceptor : public MyLib::CStdSocket::ISocketNotification, private Retirement {
public:
    Acceptor(const MyDef::st_PB_PathInfo* paths, const Options& options)
        : m_paths(paths), m_options(options), m_reaper([this] { reap(); }) {}
    ~Acceptor() override {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        m_wake.notify_all();
        m_reaper.join();
        std::map<TestServer*, std::unique_ptr<TestServer>> servers;
        {
            std::lock_guard lock(m_mutex);
            servers.swap(m_servers);
        }
    }
    void m_S_OnSocketMsg(MyLib::CStdSocket::SOCKET_NOTIFICATION_MSG code, MyLib::SOCKET socket,
                         std::unique_ptr<MyLib::CStdSocket::SocketNotice>) override {
        if (code != MyLib::CStdSocket::SOCKET_ACCEPTED || socket == MyLib::INVALID_SOCKET)
            return;
        auto server = std::make_unique<TestServer>(socket, m_paths, m_options, static_cast<Retirement&>(*this));
        TestServer* key = server.get();
        key->start();   // may retire it at once; it is reaped once it is listed
        {
            std::lock_guard lock(m_mutex);
            m_servers.emplace(key, std::move(server));
        }
        m_wake.notify_all();
    }

private:
    void retire(TestServer* server) override {
        {
            std::lock_guard lock(m_mutex);
            m_retired.push_back(server);
        }
        m_wake.notify_all();
    }
    // Takes a retired server that is listed (its start has returned); null when there is none.
    std::unique_ptr<TestServer> takeRetired() {
        for (auto it = m_retired.begin(); it != m_retired.end(); ++it) {
            const auto found = m_servers.find(*it);
            if (found == m_servers.end())
                continue;
            std::unique_ptr<TestServer> server = std::move(found->second);
            m_servers.erase(found);
            m_retired.erase(it);
            return server;
        }
        return nullptr;
    }
    void reap() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            std::unique_ptr<TestServer> done;
            m_wake.wait(lock, [&] { return m_bStop || (done = takeRetired()) != nullptr; });
            if (!done)
                return;
            // Its threads end (and its socket closes) outside the lock: another may be retiring.
            lock.unlock();
            done.reset();
            lock.lock();
        }
    }

    const MyDef::st_PB_PathInfo* m_paths;
    const Options& m_options;
    std::mutex m_mutex;   // guards the lists below and m_bStop
    std::condition_variable m_wake;
    std::map<TestServer*, std::unique_ptr<TestServer>> m_servers;
    std::deque<TestServer*> m_retired;
    bool m_bStop = false;
    std::thread m_reaper;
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
        else if (a == "--backup-answers")
            o.backup.answer = true;
        else if (a == "--embedded")
            o.backup.embedded = true;
        else if (a == "--versions" && more &&
                 std::sscanf(argv[++i], "%d,%d", &o.backup.datVersion, &o.backup.imgVersion) == 2)
            continue;
        else if (a == "--no-versions")
            o.backup.versionLines = false;
        else if (a == "--ragged-index")
            o.backup.raggedIndex = true;
        else if (a == "--gop-overrun")
            o.backup.gopOverrun = true;
        else if (a == "--gop-wrong-index")
            o.backup.gopWrongIndex = true;
        else if (a == "--stop-after-batches" && more)
            o.backup.stopAfter = std::atoi(argv[++i]);
        else if (a == "--stall-after-batches" && more)
            o.backup.stallAfter = std::atoi(argv[++i]);
        else if (a == "--stall-after-files" && more)
            o.backup.stallAfterFiles = std::atoi(argv[++i]);
        else if (a == "--list-line" && more)
            o.backup.listLines.push_back(argv[++i]);
        else if (a == "--request-log" && more)
            o.backup.requestLog = argv[++i];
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
