#pragma once
// Lengths of time as the search's times count them, in milliseconds, and the day the search tests
// record on.

#include <cstdint>

namespace dud::test {

constexpr uint64_t kMin = 60000;
constexpr uint64_t kHour = 3600000;
constexpr uint64_t kMay3 = 1714694400000ull;   // 2024-05-03 00:00 UTC

} // namespace dud::test
