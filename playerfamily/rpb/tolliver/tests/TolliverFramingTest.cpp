// Packets, framing and request layouts against the test's own encoder, and the receiver fed
// with every kind of bad stream.

#include <tolliver/PacketReceiver.h>
#include <tolliver/RpbPackets.h>

#include <oskavel/MyFunc.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using namespace dud::tolliver;
using Packet = std::vector<uint8_t>;

uint32_t u32(const Packet& p, size_t at) { return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t(p[at + 3]) << 24; }
uint16_t u16(const std::vector<uint8_t>& p, size_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }

std::vector<Packet> split(uint32_t number, uint8_t type, const std::vector<uint8_t>& content) {
    std::vector<Packet> out;
    splitMessage(number, type, content.data(), static_cast<uint32_t>(content.size()),
                 [&](const uint8_t* p) { out.emplace_back(p, p + RPBDef::kPacketSize); });
    return out;
}

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

// Writes a packet header by hand (the test's own encoder).
Packet master(uint32_t number, uint8_t type, uint32_t total, uint32_t slaves, uint32_t count,
              const std::vector<uint8_t>& content = {}) {
    Packet p(RPBDef::kPacketSize, 0);
    std::memcpy(p.data(), "$St#", 4);
    auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> 8 * i); };
    put(4, number);
    p[8] = 0;
    put(9, total);
    put(13, slaves);
    p[17] = type;
    put(18, count);
    std::copy(content.begin(), content.begin() + std::min(content.size(), size_t(1417)), p.begin() + 22);
    return p;
}
Packet slave(uint32_t number, uint32_t index, uint32_t offset, uint32_t count, const std::vector<uint8_t>& content = {}) {
    Packet p(RPBDef::kPacketSize, 0);
    std::memcpy(p.data(), "$St#", 4);
    auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> 8 * i); };
    put(4, number);
    p[8] = 1;
    put(9, index);
    put(13, offset);
    put(17, count);
    std::copy(content.begin(), content.begin() + std::min(content.size(), size_t(1418)), p.begin() + 21);
    return p;
}

class FramingLength : public testing::TestWithParam<std::pair<size_t, uint32_t>> {};

TEST_P(FramingLength, SlavesLayoutAndReassembly) {
    const auto [length, slaves] = GetParam();
    EXPECT_EQ(slaveCount(length), slaves);
    const auto content = pattern(length);
    const auto packets = split(9, RPBDef::MSG_INDEX_V, content);
    ASSERT_EQ(packets.size(), slaves + 1);
    EXPECT_EQ(std::string(packets[0].begin(), packets[0].begin() + 4), "$St#");
    EXPECT_EQ(u32(packets[0], 4), 9u);
    EXPECT_EQ(packets[0][8], 0);
    EXPECT_EQ(u32(packets[0], 9), length);
    EXPECT_EQ(u32(packets[0], 13), slaves);
    EXPECT_EQ(packets[0][17], RPBDef::MSG_INDEX_V);
    EXPECT_EQ(u32(packets[0], 18), std::min<size_t>(length, 1417));
    size_t offset = std::min<size_t>(length, 1417);
    for (uint32_t i = 0; i < slaves; ++i) {
        const Packet& p = packets[i + 1];
        EXPECT_EQ(p[8], 1);
        EXPECT_EQ(u32(p, 9), i);
        EXPECT_EQ(u32(p, 13), offset);
        const uint32_t count = u32(p, 17);
        EXPECT_EQ(count, std::min<size_t>(length - offset, 1418));
        EXPECT_TRUE(std::equal(p.begin() + 21, p.begin() + 21 + count, content.begin() + static_cast<long>(offset)));
        offset += count;
    }
    EXPECT_EQ(offset, length);

    std::vector<std::vector<uint8_t>> got;
    PacketReceiver receiver({[&](uint8_t type, std::vector<uint8_t>&& c) {
                                 EXPECT_EQ(type, RPBDef::MSG_INDEX_V);
                                 got.push_back(std::move(c));
                             },
                             {}, {}, {}, {}, {}});
    for (const Packet& p : packets)
        ASSERT_TRUE(receiver.feed(p.data(), p.size()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], content);
}

INSTANTIATE_TEST_SUITE_P(AroundTheBoundaries, FramingLength,
                         testing::Values(std::pair{size_t(0), 0u}, std::pair{size_t(1), 0u}, std::pair{size_t(1416), 0u},
                                         std::pair{size_t(1417), 0u}, std::pair{size_t(1418), 1u},
                                         std::pair{size_t(2835), 1u}, std::pair{size_t(2836), 2u},
                                         std::pair{size_t(4253), 2u}, std::pair{size_t(4254), 3u},
                                         std::pair{size_t(5000), 3u}));

TEST(Framing, FiveThousandBytesAsTheExampleSays) {
    const auto packets = split(1, 4, pattern(5000));
    ASSERT_EQ(packets.size(), 4u);
    const uint32_t offsets[] = {1417, 2835, 4253}, counts[] = {1418, 1418, 747};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(u32(packets[i + 1], 13), offsets[i]);
        EXPECT_EQ(u32(packets[i + 1], 17), counts[i]);
    }
}

