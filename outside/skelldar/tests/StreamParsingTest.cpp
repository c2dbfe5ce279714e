#include "StreamParsing.h"

#include <gtest/gtest.h>

#include <random>

using namespace dud::skelldar::internal;

TEST(StreamParsing, SplitsAnnexBUnitsWithEitherStartCode) {
    const uint8_t au[] = {0, 0, 0, 1, 0x09, 0xF0,                 // AUD
                          0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1E,     // SPS
                          0, 0, 1, 0x68, 0xCE, 0x3C, 0x80,        // PPS, 3-byte start code
                          0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x03};  // IDR slice
    const auto units = splitAnnexB(au, sizeof au);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].type, 9);
    EXPECT_EQ(units[1].type, 7);
    EXPECT_EQ(units[1].size, 4u);
    EXPECT_EQ(units[2].type, 8);
    EXPECT_EQ(units[2].size, 4u);
    EXPECT_EQ(units[3].type, 5);
    EXPECT_EQ(units[3].size, 5u);
    EXPECT_EQ(units[3].data[4], 0x03);
}

TEST(StreamParsing, SplitterSurvivesGarbage) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes(rng() % 64);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng() % 3);  // many start-code look-alikes
        for (const NalUnit& u : splitAnnexB(bytes.data(), bytes.size())) {
            ASSERT_GE(u.data, bytes.data());
            ASSERT_LE(u.data + u.size, bytes.data() + bytes.size());
            ASSERT_GT(u.size, 0u);
        }
        isMpeg4KeyFrame(bytes.data(), bytes.size());
        hasMpeg4Config(bytes.data(), bytes.size());
    }
    EXPECT_TRUE(splitAnnexB(nullptr, 0).empty());
}

TEST(StreamParsing, Mpeg4PictureTypes) {
    const uint8_t iVop[] = {0, 0, 1, 0xB6, 0x10, 0x00};
    const uint8_t pVop[] = {0, 0, 1, 0xB6, 0x50, 0x00};
    const uint8_t config[] = {0, 0, 1, 0xB0, 1, 0, 0, 1, 0x20, 0x08, 0, 0, 1, 0xB6, 0x10, 0};
    EXPECT_TRUE(isMpeg4KeyFrame(iVop, sizeof iVop));
    EXPECT_FALSE(isMpeg4KeyFrame(pVop, sizeof pVop));
    EXPECT_FALSE(hasMpeg4Config(iVop, sizeof iVop));
    EXPECT_TRUE(hasMpeg4Config(config, sizeof config));
    EXPECT_TRUE(isMpeg4KeyFrame(config, sizeof config));
}

TEST(StreamParsing, CredentialsNeverShowInDiagnostics) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"rtsp://admin:s3cret@127.0.0.1:554/stream/CH0", "rtsp://***@127.0.0.1:554/stream/CH0"},
        {"rtsp://a%40b:p%3Aw@host/x", "rtsp://***@host/x"},
        {"rtsp://us:pa@ss@host:1/x", "rtsp://***@host:1/x"},
        {"[rtsp @ 0x1] Could not open 'rtsp://u:p@h:5/s': 401", "[rtsp @ 0x1] Could not open 'rtsp://***@h:5/s': 401"},
        {"no url here", "no url here"},
        {"rtsp://host:554/x", "rtsp://host:554/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(redactCredentials(c.in), c.out) << c.in;
}

TEST(StreamParsing, TunnelPortReplacesThePort) {
    struct Case { const char* in; int port; const char* out; };
    const Case cases[] = {
        {"rtsp://u:p@10.0.0.1:554/stream/CH0", 80, "rtsp://u:p@10.0.0.1:80/stream/CH0"},
        {"rtsp://u:p@host/stream/SCH3", 8080, "rtsp://u:p@host:8080/stream/SCH3"},
        {"rtsp://u:p%3A1@host:554/x", 81, "rtsp://u:p%3A1@host:81/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replacePort(c.in, c.port), c.out) << c.in;
}

TEST(UnitGatherer, HandsOverWholeUnitsAndDropsOneThatPassesTheCap) {
    UnitGatherer g(1000);
    std::vector<std::vector<uint8_t>> out;
    auto keep = [&](const uint8_t* d, size_t n) { out.emplace_back(d, d + n); };
    const std::vector<uint8_t> slice(300, 0x41);
    EXPECT_EQ(g.take(10, false, slice.data(), slice.size(), keep), UnitGatherer::Took::Gathered);
    EXPECT_EQ(g.take(10, false, slice.data(), slice.size(), keep), UnitGatherer::Took::Gathered);
    EXPECT_TRUE(out.empty()) << "a unit is handed over only when the next one begins";
    EXPECT_EQ(g.take(20, false, slice.data(), slice.size(), keep), UnitGatherer::Took::Gathered);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 600u);
    EXPECT_EQ(g.take(20, true, slice.data(), slice.size(), keep), UnitGatherer::Took::Gathered)
        << "a delimiter begins a unit under the same time stamp";
    ASSERT_EQ(out.size(), 2u);

    // A unit that never ends: one time stamp, packet after packet.
    std::vector<uint8_t> big(400, 0x42);
    out.clear();
    EXPECT_EQ(g.take(30, false, big.data(), big.size(), keep), UnitGatherer::Took::Gathered);
    EXPECT_EQ(g.take(30, false, big.data(), big.size(), keep), UnitGatherer::Took::Gathered);
    EXPECT_EQ(g.take(30, false, big.data(), big.size(), keep), UnitGatherer::Took::Overflowed);
    EXPECT_EQ(g.capacity(), 0u) << "the dropped unit's memory is given back";
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(g.take(30, false, big.data(), big.size(), keep), UnitGatherer::Took::Dropped);
    EXPECT_EQ(g.capacity(), 0u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 300u) << "only the unit before it was handed over";

    // The next time stamp starts afresh.
    EXPECT_EQ(g.take(40, false, slice.data(), slice.size(), keep), UnitGatherer::Took::Gathered);
    EXPECT_EQ(g.take(50, false, slice.data(), slice.size(), keep), UnitGatherer::Took::Gathered);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].size(), 300u);
    g.reset();
    EXPECT_EQ(g.capacity(), 0u);
    EXPECT_EQ(g.size(), 0u);
}
