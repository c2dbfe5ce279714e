// The backup file database ("file.db" of a backup, which comes with the medium) over a damaged or
// hostile file: opened for reading and queried the ways the loader queries it.
#include <lumbrith/Lumbrith.h>
#include <testsupport/ScratchFolder.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

SYSTEMTIME at(uint16_t year) {
    SYSTEMTIME t {};
    t.wYear = year;
    t.wMonth = 1;
    t.wDay = 1;
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const dud::test::ScratchFolder scratch("RecordDbFuzz");
    const std::string path = scratch.path() + "/file.db";
    dud::test::ScratchFolder::write(path, data, size);
    MyLib::CRecordDB db;
    db.m_S_Open(path.c_str(), false);
    db.m_S_GetAllRecord();
    db.m_S_QueryRecord_PB(at(2000), at(2030), {1, 2, 3, 4}, 0xFFFF);
    db.m_S_GetFirstRecordByTimeRange(at(2000), at(2030), 0);
    for (const MyLib::st_RecordDB& r : db.m_F_r_GetRecordList())
        if (::strnlen(r.szName, sizeof r.szName) >= sizeof r.szName)
            std::abort();
    db.m_S_Close();
    return 0;
}