TEST(Requests, LayoutsByteForByte) {
    // 2014-07-30 09:51:25.123 UTC
    SYSTEMTIME t {2014, 7, 3, 30, 9, 51, 25, 123};
    uint64_t ms = 0;
    MyLib::g_S_ChangeTimeType(t, ms);
    const RPBDef::struct_TIME packed = packTime(ms);
    EXPECT_EQ(packed.nYearMonth, 2014 | 7 << 12);
    EXPECT_EQ(packed.nDayHourMinute, 30 | 9 << 5 | 51 << 10);
    EXPECT_EQ(packed.nSecondMs, 25 | 123 << 6);
    uint64_t back = 0;
    ASSERT_TRUE(unpackTime(packed, back));
    EXPECT_EQ(back, ms);
    EXPECT_FALSE(unpackTime({2014 | 13 << 12, 1, 0}, back));   // month 13

    const unsigned long gops[] = {5, 6, 70000};
    const auto gop = requestGOP(RPBDef::CMD_GOP_V, 3, gops);
    EXPECT_EQ(gop, (std::vector<uint8_t>{6, 3, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0x70, 0x11, 1, 0, 0, 0, 0, 0}));

    char mask[] = "11111";
    MyDef::st_PB_SearchInfo search {ms, ms + 1000, mask, 1003};
    const auto periods = requestSearch(RPBDef::CMD_REC_PERIODS, search);
    ASSERT_EQ(periods.size(), 19u + 10u);
    EXPECT_EQ(periods[0], 3);
    EXPECT_EQ(u16(periods, 1), 1003);
    EXPECT_EQ(u16(periods, 3), packed.nYearMonth);
    EXPECT_EQ(u16(periods, 5), packed.nDayHourMinute);
    EXPECT_EQ(u16(periods, 7), packed.nSecondMs);
    EXPECT_EQ(u16(periods, 15), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(u16(periods, 17 + 2 * i), i);
    SearchRequest parsed;
    ASSERT_TRUE(parseSearch(periods.data(), periods.size(), parsed));
    EXPECT_EQ(parsed.nChannel, 1003);
    EXPECT_EQ(parsed.nStart, ms);
    EXPECT_EQ(parsed.types.size(), 5u);
    EXPECT_FALSE(parseSearch(periods.data(), periods.size() - 3, parsed));   // a type cut off

    const auto file = requestFile("a\\b.img", "x.img");
    EXPECT_EQ(file, (std::vector<uint8_t>{10, 0, 7, 0, 5, 0, 'a', '\\', 'b', '.', 'i', 'm', 'g', 0, 'x', '.', 'i', 'm', 'g', 0, 0}));
    std::string remote, local;
    ASSERT_TRUE(parseFile(file.data(), file.size(), remote, local));
    EXPECT_EQ(remote, "a\\b.img");
    EXPECT_EQ(local, "x.img");
    for (size_t cut : {size_t(5), size_t(13), size_t(19)})
        EXPECT_FALSE(parseFile(file.data(), cut, remote, local)) << cut;

    const auto exe = requestPlayerExe("dst", "L.so");
    EXPECT_EQ(exe, (std::vector<uint8_t>{11, 4, 0, 3, 0, 'L', '.', 's', 'o', 0, 'd', 's', 't', 0, 0}));

    char types[] = "10100";
    MyDef::st_PB_SearchInfo backup {ms, ms + 1000, types, -1};
    const auto info = requestBackupInfo("list.txt", backup, "0001000000000000000000000000000000000000000000000000000000000000001");
    EXPECT_EQ(info[0], 9);
    EXPECT_EQ(u16(info, 13), 1);   // only the first 64 characters count
    EXPECT_EQ(u16(info, 15), 2);
    EXPECT_EQ(u16(info, 19), 3);
    EXPECT_EQ(u16(info, 21), 0);
    EXPECT_EQ(u16(info, 23), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info[25])), "list.txt");
    EXPECT_EQ(info.size(), 25u + 9u + 2u);
    BackupRequest b;
    ASSERT_TRUE(parseBackupInfo(info.data(), info.size(), b));
    EXPECT_EQ(b.destination, "list.txt");
    EXPECT_FALSE(parseBackupInfo(info.data(), 30, b));   // name without its terminator

    EXPECT_EQ(requestShort(13), (std::vector<uint8_t>{13, 0, 0, 0, 0, 0}));
    const auto dates = requestRecDates(t, t);
    EXPECT_EQ(dates, (std::vector<uint8_t>{2, 0xFF, 0xFF, 0xDE, 0x07, 7, 30, 0xDE, 0x07, 7, 30}));
    std::vector<uint32_t> indices;
    const unsigned long many[] = {1, 2};
    auto cut = requestGOP(6, 2, many);
    cut[1] = 200;   // more indices than the content holds
    EXPECT_FALSE(parseGOP(cut.data(), cut.size(), indices));
}

// ---- the receiver against bad streams

struct Sink {
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> messages;
    int files = 0;
    std::vector<PacketReceiver::FileEnd> ends;
    int lostSteps = 0;
    std::set<std::string> allowed;
    std::string folder;
    // Keep-alive heads taken as tears (offset, total), and where the owner takes one as content.
    std::vector<std::pair<uint32_t, uint32_t>> heads;
    std::set<uint32_t> contentAt;
    std::vector<std::vector<uint8_t>> headBytes;   // of every head shown, what followed it
    // The contents of the messages other than commands, in order.
    std::vector<std::vector<uint8_t>> replies() const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : messages)
            if (m.first != RPBDef::MSG_COMMAND)
                out.push_back(m.second);
        return out;
    }
    PacketReceiver::Handler handler() {
        return {[this](uint8_t type, std::vector<uint8_t>&& c) { messages.emplace_back(type, std::move(c)); },
                [this](const std::string& name, std::string& path) {
                    if (!allowed.count(name))
                        return false;
                    path = folder + (name == "unwritable.bin" ? "/missing/" : "/") + name;
                    return true;
                },
                [this](PacketReceiver::FileEnd end) { ends.push_back(end); ++files; },
                [this] { ++lostSteps; },
                [this](const PacketReceiver::KeepAliveHead& head) {
                    headBytes.push_back(head.bytes);
                    if (contentAt.count(head.offset))
                        return PacketReceiver::HeadIs::Content;
                    heads.emplace_back(head.offset, head.total);
                    return PacketReceiver::HeadIs::Undecided;
                },
                {}};
    }
};

std::vector<uint8_t> fileContent(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> c {static_cast<uint8_t>(name.size()), static_cast<uint8_t>(name.size() >> 8)};
    c.insert(c.end(), name.begin(), name.end());
    c.push_back(0);
    c.insert(c.end(), bytes.begin(), bytes.end());
    return c;
}

