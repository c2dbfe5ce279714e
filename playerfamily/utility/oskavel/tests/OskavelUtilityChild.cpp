// A helper process for the cross-process tests of the utility classes. Roles:
//   memshare <size> <name>   m_S_CreateSM(size, name); prints "size N" and the first 5 usable
//                            bytes, writes "child" at offset 0, prints "done", waits for a line
//                            and exits.

#include <oskavel/CMemShare.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "memshare") == 0) {
        MyLib::CMemShare share;
        if (share.m_S_CreateSM(MyLib::DWORD(std::atoi(argv[2])), argv[3]) != 0) {
            std::cout << "failed" << std::endl;
            return 1;
        }
        std::cout << "size " << share.m_F_n_Get_SM_Size() << std::endl;
        std::cout << std::string(reinterpret_cast<const char*>(share.m_F_b_Get_SM_Pointer()), 5) << std::endl;
        share.m_F_n_WriteSM("child", 5, 0);
        std::cout << "done" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    std::cerr << "unknown role\n";
    return 2;
}
