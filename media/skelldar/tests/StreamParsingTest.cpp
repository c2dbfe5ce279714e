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
    using Piece = std::vector<uint8_t>;
    using Gatherer = UnitGatherer<Piece>;
    Gatherer g(1000);
    std::vector<Piece> out;
    auto keep = [&](std::vector<Piece>& unit) {
        Piece whole;
        for (const Piece& p : unit)
            whole.insert(whole.end(), p.begin(), p.end());
        out.push_back(std::move(whole));
    };
    const std::vector<uint8_t> slice(300, 0x41);
    EXPECT_EQ(g.take(10, false, Piece(slice), keep), Gatherer::Took::Gathered);
    EXPECT_EQ(g.take(10, false, Piece(slice), keep), Gatherer::Took::Gathered);
    EXPECT_TRUE(out.empty()) << "a unit is handed over only when the next one begins";
    EXPECT_EQ(g.take(20, false, Piece(slice), keep), Gatherer::Took::Gathered);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 600u);
    EXPECT_EQ(g.take(20, true, Piece(slice), keep), Gatherer::Took::Gathered)
        << "a delimiter begins a unit under the same time stamp";
    ASSERT_EQ(out.size(), 2u);

    // A unit that never ends: one time stamp, packet after packet.
    std::vector<uint8_t> big(400, 0x42);
    out.clear();
    EXPECT_EQ(g.take(30, false, Piece(big), keep), Gatherer::Took::Gathered);
    EXPECT_EQ(g.take(30, false, Piece(big), keep), Gatherer::Took::Gathered);
    EXPECT_EQ(g.take(30, false, Piece(big), keep), Gatherer::Took::Overflowed);
    EXPECT_EQ(g.capacity(), 0u) << "the dropped unit's memory is given back";
    EXPECT_EQ(g.size(), 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(g.take(30, false, Piece(big), keep), Gatherer::Took::Dropped);
    EXPECT_EQ(g.capacity(), 0u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 300u) << "only the unit before it was handed over";

    // A unit known to be complete is handed over at once.
    EXPECT_EQ(g.take(35, false, Piece(slice), keep), Gatherer::Took::Gathered);
    g.flush(keep);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].size(), 300u);
    EXPECT_EQ(g.pieces(), 0u);
    out.pop_back();

    // The next time stamp starts afresh.
    EXPECT_EQ(g.take(40, false, Piece(slice), keep), Gatherer::Took::Gathered);
    EXPECT_EQ(g.take(50, false, Piece(slice), keep), Gatherer::Took::Gathered);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].size(), 300u);
    g.reset();
    EXPECT_EQ(g.capacity(), 0u);
    EXPECT_EQ(g.size(), 0u);
}