class Receiver : public testing::Test {
protected:
    void SetUp() override {
        sink.folder = tempDir() + "/recv";
        fs::create_directories(sink.folder);
    }
    bool feed(const Packet& p) { return receiver.feed(p.data(), p.size()); }
    Sink sink;
    PacketReceiver receiver {sink.handler()};
};

TEST_F(Receiver, CutStreamsGarbageAndSlippedPackets) {
    const auto packets = split(3, RPBDef::MSG_REC_DATES, pattern(2000));
    // Cut mid-packet: nothing until the rest arrives.
    ASSERT_TRUE(receiver.feed(packets[0].data(), 700));
    ASSERT_TRUE(receiver.feed(packets[0].data() + 700, 740));
    ASSERT_TRUE(receiver.feed(packets[1].data(), 1439));
    EXPECT_TRUE(sink.messages.empty());
    ASSERT_TRUE(receiver.feed(packets[1].data() + 1439, 1));
    ASSERT_EQ(sink.messages.size(), 1u);

    // 1440 bytes of noise, then a packet that starts 100 bytes into a read.
    ASSERT_TRUE(feed(Packet(1440, 'x')));
    const auto one = split(4, RPBDef::MSG_REC_PERIODS, pattern(10));
    Packet slipped(100, 'y');
    slipped.insert(slipped.end(), one[0].begin(), one[0].end());
    ASSERT_TRUE(receiver.feed(slipped.data(), 1440));
    EXPECT_EQ(sink.messages.size(), 1u);   // never read past what arrived
    ASSERT_TRUE(receiver.feed(slipped.data() + 1440, slipped.size() - 1440));
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[1].second, pattern(10));

    // A slave of another message number is not counted: the stream lost step inside message 5,
    // which is dropped, and the next message comes through.
    const auto two = split(5, RPBDef::MSG_REC_DATES, pattern(1500));
    ASSERT_TRUE(feed(two[0]));
    const int lostBefore = sink.lostSteps;
    ASSERT_TRUE(feed(slave(77, 0, 1417, 83, pattern(83))));
    EXPECT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.lostSteps, lostBefore + 1);
    ASSERT_TRUE(feed(two[1]));
    EXPECT_EQ(sink.messages.size(), 2u);
    for (const Packet& p : split(6, RPBDef::MSG_REC_DATES, pattern(1500)))
        ASSERT_TRUE(feed(p));
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[2].second, pattern(1500));
}

// ---- a stream that lost step inside a message: the message is dropped and the owner told

Packet joined(const std::vector<Packet>& packets) {
    Packet out;
    for (const Packet& p : packets)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Packet cut(const Packet& p, size_t at) { return Packet(p.begin(), p.begin() + static_cast<long>(at)); }
Packet keepAlive() { return split(0, RPBDef::MSG_COMMAND, {RPBDef::CMD_KEEP_ALIVE})[0]; }

struct Torn {
    const char* name;
    Packet stream;
    std::vector<std::vector<uint8_t>> delivered;   // the contents handed on, in order
    bool lostStep;
};

std::vector<Torn> tornCases() {
    const auto one = split(1, RPBDef::MSG_DIRECT_18, pattern(1000));
    const auto three = split(2, RPBDef::MSG_DIRECT_18, pattern(4000));
    const auto other = split(3, RPBDef::MSG_REC_PERIODS, pattern(10));
    const Packet alive = keepAlive();
    const std::vector<uint8_t> aliveContent {RPBDef::CMD_KEEP_ALIVE};
    Packet shortLast = three[2];
    shortLast[17] = static_cast<uint8_t>(u32(three[2], 17) - 1);
    Packet unknownKind = three[1];
    unknownKind[8] = 7;
    return {
        {"one-packet reply cut at 720, then a keep-alive", joined({cut(one[0], 720), alive}), {aliveContent}, true},
        {"one-packet reply cut at 720, then another reply", joined({cut(one[0], 720), other[0]}), {pattern(10)}, true},
        {"cut inside the head", joined({cut(one[0], 10), alive}), {aliveContent}, true},
        // Cut where its bytes have no meaning: its content came whole and is handed on; the
        // keep-alive after it is what the stream lost step in.
        {"cut past its content", joined({cut(one[0], 1300), alive}), {pattern(1000)}, true},
        {"a master cut, its slaves whole", joined({cut(three[0], 720), three[1], three[2]}), {}, true},
        {"a middle slave cut", joined({three[0], cut(three[1], 100), three[2]}), {}, true},
        {"the last slave cut, then a keep-alive", joined({three[0], three[1], cut(three[2], 1000), alive}),
         {aliveContent}, true},
        {"bytes skipped inside a message", joined({three[0], Packet(100, 'x'), three[1], three[2]}), {}, true},
        {"a slave of another message inside one", joined({three[0], slave(77, 0, 1417, 83, pattern(83)), three[1], three[2]}),
         {}, true},
        {"a slave whose master never came", joined({three[1], three[2]}), {}, true},
        {"slaves out of order", joined({three[0], three[2], three[1]}), {}, true},
        {"a slave twice", joined({three[0], three[1], three[1], three[2]}), {}, true},
        {"a slave missing", joined({three[0], three[2]}), {}, true},
        {"the last slave short of its bytes", joined({three[0], three[1], shortLast}), {}, true},
        {"a packet of another kind inside a message", joined({three[0], unknownKind, three[2]}), {}, true},
        {"another master before the end", joined({three[0], three[1], other[0], three[2]}), {pattern(10)}, true},
        {"whole messages", joined({three[0], three[1], three[2], alive}), {pattern(4000), aliveContent}, false},
    };
}

// A reply's own bytes count as they come, inside a packet too, once its head shows the packet
// the reply's; a keep-alive's never; each byte once. What the reply owes falls with them.
TEST_F(Receiver, AReplysOwnBytesCountAsTheyCome) {
    const std::vector<uint8_t> content = pattern(3000);
    std::vector<Packet> stream = split(0, RPBDef::MSG_COMMAND, {RPBDef::CMD_KEEP_ALIVE});
    const auto reply = split(4, RPBDef::MSG_REC_DATES, content);
    stream.insert(stream.end(), reply.begin(), reply.end());
    const auto keepAlive = split(5, RPBDef::MSG_COMMAND, {RPBDef::CMD_KEEP_ALIVE});
    stream.insert(stream.end(), keepAlive.begin(), keepAlive.end());
    struct Step {
        size_t packet, bytes;       // fed up to this byte of this packet
        uint64_t counted, owed;
    };
    const uint64_t total = content.size(), first = RPBDef::kMasterContent;
    const Step steps[] = {
        {0, 700, 0, 0},                       // a keep-alive: nothing
        {0, 1440, 0, 0},
        {1, 21, 0, 0},                        // the reply's head, not all of it
        {1, 22, 0, total},                    // its head: the reply owes its total
        {1, 122, 100, total - 100},           // its bytes as they come
        {1, 1439, first, total - first},      // its last used byte came before the packet's end
        {1, 1440, first, total - first},
        {2, 21, first, total - first},        // a slave's head: the next one of the reply
        {2, 521, first + 500, total - first - 500},
        {3, 1440, total, 0},                  // whole: each byte counted once
        {4, 800, total, 0},                   // a keep-alive after it: nothing
    };
    size_t packet = 0, at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "packet " << step.packet << " byte " << step.bytes);
        while (packet < step.packet || at < step.bytes) {
            if (at == RPBDef::kPacketSize) {
                ++packet;
                at = 0;
                continue;
            }
            const size_t to = packet < step.packet ? RPBDef::kPacketSize : step.bytes;
            ASSERT_TRUE(receiver.feed(stream[packet].data() + at, to - at));
            at = to;
        }
        EXPECT_EQ(receiver.replyBytes(), step.counted);
        EXPECT_EQ(receiver.replyOwed(), step.owed);
    }
    ASSERT_EQ(sink.replies().size(), 1u);
    EXPECT_EQ(sink.replies()[0], content);
}

