// A failed allocation in the console takes the crash path where it fails: the window id in the
// shared system record is cleared and the process ends with 255, with no std::bad_alloc left for
// some caller on the way to catch.

#include "CrashHandler.h"

#include <consoleshared/CShareMemSystem.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <unistd.h>

namespace {

// Runs in the death test's child: the handlers as the console installs them, then an allocation
// that cannot succeed. Exit 3 (the exception was caught) or 4 (nothing happened) mean the
// handler was passed by.
[[noreturn]] void failAnAllocation(uint64_t* windowId) {
    dud::console::internal::installFatalHandlers();
    dud::console::internal::setWindowIdToClear(windowId);
    try {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's operator new reports a failure itself and never asks the handler, so
        // the handler is asked as the library's operator new does.
        if (const std::new_handler handler = std::get_new_handler())
            handler();
#else
        static void* volatile kept = nullptr;
        kept = ::operator new(std::size_t {1} << 62);
#endif
    } catch (const std::bad_alloc&) {
        _exit(3);
    }
    _exit(4);
}

TEST(CrashHandler, AFailedAllocationClearsTheWindowIdAndEndsWith255) {
    GTEST_FLAG_SET(death_test_style, "fast");   // the child writes the record this process reads
    CShareMemSystem shm;
    ASSERT_TRUE(shm.m_F_n_Init(true));
    nsDUD::stDef_SYS_INFO* sys = shm.m_F_p_GetData();
    ASSERT_NE(sys, nullptr);
    sys->hWndConsole = 0x5a5a;
    EXPECT_EXIT(failAnAllocation(&sys->hWndConsole), ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(sys->hWndConsole, 0u);
}

} // namespace