TEST(StreamParsing, OneScanHandsOverLeadingBytesAndTheFirstTypeAlone) {
    // A fragment carried on from the previous packet, then two units.
    const uint8_t packet[] = {0x11, 0x22, 0x01, 0x00, 0x00, 0x00, 0x01, 0x65, 0xAA, 0x01,
                              0x00, 0x00, 0x01, 0x41, 0xBB};
    std::vector<std::pair<size_t, int>> seen;   // (size, type); type -1 for the lead
    forEachNal(
        packet, sizeof packet, [&](const uint8_t* d, size_t n) {
            EXPECT_EQ(d, packet);
            seen.emplace_back(n, -1);
        },
        [&](const NalUnit& u) { seen.emplace_back(u.size, u.type); });
    const std::vector<std::pair<size_t, int>> want = {{3, -1}, {3, 5}, {2, 1}};
    EXPECT_EQ(seen, want) << "the 4-byte start code's zero is not part of the lead";
    EXPECT_EQ(findStartCode(packet, sizeof packet, 0), 4u);
    EXPECT_EQ(findStartCode(packet, sizeof packet, 5), 10u);
    EXPECT_EQ(findStartCode(packet, 2, 0), 2u) << "none: the size";

    struct Case {
        std::vector<uint8_t> bytes;
        int type;
    };
    const Case cases[] = {{{0, 0, 1, 0x67, 1}, 7},    {{0, 0, 0, 1, 0x09, 0xF0}, 9},
                          {{0, 0, 0, 1}, -1},         {{0x41, 0, 0, 1, 0x65}, -1},
                          {{0, 1, 0x65, 0, 0}, -1},   {{}, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(leadingNalType(c.bytes.data(), c.bytes.size()), c.type) << c.bytes.size();
}

namespace {

// Feeds a guess the packets of a picture the way libavformat hands them over: a slice in
// fragments of `full` bytes (the first 5 bytes longer) and a shorter last one. Returns the
// index of the packet after which the picture was judged complete, -1 for none.
int feedPicture(CompletionGuess& guess, int slices, size_t full, bool lastShort = true) {
    int judged = -1, index = 0;
    for (int s = 0; s < slices; ++s) {
        const size_t sizes[] = {full + 5, full, lastShort ? full / 3 : full};
        for (size_t k = 0; k < 3; ++k) {
            guess.beforePacket(s == 0 && k == 0);
            if (guess.afterPacket(k == 0, k == 0 ? 1 : 0, sizes[k]) && judged < 0)
                judged = index;
            ++index;
        }
    }
    return judged;
}

} // namespace

TEST(CompletionGuess, ActsOnlyAfterARunOfRightGuessesAndStopsAtTheFirstWrongOne) {
    CompletionGuess guess;
    for (int picture = 0; picture < CompletionGuess::vs_nTrustAfter + 2; ++picture)
        EXPECT_EQ(feedPicture(guess, 2, 1200), -1) << "not trusted yet at picture " << picture;
    EXPECT_EQ(feedPicture(guess, 2, 1200), 5) << "the last fragment of the second slice ends the picture";
    EXPECT_TRUE(guess.trusted());
    EXPECT_EQ(feedPicture(guess, 2, 1200, false), -1) << "a full-sized last fragment is not taken for an end";

    // A picture with a third slice: the guess after the second was wrong.
    EXPECT_EQ(feedPicture(guess, 3, 1200), 5);
    EXPECT_TRUE(guess.off());
    for (int picture = 0; picture < CompletionGuess::vs_nTrustAfter + 2; ++picture)
        EXPECT_EQ(feedPicture(guess, 3, 1200), -1) << "guessing stays off for the session";
}

TEST(CompletionGuess, PicturesThatDisagreeOnTheirSlicesAreNeverGuessed) {
    CompletionGuess guess;
    for (int picture = 0; picture < 40; ++picture)
        EXPECT_EQ(feedPicture(guess, 1 + picture % 2, 1200), -1);
    EXPECT_FALSE(guess.trusted());
}

TEST(CompletionGuess, UnfragmentedPicturesTeachNothingUntilAFragmentIsSeen) {
    CompletionGuess guess;
    // Small pictures, one packet each: whole units, or first fragments? No guess either way.
    for (int picture = 0; picture < 3 * CompletionGuess::vs_nTrustAfter; ++picture) {
        guess.beforePacket(true);
        EXPECT_FALSE(guess.afterPacket(true, 1, 300));
    }
    EXPECT_FALSE(guess.trusted());
    // Then a large key frame in fragments: not taken for complete after its first packet.
    EXPECT_EQ(feedPicture(guess, 1, 1200), -1);
    EXPECT_FALSE(guess.off());
    // With the fragment size known, small pictures in one packet are complete.
    for (int picture = 0; picture < CompletionGuess::vs_nTrustAfter + 1; ++picture) {
        guess.beforePacket(true);
        guess.afterPacket(true, 1, 300);
    }
    guess.beforePacket(true);
    EXPECT_TRUE(guess.afterPacket(true, 1, 300));
    EXPECT_EQ(feedPicture(guess, 1, 1200), 2) << "and a fragmented one after its last fragment";
    EXPECT_FALSE(guess.off());
}