TEST_F(Receiver, AMessageInWhichTheStreamLostStepIsDropped) {
    const auto after = split(9, RPBDef::MSG_REC_DATES, pattern(20));
    for (const size_t read : {size_t(1440 * 8), size_t(700), size_t(1)})
        for (const Torn& c : tornCases()) {
            Sink s;
            PacketReceiver r(s.handler());
            Packet stream = c.stream;
            stream.insert(stream.end(), after[0].begin(), after[0].end());
            for (size_t at = 0; at < stream.size(); at += read)
                ASSERT_TRUE(r.feed(stream.data() + at, std::min(read, stream.size() - at))) << c.name;
            std::vector<std::vector<uint8_t>> got;
            for (const auto& m : s.messages)
                got.push_back(m.second);
            // Whatever happened, the stream is in step again for the next message.
            auto want = c.delivered;
            want.push_back(pattern(20));
            EXPECT_EQ(got, want) << c.name << ", reads of " << read;
            EXPECT_EQ(s.lostSteps > 0, c.lostStep) << c.name << ", reads of " << read;
            EXPECT_FALSE(r.busy()) << c.name;
        }
}

// ---- the start code in a whole reply, and the torn forms that hold it

// Feeds `stream` whole, in 700-byte reads and byte by byte, each into a new receiver; `check`
// sees each sink with the read size.
template <typename Check>
void feedInReads(const Packet& stream, Check check, std::set<std::string> allowed = {}, const std::string& folder = {},
                 std::set<uint32_t> contentAt = {}) {
    for (const size_t read : {stream.size(), size_t(700), size_t(1)}) {
        Sink s;
        s.allowed = allowed;
        s.folder = folder;
        s.contentAt = contentAt;
        PacketReceiver r(s.handler());
        for (size_t at = 0; at < stream.size(); at += read)
            ASSERT_TRUE(r.feed(stream.data() + at, std::min(read, stream.size() - at))) << read;
        check(s, r, read);
    }
}

std::vector<uint8_t> withCode(std::vector<uint8_t> content, size_t at, size_t length = 4) {
    std::memcpy(&content[at], "$St#", length);
    return content;
}

struct WholeCase {
    const char* name;
    Packet stream;                                 // a whole reply and nothing after it
    std::vector<uint8_t> content;
};

std::vector<WholeCase> wholeCases() {
    const auto one = [](const std::vector<uint8_t>& c) { return joined(split(4, RPBDef::MSG_DIRECT_17, c)); };
    // A start code, and even a whole packet's head, in the bytes after the used part.
    const Packet alive = keepAlive();
    const auto small = pattern(300);
    Packet unusedCode = split(5, RPBDef::MSG_DIRECT_18, small)[0];
    std::memcpy(&unusedCode[1000], "$St#", 4);
    Packet unusedHead = split(5, RPBDef::MSG_DIRECT_18, small)[0];
    std::copy(alive.begin(), alive.begin() + 23, unusedHead.begin() + 400);
    std::copy(alive.begin(), alive.begin() + 23, unusedHead.begin() + 1417);
    Packet unusedEnd = split(5, RPBDef::MSG_DIRECT_18, small)[0];
    std::memcpy(&unusedEnd[1437], "$St", 3);
    std::vector<Packet> slaves = split(6, RPBDef::MSG_DIRECT_18, pattern(4000));
    std::copy(alive.begin(), alive.begin() + 23, slaves.back().begin() + 1440 - 23);
    // In content: the master's, a slave's, then the code cut by the end of the master's content
    // (the packet's end is one byte further), and content ending in the code in a last packet
    // that is not full.
    return {
        {"in the master's content", one(withCode(pattern(4000), 0)), withCode(pattern(4000), 0)},
        {"inside the master's content", one(withCode(pattern(4000), 100)), withCode(pattern(4000), 100)},
        {"in a slave's content", one(withCode(pattern(4000), 3000)), withCode(pattern(4000), 3000)},
        {"three bytes of it ending the master", one(withCode(pattern(4000), 1414, 3)), withCode(pattern(4000), 1414, 3)},
        {"two bytes of it ending the master", one(withCode(pattern(4000), 1415, 2)), withCode(pattern(4000), 1415, 2)},
        {"one byte of it ending the master", one(withCode(pattern(4000), 1416, 1)), withCode(pattern(4000), 1416, 1)},
        {"ending the last packet's content", one(withCode(pattern(4000), 3996)), withCode(pattern(4000), 3996)},
        {"three bytes of it ending the last packet", one(withCode(pattern(4000), 3997, 3)), withCode(pattern(4000), 3997, 3)},
        {"a one-packet reply holding it", one(withCode(pattern(300), 50)), withCode(pattern(300), 50)},
        {"in unused bytes", unusedCode, small},
        {"packet heads in unused bytes", unusedHead, small},
        {"part of it ending the unused bytes", unusedEnd, small},
        {"a packet head ending the last packet of a reply", joined(slaves), pattern(4000)},
    };
}

