#pragma once
// What the protocol tests share: the start of their recordings, a notification sink, a reply
// collector for the callback, and the local loader's tables in the protocol's wire form built field
// by field by the test.

#include <tolliver/CRPBProc.h>

#include <drumlet/RecordFormats.h>
#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dud::test {

constexpr uint64_t kStart = 1406678400000 + 10 * 3'600'000;   // 2014-07-30 10:00 UTC

struct Notices : MyLib::CStdSocket::ISocketNotification {
    std::mutex mutex; // guards codes and notices
    std::vector<int> codes;
    std::vector<MyLib::CStdSocket::SocketNotice> notices;
    void m_S_OnSocketMsg(MyLib::CStdSocket::SOCKET_NOTIFICATION_MSG code, MyLib::SOCKET,
                         std::unique_ptr<MyLib::CStdSocket::SocketNotice> notice) override {
        std::lock_guard lock(mutex);
        codes.push_back(code);
        if (notice)
            notices.push_back(*notice);
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return codes.size();
    }
};

struct Replies {
    std::mutex mutex; // guards profiles, indexes and gops
    std::map<int, std::vector<uint8_t>> profiles, indexes;   // by kind
    std::map<int, std::map<uint32_t, std::vector<uint8_t>>> gops;
    static void callback(void* user, char* data, int length, int code, int kind) {
        auto* self = static_cast<Replies*>(user);
        std::lock_guard lock(self->mutex);
        std::vector<uint8_t> bytes(data, data + length);
        if (code == -1)
            self->profiles[kind] = std::move(bytes);
        else if (code == -2)
            self->indexes[kind] = std::move(bytes);
        else
            self->gops[kind][static_cast<uint32_t>(code)] = std::move(bytes);
    }
    void attach(MyLib::CRPBProc& client) {
        client.m_pCallbackUser = this;
        client.m_pReplyCallback = &Replies::callback;
    }
    size_t gopCount(int kind) {
        std::lock_guard lock(mutex);
        return gops[kind].size();
    }
};

// A server endpoint in this process serving the folder `folder` of the test's temporary folder,
// with a raw loopback peer connected to it.
class ServedPeer : public testing::Test {
protected:
    explicit ServedPeer(const char* folder) : root(tempDir() + "/" + folder) {}
    void SetUp() override {
        std::filesystem::create_directories(root);
        ASSERT_TRUE(listener.listen(0x7F000001, 0));
        ASSERT_TRUE(peer.connect(0x7F000001, listener.port(), 2000));
        const int fd = listener.accept(-1);
        ASSERT_GE(fd, 0);
        server = std::make_unique<MyLib::CRPBProc>(fd, &paths);
        server->m_S_Init(&notices);
    }
    void TearDown() override { server.reset(); }

    std::string root;
    std::vector<std::string> roots {root};
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    platform::TcpListener listener;
    platform::HttpSocket peer;
    Notices notices;
    std::unique_ptr<MyLib::CRPBProc> server;
};

// A loader's index table as the wire carries it: count, then time and profile index per GOP.
inline std::vector<uint8_t> wireIndex(const uint8_t* table) {
    const uint32_t count = drumlet::getU32(table);
    std::vector<uint8_t> out(table, table + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = table + 4 + i * 18;
        out.insert(out.end(), e, e + 8);
        out.insert(out.end(), e + 12, e + 14);
    }
    out.resize(out.size() + 10, 0);
    return out;
}

// A loader's video profile table as the wire carries it.
inline std::vector<uint8_t> wireVideoProfile(const uint8_t* table) {
    const uint32_t count = drumlet::getU32(table);
    std::vector<uint8_t> out(table, table + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = table + 4 + i * drumlet::kVideoRecordSize;
        out.insert(out.end(), r, r + 33);
        out.insert(out.end(), r + 303, r + 369);
        out.insert(out.end(), r + 369, r + 373);
    }
    out.resize(out.size() + 103, 0);
    return out;
}

} // namespace dud::test
