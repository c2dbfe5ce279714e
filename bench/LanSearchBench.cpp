// CPU time of one whole LAN search (five seconds on the real clock) while a responder on
// 127.0.0.1 answers 200 times, each answer a recorder of its own: the GUI thread's and the whole
// process's CPU time from getrusage beside the wall time of the same run.
// Goal: the search takes under 2 % of one core.
// Run: QT_QPA_PLATFORM=offscreen LanSearchBench

#include "BenchSupport.h"
#include "recorders/CSearchDlg.h"

#include <console/CCMSApp.h>
#include <controls/CListCtrlEx.h>
#include <platform/CancelToken.h>
#include <platform/SettingsStore.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int kAnswers = 200;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Answers the first request it gets with kAnswers recorders, one every 20 ms.
class Responder {
public:
    Responder()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~Responder()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    int sent() const { return m_sent; }

private:
    void run()
    {
        dud::platform::setThreadName("lan-responder");
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        char request[64];
        pollfd p{m_fd, POLLIN, 0};
        while (!m_stop && ::poll(&p, 1, 100) <= 0) {
        }
        if (m_stop || ::recvfrom(m_fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&peer), &len) < 0)
            return;
        for (int i = 0; i < kAnswers && !m_stop; ++i) {
            char answer[512] = {};
            answer[0] = 'N';
            const unsigned char mac[6] = {0x00, 0x1E, 0x8C, 0x00, uint8_t(i >> 8), uint8_t(i)};
            std::memcpy(answer + 22, mac, 6);
            std::snprintf(answer + 28, 49, "Recorder %d", i);
            const unsigned char address[4] = {uint8_t(i % 250 + 1), 1, 168, 192};
            std::memcpy(answer + 77, address, 4);
            answer[81] = 0x50;
            std::memcpy(answer + 306, "Vantrel", 7);
            if (::sendto(m_fd, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&peer), len) == sizeof answer)
                ++m_sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

// Shows a dialog once and ends it: fonts, style and pictures are loaded once per process, not by
// the search measured.
void warmUp()
{
    CSearchDlg dlg;
    dlg.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    dlg.reject();
}

void BM_LanSearchFiveSeconds(benchmark::State& state)
{
    warmUp();
    for (auto _ : state) {
        Responder responder;
        dud::platform::SettingsStore store(CCMSApp::vs_sSettingsStore);
        store.setValue("LanSearch", "Address", "127.0.0.1");
        store.setValue("LanSearch", "Port", responder.port());
        CXmlObj document;
        document.m_F_b_LoadXML("<root><NVR/></root>");
        QStringList keys;
        CSearchDlg dlg;
        dlg.m_S_SetDocument(&document, &keys);

        const auto wallStart = std::chrono::steady_clock::now();
        const double guiStart = cpuSeconds(RUSAGE_THREAD);
        const double processStart = cpuSeconds(RUSAGE_SELF);
        dlg.show();
        while (dlg.m_F_b_Searching())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double gui = cpuSeconds(RUSAGE_THREAD) - guiStart;
        const double process = cpuSeconds(RUSAGE_SELF) - processStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

        state.SetIterationTime(wall);
        state.counters["rows"] = dlg.m_F_p_List()->topLevelItemCount();
        state.counters["answers_sent"] = responder.sent();
        state.counters["gui_cpu_ms"] = gui * 1000;
        state.counters["process_cpu_ms"] = process * 1000;
        state.counters["gui_cpu_percent_of_core"] = 100 * gui / wall;
        state.counters["process_cpu_percent_of_core"] = 100 * process / wall;
        dlg.reject();
    }
}
BENCHMARK(BM_LanSearchFiveSeconds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A private configuration folder: the search target setting is never the user's.
    QTemporaryDir scratch;
    setenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit().constData(), 1);
    dud::bench::usePrivateNamespace();
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return dud::bench::runBenchmarks(argc, argv);
}
