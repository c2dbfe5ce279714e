// One pass of the streaming service over all 2048 channel streams with no work to do: 16
// recorders of 64 cameras in system.xml, the demand table present and every stamp unchanged
// since the load (so every slot has long been idle and holds no recorder object). The anchor is
// the least such a pass can cost: reading the 2048 stamps of the table.

#include "CRivenholtDlg.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShmRunTick.h>
#include <testsupport/TestEnvironment.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void writeSystemXml() {
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/DUD_Data";
    std::filesystem::create_directories(folder);
    std::ofstream xml(folder + "/system.xml");
    xml << "<root><NVR>";
    for (int n = 0; n < CRivenholtDlg::vs_nMaxNvr; ++n)
        xml << "<N" << (n < 10 ? "00" : "0") << n << " Type=\"1\" IP=\"127.0.0.1\" UID=\"admin\" PWD=\"\""
            << " RtspPort=\"554\" HttpPort=\"80\" StreamType=\"1\" CamCount=\"64\"/>";
    xml << "</NVR></root>";
}

// Every slot stamped once, before the service reads the table.
void stampAll(CShmRunTick& table) {
    for (int n = 0; n < CRivenholtDlg::vs_nMaxNvr; ++n)
        for (int c = 0; c < CRivenholtDlg::vs_nMaxCam; ++c)
            for (int s = 0; s < 2; ++s)
                table.m_F_b_StampDemand(n, c, s, 12345u + static_cast<uint32_t>(n * 128 + c * 2 + s));
}

void BM_RivenholtIdlePass(benchmark::State& state) {
    CShmRunTick table;
    table.m_F_n_Init(true);
    stampAll(table);
    CRivenholtDlg dlg;
    dlg.m_S_LoadCamCount();
    // Past the idle count, as after the first seconds of a running service.
    for (int i = 0; i <= CRivenholtDlg::vs_nIdlePasses; ++i)
        dlg.m_S_PollRunTick();
    for (auto _ : state)
        dlg.m_S_PollRunTick();
    for (int slot = 0; slot < CRivenholtDlg::vs_nSlots; ++slot)
        if (dlg.m_F_p_GetObject(slot))
            state.SkipWithError("a recorder object was made");
    state.counters["channels"] = CRivenholtDlg::vs_nSlots;
}
BENCHMARK(BM_RivenholtIdlePass)->Unit(benchmark::kMicrosecond);

// The anchor: the 2048 stamps read and compared with the last ones, nothing else.
void BM_ReadAllStamps(benchmark::State& state) {
    CShmRunTick table;
    table.m_F_n_Init(true);
    stampAll(table);
    std::vector<uint32_t> last(CShmRunTick::vs_nMaxNum);
    for (int slot = 0; slot < CShmRunTick::vs_nMaxNum; ++slot)
        last[size_t(slot)] = table.m_F_n_GetStreamTick(slot);
    for (auto _ : state) {
        int changed = 0;
        for (int slot = 0; slot < CShmRunTick::vs_nMaxNum; ++slot)
            changed += table.m_F_n_GetStreamTick(slot) != last[size_t(slot)];
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_ReadAllStamps)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    dud::test::setUpProcessEnvironment();
    std::atexit(dud::test::cleanUpProcessEnvironment);
    writeSystemXml();
    QCoreApplication app(argc, argv);   // the service's timers need one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
