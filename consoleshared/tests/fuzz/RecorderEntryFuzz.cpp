// A hand-edited system.xml's recorder entries: whatever the attributes hold, an entry read and
// written into another document reads back the same (the password aside: a damaged cipher text
// reads as no password, and a deciphered text need not encipher again).
#include <consoleshared/RecorderEntry.h>

#include <common/CXmlObj.h>

#include <cstdlib>
#include <string>

using namespace dud::consoleshared;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CXmlObj system;
    system.m_F_b_LoadXML(std::string(reinterpret_cast<const char*>(data), size));
    const RecorderEntryDefaults defaults[] = {{}, {-1, 1, 0, 0, 0, nullptr}};
    for (const RecorderEntryDefaults& d : defaults) {
        for (const char* key : {"N000", "N001", "N015"}) {
            RecorderEntry entry = readRecorderEntry(system, key, d);
            entry.password.clear();
            CXmlObj copy;
            if (!copy.m_F_b_LoadXML("<root/>") || !writeRecorderEntry(copy, key, entry))
                std::abort();
            if (!(readRecorderEntry(copy, key, d) == entry))
                std::abort();
        }
    }
    return 0;
}
