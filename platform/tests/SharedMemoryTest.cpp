/*
 * Exercises named memory blocks with several holders at once: objects in this process, and child
 * processes driven by lines of text. A child prints a "ready" line once it has its block, and the
 * tests wait for that line before relying on the child's part. Results are checked from two sides,
 * through what SharedMemory itself reports and through a direct look at the system's name for the
 * block. The tests use different block names, so a leftover of one does not change the outcome of
 * another.
 */
#include "ChildPath.h"

#include <platform/Names.h>
#include <platform/SharedMemory.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using dud::platform::SharedMemory;
using dud::test::ChildProcess;
using Result = SharedMemory::Result;

namespace {

// Looks past SharedMemory to the system itself. Without O_CREAT the probe cannot make the block it
// looks for, and a failure of shm_open for whatever reason counts as absent. The system name is
// worked out anew on each call.
bool systemBlockExists(const std::string& name) {
    const int fd = shm_open(SharedMemory::systemName(name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Reads up to the first zero byte, or the whole block when there is none, so text that fills the
// block does not run past its end. The block must be open.
std::string text(const SharedMemory& m) {
    return std::string(static_cast<const char*>(m.data()), strnlen(static_cast<const char*>(m.data()), m.size()));
}

} // namespace

TEST(SharedMemory, OpenWithoutCreateOfMissingNameIsAbsent) {
    SharedMemory m;
    EXPECT_EQ(m.open("nothing", 64, false), Result::Absent);
    EXPECT_FALSE(m.isOpen());
    EXPECT_FALSE(SharedMemory::exists("nothing"));
    EXPECT_FALSE(systemBlockExists("nothing"));
}

TEST(SharedMemory, CreateIsZeroFilledAndPrivate) {
    SharedMemory m;
    ASSERT_EQ(m.open("fresh", 4096, true), Result::Created);
    const auto* p = static_cast<const unsigned char*>(m.data());
    // ASSERT rather than EXPECT: the first stray byte ends the test instead of reporting up to
    // 4096 failures.
    for (size_t i = 0; i < m.size(); ++i)
        ASSERT_EQ(p[i], 0) << i;
    const int fd = shm_open(SharedMemory::systemName("fresh").c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    fstat(fd, &st);
    close(fd);
    // The mask strips the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(SharedMemory::exists("fresh"));
}

TEST(SharedMemory, ExistingBlockIsNeverZeroedByAnOpen) {
    SharedMemory a, b;
    ASSERT_EQ(a.open("kept", 64, true), Result::Created);
    // Nine bytes: the eight letters and the closing zero.
    std::memcpy(a.data(), "contents", 9);
    // Asking to create a block that is already held must join it, so the result is Opened and the
    // text written through the first object shows in the second.
    ASSERT_EQ(b.open("kept", 64, true), Result::Opened);
    EXPECT_EQ(text(b), "contents");
}

TEST(SharedMemory, RefusesABlockSmallerThanAsked) {
    SharedMemory a, b;
    ASSERT_EQ(a.open("small", 64, true), Result::Created);
    // One byte more than the block has is enough to be refused.
    EXPECT_EQ(b.open("small", 65, false), Result::Refused);
    EXPECT_FALSE(b.isOpen());
    EXPECT_EQ(b.open("small", 0, false), Result::Opened);  // 0: map what is there
    EXPECT_EQ(b.size(), 64u);
}

TEST(SharedMemory, ABlockLargerThanTheFreeSpaceIsNotCreated) {
    struct statvfs fs {};
    // f_bavail counts units of f_frsize bytes, so the product below is in bytes. With 1000 units
    // of 4096 free, the request is 4,096,000 + 1,073,741,824 = 1,077,837,824 bytes.
    ASSERT_EQ(statvfs("/dev/shm", &fs), 0);
    // Well beyond what is free, so that other tests freeing blocks meanwhile cannot make it fit.
    const size_t tooLarge = size_t(fs.f_bavail) * fs.f_frsize + (size_t(1) << 30);
    SharedMemory m;
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.open("huge", tooLarge, true), Result::NoRoom);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no room for 'huge': " + std::to_string(tooLarge) + " bytes asked"), std::string::npos) << err;
    EXPECT_FALSE(m.isOpen());
    // A failed create must leave neither a holder nor a system block behind, or the next create of
    // that name would be affected.
    EXPECT_FALSE(SharedMemory::exists("huge"));
    EXPECT_FALSE(systemBlockExists("huge"));
    // The name is free for a block that fits.
    EXPECT_EQ(m.open("huge", 4096, true), Result::Created);
}

TEST(SharedMemory, TwoProcessesShareABlock) {
    ChildProcess child;
    // After "shm" come the name, the size, whether to create, and the text the child puts in the
    // block.
    ASSERT_TRUE(child.start(childProgram(), {"shm", "shared", "256", "1", "from child"}));
    // Without this wait the open below, which does not create, could come before the child's and
    // find nothing.
    ASSERT_EQ(child.readLine(), "ready created");
    SharedMemory m;
    ASSERT_EQ(m.open("shared", 256, false), Result::Opened);
    EXPECT_EQ(text(m), "from child");
    std::memcpy(m.data(), "from parent", 12);
    child.writeLine("read");
    EXPECT_EQ(child.readLine(), "from parent");
}

TEST(SharedMemory, BlockIsGoneAfterTheLastHolderExits) {
    {
        ChildProcess child;
        ASSERT_TRUE(child.start(childProgram(), {"shm", "ends", "128", "1", "x"}));
        ASSERT_EQ(child.readLine(), "ready created");
        SharedMemory m;
        ASSERT_EQ(m.open("ends", 128, false), Result::Opened);
        // Closing here while the child still holds the block must not remove it.
        m.close();
        EXPECT_TRUE(SharedMemory::exists("ends"));  // the child still holds it
        child.writeLine("exit");
        // The checks below hold only once the child has ended, so its exit is awaited first.
        ASSERT_EQ(child.waitExit(), 0);
    }
    EXPECT_FALSE(SharedMemory::exists("ends"));
    EXPECT_FALSE(systemBlockExists("ends"));
    SharedMemory again;
    EXPECT_EQ(again.open("ends", 128, false), Result::Absent);
}

TEST(SharedMemory, KilledHolderLeavesNoBlockWithOldContents) {
    ChildProcess child;
    ASSERT_TRUE(child.start(childProgram(), {"shm", "crash", "128", "1", "old contents"}));
    ASSERT_EQ(child.readLine(), "ready created");
    // SIGKILL cannot be caught, so the child gets no chance to remove its block.
    child.kill(SIGKILL);
    ASSERT_EQ(child.waitExit(), 128 + SIGKILL);

    // A block whose only holder was killed does not count as existing, whether or not its system
    // name is still there.
    EXPECT_FALSE(SharedMemory::exists("crash"));
    SharedMemory m;
    EXPECT_EQ(m.open("crash", 128, false), Result::Absent);
    EXPECT_FALSE(systemBlockExists("crash"));  // the open removed the leftover
    ASSERT_EQ(m.open("crash", 128, true), Result::Created);
    EXPECT_EQ(text(m), "");
}

TEST(SharedMemory, NamespacesDoNotSeeEachOthersBlocks) {
    ChildProcess other;
    // The process id in the namespace keeps runs of this test side by side from sharing a block.
    ASSERT_TRUE(other.start(childProgram(), {"shm", "same", "64", "1", "other"},
                            {"DUD_NAMESPACE=elsewhere." + std::to_string(getpid())}));
    ASSERT_EQ(other.readLine(), "ready created");
    SharedMemory mine;
    EXPECT_EQ(mine.open("same", 64, false), Result::Absent);
    ASSERT_EQ(mine.open("same", 64, true), Result::Created);
    std::memcpy(mine.data(), "mine", 5);
    // Asked only after "mine" was written here: had both names led to one block, the child would
    // now read "mine".
    other.writeLine("read");
    EXPECT_EQ(other.readLine(), "other");
    other.writeLine("exit");
    EXPECT_EQ(other.waitExit(), 0);
}

// Two families of one namespace under two runtime folders (as a demo beside the user's own): each
// has a block of its own, and the one that ends takes nothing from the other.
TEST(SharedMemory, FamiliesUnderTwoRuntimeFoldersKeepTheirOwnBlocks) {
    const std::string otherRun = dud::test::tempDir() + "/other-run";
    ASSERT_EQ(mkdir(otherRun.c_str(), 0700), 0);
    ChildProcess ours;
    ASSERT_TRUE(ours.start(childProgram(), {"shm", "family", "64", "1", "ours"}));
    ASSERT_EQ(ours.readLine(), "ready created");
    {
        ChildProcess other;
        ASSERT_TRUE(other.start(childProgram(), {"shm", "family", "64", "1", "theirs"},
                                {"XDG_RUNTIME_DIR=" + otherRun}));
        // "created" rather than "opened" shows that the second family did not join the first one's
        // block, though name, size and namespace are the same.
        EXPECT_EQ(other.readLine(), "ready created");
        other.writeLine("exit");
        ASSERT_EQ(other.waitExit(), 0);
    }
    SharedMemory m;
    // A mapping outlives the removal of its name, so the child's own reading below would not
    // notice a lost block. This new open by name does.
    ASSERT_EQ(m.open("family", 64, false), Result::Opened);
    EXPECT_EQ(text(m), "ours");
    ours.writeLine("read");
    EXPECT_EQ(ours.readLine(), "ours");
}

// A block that cannot be opened (here its lock file is held but the block is gone) is reported
// once however often a caller retries, and again only after the name has opened in between.
TEST(SharedMemory, AFailedOpenIsReportedOnceUntilTheNameOpensAgain) {
    // Makes a new object on each call, so a second call that reports nothing shows that the memory
    // of the earlier report is not kept in the object.
    auto gaveUpLines = [](int tries) {
        SharedMemory m;
        testing::internal::CaptureStderr();
        for (int i = 0; i < tries; ++i)
            EXPECT_EQ(m.open("orphan", 64, false), Result::Failed) << i;
        const std::string err = testing::internal::GetCapturedStderr();
        int lines = 0;
        for (size_t at = err.find("gave up opening 'orphan'"); at != std::string::npos;
             at = err.find("gave up opening 'orphan'", at + 1))
            ++lines;
        return lines;
    };
    for (int round = 0; round < 2; ++round) {
        SharedMemory holder;
        ASSERT_EQ(holder.open("orphan", 64, true), Result::Created) << round;
        // Takes away only the system name. The holder stays open, so the name still counts as held
        // and the opens below end in Failed rather than Absent.
        ASSERT_EQ(shm_unlink(SharedMemory::systemName("orphan").c_str()), 0);
        // Five failures give one line and three more give none. The holder's successful open at
        // the start of round 1 makes the next failure count as new, so that round gives 1 and 0
        // again.
        EXPECT_EQ(gaveUpLines(5), 1) << round;
        EXPECT_EQ(gaveUpLines(3), 0) << round;
    }
}

TEST(SharedMemory, ManyOpenersAndClosersKeepOneBlock) {
    // Holders come and go while one keeps the block: it must never be recreated under them.
    SharedMemory keeper;
    ASSERT_EQ(keeper.open("churn", 64, true), Result::Created);
    std::memcpy(keeper.data(), "stable", 7);
    std::vector<std::unique_ptr<ChildProcess>> children;
    // The children are started without waiting for each other, so their opens may overlap. All of
    // them ask to create, yet each must report "opened" because the keeper already has the block.
    for (int i = 0; i < 6; ++i) {
        auto c = std::make_unique<ChildProcess>();
        ASSERT_TRUE(c->start(childProgram(), {"shm", "churn", "64", "1"}));
        children.push_back(std::move(c));
    }
    for (auto& c : children) {
        EXPECT_EQ(c->readLine(), "ready opened");
        c->writeLine("read");
        EXPECT_EQ(c->readLine(), "stable");
        c->writeLine("exit");
        EXPECT_EQ(c->waitExit(), 0);
    }
    EXPECT_EQ(text(keeper), "stable");
    EXPECT_TRUE(SharedMemory::exists("churn"));
}

TEST(SharedMemory, HoldersClosingTogetherLeaveNoBlock) {
    // Processes that close the block at the same moment (a service and its readers stopped
    // together) may each find another still holding it; one of them must still remove it.
    ChildProcess maker, reader1, reader2;
    ASSERT_TRUE(maker.start(childProgram(), {"shm", "together", "64", "1"}));
    ASSERT_EQ(maker.readLine(), "ready created");
    ASSERT_TRUE(reader1.start(childProgram(), {"shm", "together", "64", "0"}));
    ASSERT_EQ(reader1.readLine(), "ready opened");
    ASSERT_TRUE(reader2.start(childProgram(), {"shm", "together", "64", "0"}));
    ASSERT_EQ(reader2.readLine(), "ready opened");
    ChildProcess* holders[] = {&maker, &reader1, &reader2};
    int left = 0;
    constexpr int kRounds = 150;
    for (int round = 0; round < kRounds; ++round) {
        // In round 0 the block is still open from the start. Later rounds reopen it, the maker
        // first and awaited, because the readers do not create.
        if (round > 0) {
            maker.writeLine("open");
            ASSERT_EQ(maker.readLine(), "ready created");
            for (ChildProcess* reader : {&reader1, &reader2}) {
                reader->writeLine("open");
                ASSERT_EQ(reader->readLine(), "ready opened");
            }
        }
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // A moment 5 ms ahead in nanoseconds, on a clock that all processes of the machine share.
        // At 12 s and 300,000,000 ns the children are told 12,305,000,000.
        const std::string at = std::to_string(now.tv_sec * 1'000'000'000LL + now.tv_nsec + 5'000'000);
        // All are told before any answer is read; waiting for each in turn would make them close
        // one after another.
        for (ChildProcess* h : holders)
            h->writeLine("close at " + at);
        for (ChildProcess* h : holders)
            ASSERT_EQ(h->readLine(), "closed");
        // Looked at only after all three have answered "closed", so a block found here has no
        // holder left.
        if (systemBlockExists("together")) {
            ++left;
            SharedMemory cleanup;   // an open that finds it unheld removes the leftover
            EXPECT_EQ(cleanup.open("together", 64, false), Result::Absent);
        }
    }
    EXPECT_EQ(left, 0) << "rounds that left the block behind, of " << kRounds;
    for (ChildProcess* h : holders) {
        h->writeLine("exit");
        EXPECT_EQ(h->waitExit(), 0);
    }
}

TEST(SharedMemory, ZeroRangeClearsForEveryHolderAndReleasesWholePages) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = 8 * page;
    SharedMemory a, b;
    ASSERT_EQ(a.open("zero", size, true), Result::Created);
    ASSERT_EQ(b.open("zero", size, false), Result::Opened);
    auto* pa = static_cast<unsigned char*>(a.data());
    const auto* pb = static_cast<const unsigned char*>(b.data());
    std::memset(pa, 0xEE, size);
    // Unaligned at both ends: partial pages are cleared by hand, whole ones released.
    const size_t from = page / 2, length = 5 * page;
    // With pages of 4096 bytes this clears 2048 up to 22528: the four whole pages from 4096 to
    // 20480, and half a page at either end.
    a.zeroRange(from, length);
    // Read through the other mapping, so clearing only the caller's view would fail here.
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(pb[i], (i >= from && i < from + length) ? 0 : 0xEE) << i;
    // Only three bytes remain from this offset, so the byte just before them must keep its value.
    a.zeroRange(size - 3, 100);  // clipped to the block
    EXPECT_EQ(pb[size - 1], 0);
    EXPECT_EQ(pb[size - 4], 0xEE);
}

// A block of this process alone has no name anywhere: nothing of it can outlive the process.
TEST(SharedMemory, APrivateBlockHasNoNameOnTheSystem) {
    // This test's runtime folder, and its namespace's part of /dev/shm (other tests run beside).
    const std::string runtime = dud::platform::runtimeDir();
    const std::string ours = "dud." + dud::platform::scopedName("");
    // Lists all of the runtime folder, but of /dev/shm only names with this namespace's prefix. A
    // folder that cannot be opened adds nothing instead of throwing.
    const auto entries = [&runtime, &ours] {
        std::vector<std::string> names;
        for (const std::string& folder : {std::string("/dev/shm"), runtime}) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(folder, ec))
                if (folder == runtime || e.path().filename().string().rfind(ours, 0) == 0)
                    names.push_back(e.path().string());
        }
        // Directory order is unspecified; sorting lets two lists be compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    SharedMemory a, b;
    ASSERT_EQ(a.openPrivate("own", 4 * page), Result::Created);
    ASSERT_EQ(b.openPrivate("own", 4 * page), Result::Created);
    EXPECT_NE(a.data(), b.data());
    auto* pa = static_cast<unsigned char*>(a.data());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(pa[i], 0) << i;
    std::memset(pa, 0xEE, a.size());
    EXPECT_EQ(static_cast<const unsigned char*>(b.data())[0], 0);   // two blocks, not one
    // With pages of 4096 bytes this clears 2048 up to 10240. The checks take the last byte before
    // it, one inside and the first after it.
    a.zeroRange(page / 2, 2 * page);
    EXPECT_EQ(pa[page / 2 - 1], 0xEE);
    EXPECT_EQ(pa[page], 0);
    EXPECT_EQ(pa[page / 2 + 2 * page], 0xEE);
    EXPECT_FALSE(SharedMemory::exists("own"));
    // Compared while both blocks are still open, when a name would show.
    EXPECT_EQ(entries(), before);
    // Zero means "map what is there" for a named block, but a private one has nothing to map, so
    // it fails.
    EXPECT_EQ(a.openPrivate("none", 0), Result::Failed);
}

// The last holder removes the block it opened, whatever the namespace says by the time it closes.
TEST(SharedMemory, TheLastHolderRemovesWhatItOpenedAfterTheNamespaceChanged) {
    // Copied into a string, because setenv below may invalidate the pointer that getenv returns.
    const std::string ns = std::getenv("DUD_NAMESPACE");
    const std::string opened = SharedMemory::systemName("moving");
    SharedMemory m;
    ASSERT_EQ(m.open("moving", 4096, true), Result::Created);
    ASSERT_TRUE(systemBlockExists("moving"));
    // From here the same block name leads to another system name, so close() must go by what it
    // opened.
    setenv("DUD_NAMESPACE", (ns + ".later").c_str(), 1);
    m.close();
    // Restored before the checks, which work out the system name again and must look for the one
    // that was opened.
    setenv("DUD_NAMESPACE", ns.c_str(), 1);
    EXPECT_FALSE(systemBlockExists("moving")) << opened;
    EXPECT_FALSE(SharedMemory::exists("moving"));
}