struct HeadCase {
    const char* name;
    std::vector<size_t> at;   // where the content holds a keep-alive's whole head
};

// A keep-alive's whole head in the content of a packet the reply goes on after.
std::vector<HeadCase> headCases() {
    return {
        {"opening the master's content", {0}},
        {"inside the master's content", {500}},
        {"a byte before the master's content ends", {1417 - 24}},
        {"in a slave's content", {2000}},
        {"in the master's and a slave's content", {40, 1417 + 1418 - 30}},
        {"in the last packet's content", {3900}},
    };
}

std::vector<uint8_t> withKeepAliveHeads(const std::vector<size_t>& at) {
    const Packet alive = keepAlive();
    auto c = pattern(4000);
    for (const size_t a : at)
        std::copy(alive.begin(), alive.begin() + 23, c.begin() + static_cast<long>(a));
    return c;
}

// A reply whose packets all came whole is handed on when its last packet is in, whatever its
// content and unused bytes hold, with no byte after it.
TEST(StartCode, AWholeReplyIsHandedOnWithItsLastPacket) {
    for (const WholeCase& c : wholeCases())
        feedInReads(c.stream, [&](const Sink& s, const PacketReceiver& r, size_t read) {
            ASSERT_EQ(s.messages.size(), 1u) << c.name << ", reads of " << read;
            EXPECT_EQ(s.messages[0].second, c.content) << c.name << ", reads of " << read;
            EXPECT_EQ(s.lostSteps, 0) << c.name << ", reads of " << read;
            EXPECT_FALSE(r.busy()) << c.name << ", reads of " << read;
        });
}

// Content that holds a keep-alive's whole head is refused at first sight, whatever follows the
// head, and the owner is told where; where the owner takes that place as content (it saw the
// head there in another shape) the reply is handed on whole with its last packet.
TEST(StartCode, AKeepAliveHeadInContentIsATearUnlessItsPlaceIsKnown) {
    const auto after = split(9, RPBDef::MSG_REC_DATES, pattern(20));
    for (const HeadCase& c : headCases()) {
        const auto content = withKeepAliveHeads(c.at);
        Packet stream = joined(split(4, RPBDef::MSG_DIRECT_17, content));
        const Packet whole = stream;
        stream.insert(stream.end(), after[0].begin(), after[0].end());
        feedInReads(stream, [&](const Sink& s, const PacketReceiver& r, size_t read) {
            const auto replies = s.replies();
            EXPECT_EQ(replies, std::vector<std::vector<uint8_t>> {pattern(20)}) << c.name << ", reads of " << read;
            EXPECT_GT(s.lostSteps, 0) << c.name << ", reads of " << read;
            ASSERT_FALSE(s.heads.empty()) << c.name << ", reads of " << read;
            // The first head, where the content holds it.
            EXPECT_EQ(s.heads[0], std::make_pair(uint32_t(c.at[0]), uint32_t(content.size()))) << c.name << ", reads of " << read;
            EXPECT_FALSE(r.busy()) << c.name << ", reads of " << read;
        });
        std::set<uint32_t> known;
        for (const size_t a : c.at)
            known.insert(uint32_t(a));
        feedInReads(
            whole,
            [&](const Sink& s, const PacketReceiver& r, size_t read) {
                ASSERT_EQ(s.messages.size(), 1u) << c.name << ", reads of " << read;
                EXPECT_EQ(s.messages[0].second, content) << c.name << ", reads of " << read;
                EXPECT_EQ(s.lostSteps, 0) << c.name << ", reads of " << read;
                EXPECT_TRUE(s.heads.empty()) << c.name << ", reads of " << read;
                EXPECT_FALSE(r.busy()) << c.name << ", reads of " << read;
            },
            {}, {}, known);
    }
}

// A file whose content holds the start code, its last packet too, arrives whole, and stays
// when the connection ends right after it (the receiver then drops what it holds).
TEST_F(Receiver, AFileHoldingTheStartCodeIsKeptWhenThePeerClosesAfterIt) {
    auto bytes = pattern(3000);
    for (const size_t at : {size_t(10), size_t(1500), size_t(2990)})
        std::memcpy(&bytes[at], "$St#", 4);
    const Packet stream = joined(split(1, RPBDef::MSG_FILE, fileContent("kept.bin", bytes)));
    feedInReads(
        stream,
        [&](const Sink& s, PacketReceiver& r, size_t read) {
            r.dropFile();
            EXPECT_EQ(s.files, 1) << read;
            EXPECT_EQ(s.lostSteps, 0) << read;
            std::ifstream in(sink.folder + "/kept.bin", std::ios::binary);
            EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes) << read;
            fs::remove(sink.folder + "/kept.bin");
        },
        {"kept.bin"}, sink.folder);
}

struct TornCase {
    std::string name;
    Packet stream;
};

