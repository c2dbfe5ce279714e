// The other process of the cross-process tests: opens the records through its own environment.
//   pb-channel <slot> <create 0|1>   prints the slot's Channel, or "null"
//   set-pb-channel <slot> <value>   writes Channel and prints "set"
//   open-vp <slot>                  opens the play picture (never creating it), prints "open"
#include <sarnoth/CEnvObj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    } else {
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
