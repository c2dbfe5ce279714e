// The player family's INI files ("Lang.ini", "backup.ini", the skin's "skin.ini": they come with a
// backup medium or a package) over arbitrary bytes: read, looked up, changed and written back.
#include <oskavel/IniFile.h>
#include <testsupport/ScratchFolder.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const dud::test::ScratchFolder scratch("IniFileFuzz");
    const std::string path = scratch.path() + "/fuzz.ini";
    dud::test::ScratchFolder::write(path, data, size);
    dud::oskavel::IniFile ini(path);
    size_t seen = 0;
    for (const std::string& section : ini.sections())
        for (const std::string& key : ini.keys(section)) {
            seen += ini.value(section, key).size();
            seen += static_cast<size_t>(ini.intValue(section, key, 0) & 1);
        }
    seen += ini.value("Parameter", "Lang").size() + ini.value("Quad\\Quad00", "Count").size();
    if (!ini.sections().empty())
        ini.removeSection(ini.sections().front());
    ini.removeKey("Quad", "Count");
    ini.setValue("Parameter", "Lang", "Lang_Eng.dll");
    // Written back and read again: the value just set survives whatever the file held.
    if (ini.save() && dud::oskavel::IniFile(path).value("Parameter", "Lang") != "Lang_Eng.dll")
        std::abort();
    return static_cast<int>(seen & 0);
}
