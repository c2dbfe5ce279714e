// What an open of a named file costs through the regular-file rule, beside a plain open of the
// same small file:
//   plain    open(O_RDONLY | O_CLOEXEC) and close
//   regular  openRegularFile for reading and the close of what it gave
// Blocks of opens of each are timed in turn on one core (the thread pinned where it starts, the
// first of each pair swapped every pair), so the machine's drift falls on both alike. Reported:
// the time of an open and close of each, and the ratio regular / plain of each pair of blocks as
// its median with its quartiles and extremes (goal: within 1.5).
//   bench-bin/RegularFileBench [--benchmark_filter=...]

#include <platform/RegularFile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kBlock = 100;   // opens a block
constexpr int kPairs = 2000;

std::string g_file;

double blockSeconds(bool regular) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlock; ++i) {
        if (regular) {
            const dud::platform::OpenedFile file =
                dud::platform::openRegularFile(g_file, dud::platform::OpenFor::Read);
            if (file.outcome() != dud::platform::OpenedFile::Outcome::Opened)
                std::abort();
        } else {
            const int fd = ::open(g_file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                std::abort();
            ::close(fd);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The value at fraction `q` of the sorted `v`.
double at(const std::vector<double>& v, double q) { return v[size_t(q * double(v.size() - 1) + 0.5)]; }

void BM_OpenAndClose(benchmark::State& state) {
    std::vector<double> ratios;
    double plain = 0, regular = 0;
    for (auto _ : state) {
        const bool regularFirst = ratios.size() % 2 == 1;
        const double first = blockSeconds(regularFirst);
        const double second = blockSeconds(!regularFirst);
        const double r = regularFirst ? first : second, p = regularFirst ? second : first;
        plain += p;
        regular += r;
        ratios.push_back(r / p);
    }
    std::sort(ratios.begin(), ratios.end());
    const double opens = double(ratios.size()) * kBlock;
    state.counters["plain_ns"] = plain / opens * 1e9;
    state.counters["regular_ns"] = regular / opens * 1e9;
    state.counters["ratio"] = at(ratios, 0.5);
    std::printf("open and close of a small file, openRegularFile / plain open, %zu pairs of %d on cpu %d: "
                "median %.2f, quartiles %.2f-%.2f, extremes %.2f-%.2f (goal: within 1.5)\n",
                ratios.size(), kBlock, ::sched_getcpu(), at(ratios, 0.5), at(ratios, 0.25), at(ratios, 0.75),
                ratios.front(), ratios.back());
}
BENCHMARK(BM_OpenAndClose)->Iterations(kPairs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // One core for both sides: a move to another core between blocks would fall on one side only.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    ::sched_setaffinity(0, sizeof one, &one);
    std::string folder = (fs::temp_directory_path() / "RegularFileBench.XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    g_file = folder + "/small";
    std::ofstream(g_file, std::ios::binary) << std::string(4096, 'x');
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder);
    return 0;
}
