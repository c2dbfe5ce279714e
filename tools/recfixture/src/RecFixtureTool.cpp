// Makes a small recording tree by hand: RecFixtureTool <root> [channels] [seconds] [h264|mpeg4|mjpeg]
// Every channel records continuously from now on, with sound on channel 0.

#include <recfixture/RecFixture.h>

#include <oskavel/MyFunc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

// Exits with 2 for unusable arguments, 1 when the fixture throws and 0 once everything is written.
// All the plans are given the same start, so the channels and the sound line up in time.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <root> [channels] [seconds] [h264|mpeg4|mjpeg]\n", argv[0]);
        return 2;
    }
    // Text that is not a number becomes 0 here, which the range check below turns away.
    const int channels = argc > 2 ? std::atoi(argv[2]) : 4;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
    // Stays H264 for a missing or unknown codec name; only the other two names are compared.
    dud::test::VideoCodec codec = dud::test::VideoCodec::H264;
    if (argc > 4 && std::strcmp(argv[4], "mpeg4") == 0)
        codec = dud::test::VideoCodec::Mpeg4;
    else if (argc > 4 && std::strcmp(argv[4], "mjpeg") == 0)
        codec = dud::test::VideoCodec::Mjpeg;
    if (channels < 1 || channels > 64 || seconds < 1) {
        std::fprintf(stderr, "channels 1-64 and seconds above 0, please\n");
        return 2;
    }
    try {
        dud::test::RecFixture fixture({argv[1]});
        // Cut down to a whole second: 1234567 ms becomes 1234000.
        const uint64_t start = MyLib::g_F_n_GetCurTm() / 1000 * 1000;
        for (int ch = 0; ch < channels; ++ch) {
            dud::test::VideoPlan plan;
            plan.channel = ch;
            plan.codec = codec;
            plan.startMs = start;
            plan.seconds = seconds;
            plan.camName = "Camera " + std::to_string(ch + 1);
            fixture.writeVideo(plan);
        }
        // The plan's channel is left at its default.
        dud::test::AudioPlan audio;
        audio.startMs = start;
        audio.seconds = seconds;
        fixture.writeAudio(audio);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "RecFixtureTool: %s\n", e.what());
        return 1;
    }
    std::printf("recorded %d channel(s) of %d s under %s\n", channels, seconds, argv[1]);
    return 0;
}
