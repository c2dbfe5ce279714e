#pragma once
// The GUI thread's share of the picture hand-over benchmarks.

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <functional>

namespace dud::bench {

// Warms up, then times the GUI thread's event handling after each `prepare` (untimed): the
// share of a second at 25 frames goes to gui_percent.
inline void measureGuiShare(benchmark::State& state, const std::function<void()>& prepare) {
    for (int i = 0; i < 5; ++i) {
        prepare();
        QApplication::processEvents();
    }
    double guiSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QApplication::processEvents();
        guiSeconds += double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["gui_percent"] = 100.0 * 25.0 * guiSeconds / double(state.iterations());
}

} // namespace dud::bench