// A packet cut short, then a keep-alive cut to the rest of its length, then the stream whole:
// a sender that gave up on two sends in a row.
std::vector<TornCase> tornForms() {
    const auto one = split(1, RPBDef::MSG_DIRECT_18, pattern(1000));
    const auto three = split(2, RPBDef::MSG_DIRECT_18, pattern(4000));
    const Packet alive = keepAlive();
    const auto tear = [&](const Packet& p, size_t at) { return joined({cut(p, at), cut(alive, 1440 - at)}); };
    // A peer that leaves its unused bytes as they were.
    Packet noisyAlive = alive;
    for (size_t i = 23; i < noisyAlive.size(); ++i)
        noisyAlive[i] = static_cast<uint8_t>(i * 11 + 1);
    std::vector<TornCase> out {
        {"a one-packet reply at 720", tear(one[0], 720)},
        {"a one-packet reply at 282", tear(one[0], 282)},
        {"a one-packet reply inside its head", tear(one[0], 10)},
        {"a one-packet reply one byte into its content", tear(one[0], 23)},
        {"a master at 720", joined({tear(three[0], 720), three[1], three[2]})},
        {"a middle slave at 720", joined({three[0], tear(three[1], 720), three[2]})},
        {"the last slave at 1000", joined({three[0], three[1], tear(three[2], 1000)})},
        {"a keep-alive cut to ten bytes, then the next slave", joined({cut(three[0], 720), cut(alive, 10), three[1], three[2]})},
        {"the tail of a keep-alive's head only", joined({tear(three[0], 1425), three[1], three[2]})},
        // A keep-alive whole after the tear, its unused bytes zeros or not: then the next packet.
        {"a master at 720, then a whole keep-alive", joined({cut(three[0], 720), alive, three[1], three[2]})},
        {"a master at 720, then a whole keep-alive with other unused bytes",
         joined({cut(three[0], 720), noisyAlive, three[1], three[2]})},
        {"a slave at 1000, then keep-alives with other unused bytes",
         joined({three[0], cut(three[1], 1000), noisyAlive, noisyAlive, three[2]})},
        {"a keep-alive with other unused bytes cut short, then the next slave",
         joined({cut(three[0], 720), cut(noisyAlive, 300), three[1], three[2]})},
        {"a keep-alive with other unused bytes cut past the packet's end, then the next slave",
         joined({cut(three[0], 720), cut(noisyAlive, 1000), three[1], three[2]})},
        // Content that holds a packet's head, or ends a full packet with the start code, holds
        // the bytes of a tear: refused, never taken for whole.
        {"content ending a full packet with the start code", joined(split(3, RPBDef::MSG_DIRECT_18, withCode(pattern(4000), 1413)))},
    };
    // A keep-alive with other unused bytes cut to the rest of the packet: at seven places of each
    // packet's used part, the keep-alive's whole head inside it.
    static const char* const kPacketNames[] = {"the master", "the first slave", "the last slave"};
    for (size_t k = 0; k < three.size(); ++k) {
        const size_t used = k == 0 ? 22 + 1417 : 21 + u32(three[k], 17);
        for (const size_t at : {size_t(30), size_t(200), size_t(500), size_t(720), size_t(1000), size_t(1160), size_t(1410)}) {
            if (at + 23 > used)
                continue;
            std::vector<Packet> packets = three;
            packets[k] = joined({cut(three[k], at), cut(noisyAlive, 1440 - at)});
            out.push_back({std::string(kPacketNames[k]) + " at " + std::to_string(at) +
                               ", a keep-alive with other unused bytes after it",
                           joined(packets)});
        }
    }
    // Cut four to two bytes short of its end: what is left of the keep-alive is its start code
    // or part of it.
    for (const size_t at : {size_t(1436), size_t(1437), size_t(1438)})
        out.push_back({"a master cut a few bytes short", joined({tear(three[0], at), three[1], three[2]})});
    return out;
}

TEST(StartCode, ATornReplyIsNeverHandedOn) {
    const auto after = split(9, RPBDef::MSG_REC_DATES, pattern(20));
    for (const TornCase& c : tornForms()) {
        Packet stream = c.stream;
        stream.insert(stream.end(), after[0].begin(), after[0].end());
        feedInReads(stream, [&](const Sink& s, const PacketReceiver& r, size_t read) {
            const auto replies = s.replies();
            // Nothing of the torn reply; the stream is in step again for the next one.
            EXPECT_EQ(replies, std::vector<std::vector<uint8_t>> {pattern(20)}) << c.name << ", reads of " << read;
            EXPECT_GT(s.lostSteps, 0) << c.name << ", reads of " << read;
            EXPECT_FALSE(r.busy()) << c.name << ", reads of " << read;
        });
    }
}

// A keep-alive's head in a last packet's content, other bytes after it, is decided at once: the
// reply is refused as torn and nothing waits for the packet after it; where its place is known as
// content, the reply is handed on whole with its last packet.
TEST(StartCode, AKeepAliveHeadInALastPacketIsDecidedAtOnce) {
    const Packet alive = keepAlive();
    Packet noisyAlive = alive;
    for (size_t i = 23; i < noisyAlive.size(); ++i)
        noisyAlive[i] = static_cast<uint8_t>(i * 11 + 1);
    auto content = pattern(1000);
    std::copy(alive.begin(), alive.begin() + 23, content.begin() + 600);
    const Packet whole = split(1, RPBDef::MSG_DIRECT_17, content)[0];
    const Packet torn = joined({cut(split(1, RPBDef::MSG_DIRECT_17, pattern(1000))[0], 622), cut(noisyAlive, 818)});
    for (const Packet* stream : {&whole, &torn})
        feedInReads(*stream, [&](const Sink& s, const PacketReceiver&, size_t read) {
            EXPECT_TRUE(s.messages.empty()) << read;
            EXPECT_GT(s.lostSteps, 0) << read;
            EXPECT_EQ(s.heads, (std::vector<std::pair<uint32_t, uint32_t>> {{600, 1000}})) << read;
        });
    feedInReads(
        whole,
        [&](const Sink& s, const PacketReceiver& r, size_t read) {
            ASSERT_EQ(s.messages.size(), 1u) << read;
            EXPECT_EQ(s.messages[0].second, content) << read;
            EXPECT_EQ(s.lostSteps, 0) << read;
            EXPECT_FALSE(r.busy()) << read;
        },
        {}, {}, {600});
}

