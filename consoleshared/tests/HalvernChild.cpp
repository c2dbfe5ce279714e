// A child program for the cross-process tests of the shared channels. Roles:
//   groups <rec> <cam> <stream> <groups> <frames>  create the video and audio rings, then per
//                      group write SPS, PPS, a key frame and frames-1 other frames plus one audio
//                      frame per picture; print "group <n>" and wait for a line before the next
//                      group; print "done" at the end and wait for "exit"
//   stream <groups> <frames>  like groups on channel (1, 6, 1), without waiting: a frame every
//                      200 microseconds; print "done" at the end and wait for "exit"
//   raw                write one of every channel and record with known values, print "ready",
//                      wait for "exit"

#include "ChannelPattern.h"

#include <consoleshared/CShareMemCH_Info.h>
#include <consoleshared/CShareMemNVR_Info.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncAudio.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>
#include <consoleshared/CShmWDT_DUD.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// std::endl flushes each line. Output to a pipe is otherwise held back in a buffer, and a parent
// waiting for the line would wait forever.
void say(const std::string& line) { std::cout << line << std::endl; }

// An empty want accepts the next line whatever it says; otherwise lines that differ are read and
// dropped. Returns false once the input is closed, so the child does not hang when its parent is
// gone.
bool waitLine(const std::string& want) {
    std::string line;
    while (std::getline(std::cin, line))
        if (want.empty() || line == want)
            return true;
    return false;
}

// Reads argv[2] to argv[6], so main must have checked argc > 6 first. Returns 1 after a refused
// frame, and 0 both after a full run and when the input closes between groups.
int runGroups(char** argv) {
    const int rec = std::stoi(argv[2]), cam = std::stoi(argv[3]), stream = std::stoi(argv[4]);
    const int groups = std::stoi(argv[5]), frames = std::stoi(argv[6]);
    CShmEncVideo_DUD video(rec, cam, stream, true);
    CShmEncAudio_DUD audio(rec, cam, 0, true);
    if (!video.m_F_p_GetData() || !audio.m_F_p_GetData()) {
        say("failed");
        return 1;
    }
    video.m_S_ResetBuf();
    audio.m_S_ResetBuf();
    video.m_S_SetCodecName("H264");
    audio.m_S_SetCodecName("PCMU");
    const uint8_t sps[] = {0x67, 0x42, 0x00, 0x1e}, pps[] = {0x68, 0xce, 0x3c, 0x80};
    // Counts across groups, so each audio frame gets its own payload. With 5 frames per group,
    // group 2 starts at audio frame 10.
    int audioCount = 0;
    for (int g = 0; g < groups; ++g) {
        // Both parameter sets carry time 0 and come before the key frame that needs them. The
        // first refused write clears ok, which also ends the frame loop below.
        bool ok = video.m_F_n_AddFrame(0, sps, sizeof(sps), CShmEncVideo::emVal_Frame_SPS) &&
                  video.m_F_n_AddFrame(0, pps, sizeof(pps), CShmEncVideo::emVal_Frame_PPS);
        for (int f = 0; f < frames && ok; ++f) {
            const auto bytes = framePayload(g, f, frameLength(g, f));
            ok = video.m_F_n_AddFrame(frameTime(g, f), bytes.data(), static_cast<int>(bytes.size()),
                                      f == 0 ? CShmEncVideo::emVal_Frame_I : CShmEncVideo::emVal_Frame_P);
            // The audio frame takes the time of the picture just written, which lets a reader pair
            // the two rings.
            const auto sound = framePayload(audioCount, 0, kAudioFrame);
            ok = ok && audio.m_F_n_Add(frameTime(g, f), sound.data(), kAudioFrame);
            ++audioCount;
        }
        if (!ok) {
            say("failed");
            return 1;
        }
        // Announced only after the whole group is in the rings. The pause that follows lets the
        // reader look at them before more frames are added.
        say("group " + std::to_string(g));
        if (!waitLine(""))
            return 0;
    }
    say("done");
    waitLine("exit");
    return 0;
}

// Unlike runGroups this writes video only, with no SPS or PPS, and does not stop between groups.
// Each group still starts with a key frame.
int runStream(char** argv) {
    const int groups = std::stoi(argv[2]), frames = std::stoi(argv[3]);
    CShmEncVideo_DUD video(1, 6, 1, true);
    if (!video.m_F_p_GetData()) {
        say("failed");
        return 1;
    }
    video.m_S_ResetBuf();
    video.m_S_SetCodecName("MP4V-ES");
    // The ring is created and reset before this line, so a reader can attach to it and then send
    // "go" without losing the first frame.
    say("ready");
    waitLine("go");
    for (int g = 0; g < groups; ++g)
        for (int f = 0; f < frames; ++f) {
            const auto bytes = framePayload(g, f, frameLength(g, f));
            if (!video.m_F_n_AddFrame(frameTime(g, f), bytes.data(), static_cast<int>(bytes.size()),
                                      f == 0 ? CShmEncVideo::emVal_Frame_I : CShmEncVideo::emVal_Frame_P)) {
                say("failed");
                return 1;
            }
            // Sleeps at least 200 microseconds per frame, so the rate stays below 5000 frames a
            // second.
            usleep(200);
        }
    say("done");
    waitLine("exit");
    return 0;
}

