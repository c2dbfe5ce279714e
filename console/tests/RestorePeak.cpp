// Stages one configuration restore in a fresh process and prints how far the resident size rose
// above what it was just before (kB, from the kernel's high-water mark, reset first), then the
// restore's error on the next line. A fresh heap: nothing freed earlier hides the growth.
//   RestorePeak <7-Zip program> <archive> <configuration folder>
#include "backup/ConfigRestore.h"
#include "backup/SevenZip.h"

#include <QCoreApplication>

#include <fstream>
#include <iostream>
#include <string>

using namespace dud::console::internal;

namespace {

long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::cerr << "usage: RestorePeak <7-Zip program> <archive> <configuration folder>" << std::endl;
        return 2;
    }
    sevenZipSeam().program = QString::fromLocal8Bit(argv[1]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKb("VmRSS:");
    const RestoreStage stage = stageRestore(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const long peak = statusKb("VmHWM:");
    discardStage(stage.folder);
    std::cout << peak - before << "\n" << stage.error.toStdString() << std::endl;
    return before < 0 || peak < 0 ? 1 : 0;
}