struct BetweenCase {
    const char* name;
    std::vector<int> order;   // the reply's packets by index, -1 a whole keep-alive
    bool whole;               // the reply is handed on
};

// A whole keep-alive between two packets of a reply is the connection's: it is handed on as a
// keep-alive and the reply goes on, counting its own bytes only, and a keep-alive's head in the
// reply's content is shown with the bytes of the reply's next packet, never the keep-alive's. A
// second keep-alive before the reply's next packet, or one in place of its last packet with
// another reply after it, ends the reply; the stream is in step for the next.
TEST(KeepAliveBetween, APacketsWholeKeepAliveIsTheConnections) {
    const Packet alive = keepAlive();
    auto content = pattern(4000);
    // A head in the master's content, taken for content, so the reply can come whole.
    constexpr uint32_t kHeadAt = 1000;
    std::copy(alive.begin(), alive.begin() + 23, content.begin() + kHeadAt);
    const auto reply = split(4, RPBDef::MSG_DIRECT_18, content);
    ASSERT_EQ(reply.size(), 3u);
    const auto after = split(9, RPBDef::MSG_REC_DATES, pattern(20));
    const std::vector<BetweenCase> cases {
        {"after the master", {0, -1, 1, 2}, true},
        {"after a slave", {0, 1, -1, 2}, true},
        {"after every packet but the last", {0, -1, 1, -1, 2}, true},
        {"two in a row", {0, -1, -1, 1, 2}, false},
        {"in place of the last packet", {0, 1, -1}, false},
    };
    for (const BetweenCase& c : cases) {
        Packet stream;
        size_t keepAlives = 0;
        for (const int i : c.order) {
            const Packet& p = i < 0 ? alive : reply[static_cast<size_t>(i)];
            stream.insert(stream.end(), p.begin(), p.end());
            keepAlives += i < 0;
        }
        stream.insert(stream.end(), after[0].begin(), after[0].end());
        for (const size_t read : {stream.size(), size_t(700), size_t(1)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", reads of " << read);
            Sink s;
            s.contentAt = {kHeadAt};
            PacketReceiver r(s.handler());
            for (size_t at = 0; at < stream.size(); at += read)
                ASSERT_TRUE(r.feed(stream.data() + at, std::min(read, stream.size() - at)));
            std::vector<std::vector<uint8_t>> replies {pattern(20)};
            if (c.whole)
                replies.insert(replies.begin(), content);
            EXPECT_EQ(s.replies(), replies);
            EXPECT_EQ(s.lostSteps > 0, !c.whole);
            EXPECT_FALSE(r.busy());
            if (!c.whole)
                continue;
            EXPECT_EQ(s.messages.size(), keepAlives + 2) << "each keep-alive handed on";
            EXPECT_EQ(r.replyBytes(), content.size() + 20);
            // The head's packet, then the reply's next one.
            ASSERT_EQ(s.headBytes.size(), 1u);
            EXPECT_EQ(s.headBytes[0], std::vector<uint8_t>(content.begin() + kHeadAt,
                                                           content.begin() + RPBDef::kMasterContent + RPBDef::kSlaveContent));
        }
    }
}

TEST_F(Receiver, AFileCutShortIsDeletedAndNotCounted) {
    sink.allowed = {"cut.bin"};
    const auto packets = split(1, RPBDef::MSG_FILE, fileContent("cut.bin", pattern(5000)));
    const Packet stream = joined({packets[0], packets[1], cut(packets[2], 600), packets[3], keepAlive()});
    ASSERT_TRUE(receiver.feed(stream.data(), stream.size()));
    EXPECT_EQ(sink.files, 0);
    EXPECT_GT(sink.lostSteps, 0);
    EXPECT_FALSE(fs::exists(sink.folder + "/cut.bin"));
}

struct Closing {
    const char* name;
    std::vector<Packet> packets;
};

TEST_F(Receiver, DishonestSizesCloseTheConnection) {
    const Closing cases[] = {
        {"master count above 1417", {master(1, 10, 5000, 3, 1418)}},
        {"master count beyond the total", {master(1, 10, 10, 0, 11)}},
        {"command above 64 KiB", {master(1, 0, (64u << 10) + 1, slaveCount((64u << 10) + 1), 1417)}},
        {"GOP above 64 MiB", {master(1, 4, (64u << 20) + 1, slaveCount((64u << 20) + 1), 1417)}},
        {"slave count not fitting the total", {master(1, 10, 100, 5, 100)}},
        {"slave count above 1418", {master(1, 10, 5000, 3, 1417), slave(1, 0, 1417, 1419)}},
        {"slave beyond the total", {master(1, 10, 1500, 1, 1417), slave(1, 0, 1417, 84)}},
    };
    for (const Closing& c : cases) {
        Sink s;
        PacketReceiver r(s.handler());
        bool ok = true;
        for (const Packet& p : c.packets)
            ok = ok && r.feed(p.data(), p.size());
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(s.messages.empty()) << c.name;
    }
}