// All channel objects are locals, so they stay open until the parent sends "exit" and can be read
// up to then. The nvr and ch records are only created; no values are written to them here.
int runRaw() {
    CShmEncVideo_DUD video(2, 5, 1, true);
    CShmEncAudio_DUD audio(2, 5, 0, true);
    CShmDecVideo_DUD picture(2, 5, 1, true);
    CShareMemSystem sys;
    CShmWDT_DUD wdt;
    CShmRunTick tick;
    CShareMemNVR_Info nvr;
    CShareMemCH_Info ch;
    if (!video.m_F_p_GetData() || !audio.m_F_p_GetData() || !picture.m_F_p_GetWriteData() ||
        !sys.m_F_n_Init(true) || !wdt.m_F_n_Init(true) || !tick.m_F_n_Init(true) ||
        !nvr.m_F_n_Init(3, true) || !ch.m_F_n_Init(17, true)) {
        say("failed");
        return 1;
    }
    video.m_S_ResetBuf();
    video.m_S_SetCodecName("H264");
    video.m_S_SetSdp("a=fmtp:96 profile-level-id=42e01f;sprop-parameter-sets=Z0I=,aM4=\r\n");
    // The arrays have different lengths and contents, so a reader that mixes up two frames gets a
    // visible mismatch.
    const uint8_t sps[] = {1, 2, 3}, pps[] = {4, 5}, key[] = {9, 9, 9, 9, 9}, p[] = {7};
    video.m_F_n_AddFrame(0, sps, 3, 0);
    video.m_F_n_AddFrame(0, pps, 2, 1);
    video.m_F_n_AddFrame(500, key, 5, 2);
    video.m_F_n_AddFrame(540, p, 1, 3);
    video.m_S_SetConnectStat(2);

    audio.m_S_ResetBuf();
    audio.m_S_SetCodecName("G726-32");
    const uint8_t a1[] = {0xA1, 0xA2}, a2[] = {0xB1};
    audio.m_F_n_Add(700, a1, 2);
    audio.m_F_n_Add(720, a2, 1);

    // 192 bytes is 16 * 8 * 3 / 2, a picture of 12 bits per pixel. The memset below fills exactly
    // that many, so the size and the pixel data have to change together.
    CShmDecVideo::st_VideoDecInfo* pic = picture.m_F_p_GetWriteData();
    pic->stBmpInfo.biWidth = 16;
    pic->stBmpInfo.biHeight = 8;
    pic->stBmpInfo.biSizeImage = 192;
    std::memset(picture.m_F_p_GetPixels(), 0x42, 192);
    // Published after the header and pixels are in place, so a reader that goes by the time finds
    // a complete picture. The value 500 is also the time of the key frame above.
    picture.m_S_PublishFrameTime(500);

    nsDUD::stDef_SYS_INFO* s = sys.m_F_p_GetData();
    // All eight bytes differ, so a value cut to 32 bits or read in another byte order would not
    // compare equal.
    s->hWndConsole = 0x1122334455667788ull;
    s->nPidStreaming = 4242;
    s->byAudioSource = 1;
    s->szAccount.set(u"admin");
    s->szRights.set(u"101010101", false);
    s->byTimeZoneConsole[0] = 0xE0;
    s->nPlayerFocus = 15;
    s->byMonitorCount = 2;
    // Left, top, right and bottom rather than a size: the second monitor starts at x = 1920 and is
    // 3840 - 1920 = 1920 wide.
    s->stMonitor[1].set({1920, 0, 3840, 1080});
    s->szProgramFolder.set(u"/opt/dud/");

    wdt.m_F_b_SetSlot(1, u"/opt/dud/Gallimont", 10000);
    wdt.m_F_b_StampHeartbeat(1, 0xCAFE);
    tick.m_F_b_StampDemand(1, 2, 1, 0xBEEF);
    say("ready");
    waitLine("exit");
    return 0;
}

} // namespace

// The argc checks cover the highest argv index that each role reads: "groups" needs five values
// after its name, "stream" two. A known role with too few values ends up at the error below and
// returns 2.
int main(int argc, char** argv) {
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "groups" && argc > 6)
        return runGroups(argv);
    if (role == "stream" && argc > 3)
        return runStream(argv);
    if (role == "raw")
        return runRaw();
    std::fprintf(stderr, "unknown role '%s'\n", role.c_str());
    return 2;
}
