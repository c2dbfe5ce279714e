// The playback index loader over a day folder whose video catalogue, index and data file are the
// input: the tables it builds and the GOPs it loads from them.
//
// Input: u32 catalogue length, the catalogue; u32 index length, the index; the rest is the data
// file. The index and data files are "VCH000" + start time of 2014-07-30 00:00:00 UTC, the name
// the seeds' catalogue records give.
#include "ScratchTree.h"

#include <drumlet/CLoadDataByFile.h>
#include <drumlet/RecordFormats.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint64_t kDay = 1406678400000; // 2014-07-30 00:00 UTC
constexpr uint32_t kGopLimit = 4u << 20;  // GOPs longer than this are not loaded here

bool take(const uint8_t*& data, size_t& size, const uint8_t*& part, size_t& length) {
    if (size < 4)
        return false;
    length = std::min<size_t>(dud::drumlet::getU32(data), size - 4);
    part = data + 4;
    data += 4 + length;
    size -= 4 + length;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static dud::test::ScratchTree tree("RecordLoaderFuzz");
    const uint8_t *catalogue, *index;
    size_t catalogueLength, indexLength;
    if (!take(data, size, catalogue, catalogueLength) || !take(data, size, index, indexLength))
        return 0;
    const std::string folder = tree.fresh("20140730UTC/CH000");
    const std::string base = dud::drumlet::dataFileBase(tree.root(), 0, 'V', kDay);
    tree.write(folder + "/" + dud::drumlet::catalogueName(MyLib::RECORD_VIDEO), catalogue, catalogueLength);
    tree.write(base + ".dat", index, indexLength);
    tree.write(base + ".img", data, size);

    std::vector<std::string> roots {tree.root()};
    MyDef::st_PB_PathInfo info {&roots, nullptr, nullptr};
    MyLib::CLoadDataByFile loader;
    loader.m_S_SetPathInfo(&info);
    char mask[] = "11111";
    MyDef::st_PB_SearchInfo search {kDay, kDay + 86'400'000 - 1, mask, 0};
    loader.m_S_LoadIndex(&search);
    const uint8_t* table = loader.m_F_p_GetIndexTable_V();
    if (!table)
        return 0;
    const uint32_t gops = std::min<uint32_t>(dud::drumlet::getU32(table), 64);
    std::vector<char> buffer;
    for (uint32_t g = 0; g < gops; ++g) {
        const uint32_t length = dud::drumlet::getU32(table + 4 + g * 18 + 14);
        if (length > kGopLimit)
            continue;
        buffer.assign(length, 0);
        loader.m_F_n_LoadVideoGOP(g, buffer.data(), static_cast<int>(buffer.size()));
        if (loader.m_F_s_GetFileName(g, 1).size() > dud::drumlet::kNameSize)
            std::abort();
    }
    return 0;
}