// What a master claims is not what is held: only the bytes that came, for any number of
// receivers; and an end that takes commands only refuses anything larger than a command.
TEST_F(Receiver, ClaimedTotalsCostOnlyTheBytesThatCame) {
    const uint32_t claimed = 64u << 20;
    std::vector<std::unique_ptr<PacketReceiver>> receivers;
    size_t held = 0;
    for (int i = 0; i < 40; ++i) {
        receivers.push_back(std::make_unique<PacketReceiver>(sink.handler()));
        const Packet p = master(1, RPBDef::MSG_GOP_V, claimed, slaveCount(claimed), 1417);
        ASSERT_TRUE(receivers.back()->feed(p.data(), p.size()));
        EXPECT_TRUE(receivers.back()->busy());
        held += receivers.back()->heldBytes();
    }
    EXPECT_LT(held, 40u * (256u << 10)) << held;
    // The whole message still comes through, and the receiver is idle again.
    PacketReceiver whole(sink.handler());
    for (const Packet& p : split(2, RPBDef::MSG_GOP_V, pattern(300000)))
        ASSERT_TRUE(whole.feed(p.data(), p.size()));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].second, pattern(300000));
    EXPECT_FALSE(whole.busy());
    EXPECT_EQ(whole.messages(), 1u);

    struct Case {
        uint8_t type;
        uint32_t total;
        bool accepted;
    };
    for (const Case& c : {Case {RPBDef::MSG_COMMAND, 64u << 10, true}, Case {RPBDef::MSG_COMMAND, (64u << 10) + 1, false},
                          Case {RPBDef::MSG_GOP_V, (64u << 10) + 1, false}, Case {RPBDef::MSG_FILE, (64u << 10) + 1, false}}) {
        PacketReceiver commandsOnly(sink.handler(), PacketReceiver::kCommandCap);
        const Packet p = master(1, c.type, c.total, slaveCount(c.total), 1417);
        EXPECT_EQ(commandsOnly.feed(p.data(), p.size()), c.accepted) << int(c.type) << " " << c.total;
    }
}

TEST_F(Receiver, FilesOnlyWhereAskedAndPartialsDeleted) {
    sink.allowed = {"asked.txt", "partial.bin"};
    for (const Packet& p : split(1, RPBDef::MSG_FILE, fileContent("asked.txt", pattern(3000))))
        ASSERT_TRUE(feed(p));
    EXPECT_EQ(sink.files, 1);
    std::ifstream in(sink.folder + "/asked.txt", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), pattern(3000));

    for (const std::string name : {"other.txt", "../asked.txt", "/etc/passwd"})
        for (const Packet& p : split(2, RPBDef::MSG_FILE, fileContent(name, pattern(20))))
            ASSERT_TRUE(feed(p));
    EXPECT_EQ(sink.files, 4);   // answered, nothing written
    EXPECT_FALSE(fs::exists(sink.folder + "/other.txt"));

    // A name length beyond the packet's content is refused.
    auto bad = fileContent("asked.txt", {});
    bad[0] = 200;
    ASSERT_TRUE(feed(master(3, RPBDef::MSG_FILE, static_cast<uint32_t>(bad.size()), 0,
                            static_cast<uint32_t>(bad.size()), bad)));
    EXPECT_EQ(sink.files, 5);

    // A new master while a file is incomplete: the partial file goes.
    const auto partial = split(4, RPBDef::MSG_FILE, fileContent("partial.bin", pattern(4000)));
    ASSERT_TRUE(feed(partial[0]));
    EXPECT_TRUE(fs::exists(sink.folder + "/partial.bin"));
    ASSERT_TRUE(feed(split(5, RPBDef::MSG_REC_DATES, pattern(4))[0]));
    EXPECT_FALSE(fs::exists(sink.folder + "/partial.bin"));

    // An empty file creates nothing and still counts.
    sink.allowed.insert("empty.bin");
    ASSERT_TRUE(feed(split(6, RPBDef::MSG_FILE, fileContent("empty.bin", {}))[0]));
    EXPECT_EQ(sink.files, 6);
    EXPECT_FALSE(fs::exists(sink.folder + "/empty.bin"));

    // A file that cannot be made where it was accepted is told as such, not as an empty one.
    sink.allowed.insert("unwritable.bin");
    for (const Packet& p : split(7, RPBDef::MSG_FILE, fileContent("unwritable.bin", pattern(2000))))
        ASSERT_TRUE(feed(p));
    EXPECT_EQ(sink.files, 7);
    using End = PacketReceiver::FileEnd;
    EXPECT_EQ(sink.ends, (std::vector<End> {End::Written, End::Refused, End::Refused, End::Refused, End::Refused,
                                            End::Empty, End::Unwritable}));
}

TEST(ReceiverFuzz, RandomAndTruncatedStreams) {
    std::mt19937 random(20140730);
    std::vector<uint8_t> valid;
    for (const auto& [type, length] : {std::pair{10, 5000}, {0, 1}, {4, 3000}, {11, 0}, {6, 1418}})
        for (const Packet& p : split(1, static_cast<uint8_t>(type), pattern(static_cast<size_t>(length))))
            valid.insert(valid.end(), p.begin(), p.end());
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> stream = valid;
        switch (round % 3) {
        case 0:   // flipped bytes
            for (int i = 0; i < 40; ++i)
                stream[random() % stream.size()] = static_cast<uint8_t>(random());
            break;
        case 1:   // cut short at a random point
            stream.resize(random() % stream.size());
            break;
        default:   // noise with start codes in it
            stream.assign(5000 + random() % 5000, 0);
            for (auto& b : stream)
                b = static_cast<uint8_t>(random());
            for (int i = 0; i < 20; ++i)
                std::memcpy(&stream[random() % (stream.size() - 4)], "$St#", 4);
        }
        Sink s;
        PacketReceiver r(s.handler());
        for (size_t at = 0; at < stream.size();) {
            const size_t n = std::min<size_t>(stream.size() - at, 1 + random() % 2000);
            if (!r.feed(stream.data() + at, n))
                break;
            at += n;
        }
        for (const auto& m : s.messages)
            EXPECT_LE(m.second.size(), PacketReceiver::kDataCap);
    }
    // Untouched, the stream gives its five messages.
    Sink s;
    PacketReceiver r(s.handler());
    ASSERT_TRUE(r.feed(valid.data(), valid.size()));
    EXPECT_EQ(s.messages.size(), 5u);
}

} // namespace
} // namespace dud::test
