// The repair of a data file that was never closed (".img1"): the pass over today's day folder
// reads the header and walks the frames the input holds, rebuilds the index, writes the header,
// the catalogue and the new name.
#include "ScratchTree.h"

#include <drumlet/CMyFile.h>
#include <drumlet/CRecordFn.h>
#include <drumlet/RecordFormats.h>

#include <vector>

namespace {
constexpr uint64_t kDay = 1406678400000; // 2014-07-30 00:00 UTC
constexpr int kToday = 20140730;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static dud::test::ScratchTree tree("RecordRepairFuzz");
    tree.fresh("20140730UTC/CH000");
    // The first byte picks the kind of file: video, audio or text.
    const char letters[] = {'V', 'A', 'T'};
    const char letter = size > 0 ? letters[data[0] % 3] : 'V';
    const std::string base = dud::drumlet::dataFileBase(tree.root(), 0, letter, kDay);
    tree.write(base + ".img1", size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    std::vector<std::string> roots {tree.root()};
    // The repair's notes go to the system log in one write per input.
    const dud::drumlet::LogBatch notes;
    dud::drumlet::findImg1AndFix(roots, kToday, true);
    return 0;
}
