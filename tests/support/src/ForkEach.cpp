// Linked into a test executable declared dud_add_test(... FORK): every case of every suite runs in
// a process of its own, forked by the test main.

#include <testsupport/FreshProcess.h>

namespace {
[[maybe_unused]] const bool everySuite = ::dud::test::markFreshProcessSuite("*");
}
