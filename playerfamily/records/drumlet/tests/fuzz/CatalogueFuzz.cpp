// The channel catalogues' reader ("v_fileindex", "a_fileindex", "t_fileindex") over arbitrary
// bytes: every record it hands out is a whole record of the file, and its accessors stay in it.
#include <drumlet/RecordFormats.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (auto kind : {MyLib::RECORD_VIDEO, MyLib::RECORD_AUDIO, MyLib::RECORD_TEXT})
        for (bool infoBlock : {false, true})
            for (const dud::drumlet::CatalogueRecord& r : dud::drumlet::parseCatalogue(kind, data, size, infoBlock)) {
                if (r.bytes.size() != dud::drumlet::recordSize(kind))
                    std::abort();
                volatile uint64_t sink = r.startTm() + r.endTm() + r.fileSize() + r.name().size();
                if (kind == MyLib::RECORD_VIDEO)
                    sink = sink + r.camName().size() + r.width() + r.height();
                (void)sink;
            }
    return 0;
}
