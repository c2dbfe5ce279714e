#pragma once
// What the search dialogs' tests share: where their searches start and the ids of the dialogs'
// OK and Cancel buttons.

#include <cstdint>

namespace dud::test {

constexpr uint64_t kT0 = 1700000000000ull;   // 2023-11-14 22:13:20 UTC
enum { kOk = 1, kCancel = 2 };

} // namespace dud::test
