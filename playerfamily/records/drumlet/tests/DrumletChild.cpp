// The other process of the recording tests: holds a file open for writing as a recorder would.
//   hold <path>   opens the existing file for writing, prints "held", waits for a line on stdin
#include <drumlet/CMyFile.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "hold") != 0)
        return 2;
    MyLib::CMyFile file;
    if (!file.m_F_b_Open(argv[2], MyLib::CMyFile::kExisting, false))
        return 3;
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}
