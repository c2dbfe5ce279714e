// What a test run leaves behind in shared memory and in the runtime folder. CTest runs it before
// the first test and after the last (the fixture DudLeftovers), in the namespace of the run:
//   record <file>   removes what ended test processes of the run left (an interrupted earlier
//                   run), and writes the blocks and runtime files of no namespace to <file>
//   check <file>    lists, removes and fails on what the run's namespace still holds whose test
//                   process has ended; lists and fails on blocks and runtime files of no
//                   namespace that were not there (the same file) when <file> was written
// Both modes do the same with the temporary and the runtime folders of the run's test processes
// (TestTempFolder.h): one whose process has ended is removed, and check fails on anything that was
// in it.
// Names of other namespaces (another user's console, another build's run) are not looked at; a
// name of the run whose test process still runs (a concurrent run of this build) is kept.

#include <platform/Names.h>
#include <testsupport/TestTempFolder.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Entry {
    std::string path;
    std::string rest;   // the name after "<user tag>."
    ino_t inode = 0;
};

// The entries of `folder` whose names start with `prefix`.
std::vector<Entry> entriesOf(const std::string& folder, const std::string& prefix) {
    std::vector<Entry> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        struct stat st {};
        if (name.rfind(prefix, 0) == 0 && ::lstat(e.path().c_str(), &st) == 0)
            found.push_back({e.path().string(), name.substr(prefix.size()), st.st_ino});
    }
    return found;
}

// Blocks ("dud.u<uid>.<scoped name>.<folder key>") and runtime files ("u<uid>.<scoped name>.<kind>")
// of this user.
std::vector<Entry> userEntries() {
    const std::string user = "u" + std::to_string(getuid()) + ".";
    std::vector<Entry> all = entriesOf("/dev/shm", "dud." + user);
    const std::string runtime = dud::platform::runtimeDir();
    if (!runtime.empty())
        for (Entry& e : entriesOf(runtime, user))
            all.push_back(std::move(e));
    return all;
}

// A scoped name escapes every dot, so a name of no namespace has one dot left: before the folder
// key of a block, before the kind of a runtime file.
bool hasNoNamespace(const Entry& e) {
    return std::count(e.rest.begin(), e.rest.end(), '.') == 1;
}

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

enum class Owner { NotTheRun, Runs, Ended };

// Whose entry of the run this is: the test main names each test process "<run>.<program>.<pid>";
// a name right in the run's namespace (a test without that main) has no process to wait for.
Owner ownerOf(const Entry& e, const std::string& run) {
    if (run.empty() || e.rest.rfind(run + ".", 0) != 0)
        return Owner::NotTheRun;
    const std::string inside = e.rest.substr(run.size() + 1);
    const size_t program = inside.find('.');
    const size_t pidEnd = program == std::string::npos ? program : inside.find('.', program + 1);
    if (pidEnd == std::string::npos)
        return Owner::Ended;
    const std::string pid = inside.substr(program + 1, pidEnd - program - 1);
    if (!allDigits(pid) || pid.size() > 9)
        return Owner::Ended;
    return ::kill(static_cast<pid_t>(std::stol(pid)), 0) == 0 || errno != ESRCH ? Owner::Runs : Owner::Ended;
}

std::string key(const Entry& e) {
    return e.path + " " + std::to_string(e.inode);
}

// Removes what ended test processes of the run left; the paths removed.
std::vector<std::string> removeEnded(const std::vector<Entry>& entries, const std::string& run) {
    std::vector<std::string> removed;
    for (const Entry& e : entries)
        if (ownerOf(e, run) == Owner::Ended && ::unlink(e.path.c_str()) == 0)
            removed.push_back(e.path);
    return removed;
}

// Removes the temporary folders of ended test processes of the run; what was in them.
std::vector<std::string> removeEndedTempFolders(const std::string& run) {
    std::vector<std::string> contents;
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        return contents;
    for (const Entry& e : entriesOf(base.string(), dud::test::testTempPrefix())) {
        if (ownerOf(e, run) != Owner::Ended)
            continue;
        for (const auto& inside : std::filesystem::directory_iterator(e.path, ec))
            contents.push_back(inside.path().string());
        std::filesystem::remove_all(e.path, ec);
    }
    return contents;
}

// Removes the runtime folders of ended test processes of the run (their "owner" names the
// namespace that made them); what was in them besides that file.
std::vector<std::string> removeEndedRuntimeFolders(const std::string& run) {
    namespace fs = std::filesystem;
    std::vector<std::string> contents;
    std::error_code ec;
    for (const Entry& e : entriesOf(dud::test::kRuntimeFolderBase, dud::test::kRuntimeFolderPrefix)) {
        struct stat st {};
        if (::lstat(e.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        std::string owner;
        std::getline(std::ifstream(e.path + "/" + dud::test::kRuntimeFolderOwner), owner);
        // Its namespace as the start of a name of it: one not written yet is not judged.
        if (owner.empty() || ownerOf({e.path, owner + ".", e.inode}, run) != Owner::Ended)
            continue;
        for (auto it = fs::recursive_directory_iterator(e.path, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_directory(ec) && it->path().filename() != dud::test::kRuntimeFolderOwner)
                contents.push_back(it->path().string());
        }
        fs::remove_all(e.path, ec);
    }
    return contents;
}

int record(const std::string& file, const std::string& run) {
    const std::vector<Entry> entries = userEntries();
    for (const std::string& path : removeEnded(entries, run))
        std::printf("removed the leftover of an earlier run: %s\n", path.c_str());
    for (const std::string& path : removeEndedTempFolders(run))
        std::printf("removed the leftover of an earlier run: %s\n", path.c_str());
    for (const std::string& path : removeEndedRuntimeFolders(run))
        std::printf("removed the leftover of an earlier run: %s\n", path.c_str());
    std::ofstream out(file, std::ios::trunc);
    for (const Entry& e : entries)
        if (hasNoNamespace(e))
            out << key(e) << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}

int check(const std::string& file, const std::string& run) {
    std::set<std::string> before;
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            before.insert(line);
    }
    const std::vector<Entry> entries = userEntries();
    int found = 0;
    for (const std::string& path : removeEnded(entries, run)) {
        std::printf("left behind in the run's namespace %s (removed): %s\n", run.c_str(), path.c_str());
        ++found;
    }
    for (const std::string& path : removeEndedTempFolders(run)) {
        std::printf("left in a test process's temporary folder (removed): %s\n", path.c_str());
        ++found;
    }
    for (const std::string& path : removeEndedRuntimeFolders(run)) {
        std::printf("left in a test process's runtime folder (removed): %s\n", path.c_str());
        ++found;
    }
    for (const Entry& e : entries)
        if (hasNoNamespace(e) && !before.count(key(e))) {
            std::printf("made during the run without a namespace: %s\n", e.path.c_str());
            ++found;
        }
    if (found > 0)
        std::printf("%d leftovers: a test made them and did not remove them, or ran without the namespace "
                    "its test main gives\n", found);
    else
        std::printf("nothing left behind\n");
    return found > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    const std::string run = dud::platform::namespaceValue();
    if (mode == "record")
        return record(argv[2], run);
    if (mode == "check")
        return check(argv[2], run);
    std::fprintf(stderr, "usage: %s record|check <file>\n", argv[0]);
    return 2;
}
