// 100 sequential small GETs against a keep-alive server (the fake recorder), by CHTTP, by the
// player family's MyLib::CHTTP (Wendrop) and, side by side, by libcurl with one reused handle as the curl program does for a list of URLs
// (keeping its connection, /0, or opening one per request as CHTTP does, /1).
// DUD_BENCH_PORT names a fake already running on 127.0.0.1 (document "small.xml", user admin,
// password 1234); without it the bench starts its own.

#include <common/CHTTP.h>
#include <wendrop/CHTTP.h>
#include <fakenvr/FakeNvr.h>
#include <testsupport/ChildProcess.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>

namespace {

constexpr int kRequests = 100;
const std::string kDocument = "<root><Network><Port>80</Port></Network><Camera Count=\"16\"/></root>";

// The fake runs without its request log: the bench measures the client, not the fake's files.
class Server {
public:
    Server() {
        if (const char* given = std::getenv("DUD_BENCH_PORT")) {
            port = static_cast<uint16_t>(std::atoi(given));
            return;
        }
        std::string made = (std::filesystem::temp_directory_path() / "dudbench-XXXXXX").string();
        if (!mkdtemp(made.data()))
            return;
        dir = made;
        std::ofstream(dir + "/small.xml", std::ios::binary) << kDocument;
        if (!fake.start(dud::test::FakeNvr::programPath(),
                        {"--root", dir, "--user", "admin", "--password", "1234", "--watch-stdin"}))
            return;
        const auto line = fake.readLine();
        if (line && line->rfind("port ", 0) == 0)
            port = static_cast<uint16_t>(std::atoi(line->c_str() + 5));
    }
    ~Server() {
        fake.kill(SIGKILL);
        fake.waitExit();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t port = 0;

private:
    std::string dir;
    dud::test::ChildProcess fake;
};

Server& server() {
    static Server s;
    return s;
}

void BM_CHTTP_HundredGets(benchmark::State& state) {
    const uint16_t port = server().port;
    CHTTP http;
    CMemManage body;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            if (http.m_F_n_HTTPGetDataDirect("127.0.0.1", "admin", "1234", port, "small.xml", &body, 5000) !=
                int32_t(kDocument.size())) {
                state.SkipWithError("GET failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_WendropCHTTP_HundredGets(benchmark::State& state) {
    const uint16_t port = server().port;
    MyLib::CHTTP http;
    MyLib::CMemManage body;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            if (http.m_F_n_HTTPGetDataDirect("127.0.0.1", "admin", "1234", port, "small.xml", &body, 5000) !=
                long(kDocument.size())) {
                state.SkipWithError("GET failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void BM_Curl_HundredGets(benchmark::State& state) {
    const std::string url = "http://127.0.0.1:" + std::to_string(server().port) + "/small.xml";
    std::string received;
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_USERPWD, "admin:1234");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        // Argument 1: a new connection for every request, as CHTTP makes.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, long(state.range(0)));
        for (int i = 0; i < kRequests; ++i) {
            received.clear();
            if (curl_easy_perform(curl) != CURLE_OK || received != kDocument) {
                curl_easy_cleanup(curl);
                state.SkipWithError("curl GET failed");
                return;
            }
        }
        curl_easy_cleanup(curl);
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

} // namespace

BENCHMARK(BM_CHTTP_HundredGets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WendropCHTTP_HundredGets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl_HundredGets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
