// The other process of the cross-process tests: opens the records through its own environment.
//   pb-channel <slot> <create 0|1>   prints the slot's Channel, or "null"
//   set-pb-channel <slot> <value>   writes Channel and prints "set"
//   open-vp <slot>                  opens the play picture (never creating it), prints "open"
//   private-hold <slot>             opens a process-private environment and the slot's play
//                                   records in it, prints "held <scope>" and waits to be killed
//   ring-write <camera> <count> <size> <keyEvery> <firstTime>
//                                   inserts frames (byte i of frame n = n + i, time firstTime + n,
//                                   a key frame every keyEvery), prints "wrote"
//   ring-read <camera> <count>      reads up to count frames from the newest key frame, one line
//                                   each: "<result> <time> <length> <key> <first byte>"
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareFrameQueue.h>

#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    MyLib::CEnvObj env;
    if (!env.m_F_n_Init())
        return 3;
    const int slot = std::atoi(argv[2]);
    if (std::strcmp(argv[1], "pb-channel") == 0 && argc == 4) {
        const MyLib::PB_INFO_S* pb = env.m_F_p_GetPBShmCamInfo(slot, std::atoi(argv[3]) != 0);
        if (pb)
            std::printf("%d\n", pb->Channel);
        else
            std::printf("null\n");
    } else if (std::strcmp(argv[1], "set-pb-channel") == 0 && argc == 4) {
        MyLib::PB_INFO_S* pb = env.m_F_p_GetPBShmCamInfo(slot, true);
        if (!pb)
            return 4;
        pb->Channel = std::atoi(argv[3]);
        std::printf("set\n");
    } else if (std::strcmp(argv[1], "open-vp") == 0) {
        std::printf(env.m_F_p_GetPBVideoDec(slot, false) ? "open\n" : "null\n");
    } else if (std::strcmp(argv[1], "private-hold") == 0) {
        MyLib::CEnvObj own;
        if (!own.m_F_n_Init(true) || !own.m_F_p_GetPBShmCamInfo(slot, true) || !own.m_F_p_GetPBVideoDec(slot, true) ||
            !own.m_F_p_GetPBShmCamText(slot, true) || !own.m_F_p_GetShmAudioDec(true))
            return 4;
        own.m_F_p_GetShmSystem()->PlayCount = slot;
        std::printf("held P%d_\n", static_cast<int>(::getpid()));
        std::fflush(stdout);
        for (;;)
            ::pause();
    } else if (std::strcmp(argv[1], "ring-write") == 0 && argc == 7) {
        CShareFrameQueue queue(&env);
        if (!queue.m_F_n_Init(slot, true))
            return 4;
        const int count = std::atoi(argv[3]);
        const int keyEvery = std::atoi(argv[5]);
        const unsigned long long firstTime = std::strtoull(argv[6], nullptr, 10);
        std::vector<unsigned char> frame(std::strtoul(argv[4], nullptr, 10));
        for (int n = 0; n < count; ++n) {
            for (size_t i = 0; i < frame.size(); ++i)
                frame[i] = static_cast<unsigned char>(n + i);
            queue.m_F_n_InsertFrame(frame.data(), frame.size(), firstTime + n, n % keyEvery == 0, 0);
        }
        std::printf("wrote\n");
    } else if (std::strcmp(argv[1], "ring-read") == 0 && argc == 4) {
        CShareFrameQueue queue(&env);
        if (!queue.m_F_n_Init(slot, false))
            return 4;
        for (int n = 0; n < std::atoi(argv[3]); ++n) {
            const unsigned char* data = nullptr;
            unsigned long length = 0;
            uint64_t time = 0;
            bool key = false;
            const int r = queue.m_F_n_GetNextFrame(&data, &length, &time, &key);
            std::printf("%d %llu %lu %d %d\n", r, static_cast<unsigned long long>(time), length, key ? 1 : 0,
                        r == 1 && length ? data[0] : -1);
        }
    } else {
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
