// The grids' layout reader over arbitrary text: every layout it gives lies inside its own grid and
// rules, the repairing rule always gives one, and a text the refusing rule takes is one the
// repairing rule, under the same bounds, reads the same (nothing to repair).
#include <common/GridGeometry.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using dud::common::GridLayout;
using dud::common::LayoutFaults;
using dud::common::LayoutRules;

void checkInside(const GridLayout& layout, const LayoutRules& rules) {
    if (layout.columns < 1 || layout.rows < 1 || layout.columns > rules.maxSide || layout.rows > rules.maxSide)
        std::abort();
    if (layout.spans.size() > size_t(rules.maxPanes))
        std::abort();
    const int cells = layout.columns * layout.rows;
    for (const dud::common::PaneSpan& s : layout.spans)
        if (s.first < 0 || s.last < s.first || s.last >= cells)
            std::abort();
    if (dud::common::paneRects(layout, 640, 480).size() != layout.spans.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const LayoutRules& refuse : {LayoutRules{LayoutFaults::Refuse, 16, 16}, LayoutRules{LayoutFaults::Refuse, 64, 64 * 64}}) {
        const LayoutRules repair{LayoutFaults::Repair, refuse.maxSide, refuse.maxPanes};
        const std::optional<GridLayout> repaired = dud::common::parseLayout(text, repair);
        if (!repaired)
            std::abort();
        checkInside(*repaired, repair);
        const std::optional<GridLayout> taken = dud::common::parseLayout(text, refuse);
        if (!taken)
            continue;
        checkInside(*taken, refuse);
        if (taken->spans.empty() || taken->columns != repaired->columns || taken->rows != repaired->rows ||
            taken->spans.size() != repaired->spans.size())
            std::abort();
        for (size_t i = 0; i < taken->spans.size(); ++i)
            if (taken->spans[i].first != repaired->spans[i].first || taken->spans[i].last != repaired->spans[i].last)
                std::abort();
    }
    return 0;
}
