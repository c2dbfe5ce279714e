// The key-frame index reader (".dat": the plain form and the versioned "RecordDat" one) over
// arbitrary bytes.
#include <drumlet/RecordFormats.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const dud::drumlet::IndexRead read = dud::drumlet::parseIndex(data, size);
    if (read.bVersioned ? read.lengths.size() != read.entries.size() : !read.lengths.empty())
        std::abort();
    if (read.entries.size() > size / 12 + 1)
        std::abort();
    return 0;
}
