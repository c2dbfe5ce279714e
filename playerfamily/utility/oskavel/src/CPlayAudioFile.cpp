/*
 * Plays a mix of decoded sound files and repeats it until a time limit runs out. m_S_SetInfo
 * decodes a file and adds its samples to the shared buffer m_vSound, so it must come before
 * m_S_Start, which does nothing until m_pWnd exists. Start and end requests go through one-shot
 * timers, so OnTimer does the playing and stopping from the event loop. The player's completion
 * report is queued to m_pWnd, where OnComplete rewinds and arms the repeat timer.
 */
#include <oskavel/CPlayAudioFile.h>

#include "AudioFileDecoder.h"
#include "PcmPlayer.h"

#include <platform/Tick.h>

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace MyLib {

using dud::oskavel::internal::PcmPlayer;

CPlayAudioFile::CPlayAudioFile() = default;

CPlayAudioFile::~CPlayAudioFile() {
    m_pGraph.reset(); // stops the player thread before the timers' owner goes
    delete m_pWnd.data();
}

DWORD CPlayAudioFile::m_F_n_GetTickCount() const {
    return static_cast<DWORD>(dud::platform::monotonicMs());
}

void CPlayAudioFile::m_S_SetInfo(const char* file, QWidget* /*parent*/, int seconds, std::string& error) {
    error.clear();
    if (!m_pWnd) {
        m_pWnd = new QObject;
        m_pWnd->setObjectName(QStringLiteral("PlayAudioFile"));
        for (int i = 0; i < 4; ++i) {
            m_pTimers[i] = new QTimer(m_pWnd);
            m_pTimers[i]->setSingleShot(true); // every timer is killed when it fires
            // arm and kill turn an id back into an index by subtracting kTimerRepeat, so the four
            // ids must be consecutive and start there.
            const int id = kTimerRepeat + i;
            QObject::connect(m_pTimers[i], &QTimer::timeout, m_pWnd, [this, id] { OnTimer(id); });
        }
    }
    if (!m_pGraph) {
        QObject* wnd = m_pWnd.data();
        auto graph = std::make_unique<PcmPlayer>([this, wnd](int, uint64_t generation) {
            QMetaObject::invokeMethod(
                wnd,
                [this, generation] {
                    // A report can still be queued when the player is reset, so one from an
                    // earlier generation is ignored.
                    if (m_pGraph && generation == m_pGraph->generation())
                        OnComplete();
                },
                Qt::QueuedConnection);
        });
        if (!graph->open(dud::oskavel::internal::kDecodedRate, dud::oskavel::internal::kDecodedChannels, 16)) {
            error = "Can't Create Graph Builder";
            return;
        }
        m_pGraph = std::move(graph);
    }
    m_nLimitMs = seconds < 0 ? kNoLimit : DWORD(seconds) * 1000u;
    const std::string name = file ? file : "";
    if (name == m_strFile)
        return;
    m_strFile = name;
    std::vector<int16_t> pcm;
    if (!dud::oskavel::internal::decodeAudioFile(name, pcm))
        return;
    // The player reads the sound in place: it must not play while the sound changes.
    if (m_bRunning)
        stopAndRewind();
    // A longer new sound first extends the mix with silence. Sums are clamped, so 30000 + 10000
    // gives 32767 instead of wrapping to a negative sample.
    if (pcm.size() > m_vSound.size())
        m_vSound.resize(pcm.size(), 0);
    for (size_t i = 0; i < pcm.size(); ++i)
        m_vSound[i] = int16_t(std::clamp(int32_t(m_vSound[i]) + pcm[i], -32768, 32767));
}

void CPlayAudioFile::m_S_Start() {
    if (m_pWnd)
        arm(kTimerStart, 10);
}

void CPlayAudioFile::m_S_End() {
    if (m_pWnd)
        arm(kTimerEnd, 10);
}

void CPlayAudioFile::arm(int id, int ms) {
    m_pTimers[id - kTimerRepeat]->start(ms);
}

void CPlayAudioFile::kill(int id) {
    m_pTimers[id - kTimerRepeat]->stop();
}

void CPlayAudioFile::play() {
    if (!m_pGraph || m_bRunning || m_vSound.empty())
        return;
    m_pGraph->queue(reinterpret_cast<const uint8_t*>(m_vSound.data()), m_vSound.size() * sizeof(int16_t), 0);
    m_bRunning = true;
}

void CPlayAudioFile::stopAndRewind() {
    if (m_pGraph)
        m_pGraph->reset();
    m_bRunning = false;
}

void CPlayAudioFile::OnComplete() {
    stopAndRewind();
    arm(kTimerRepeat, 1000);
}

void CPlayAudioFile::OnTimer(int id) {
    switch (id) {
    case kTimerRepeat:
        // With a 5 s limit and a 3 s sound, the sound ends at 3 s, starts again at 4 s and is cut
        // by the check timer just after 5 s. The unsigned difference stays right when the tick
        // count wraps.
        if (m_F_n_GetTickCount() - m_nStartTick < m_nLimitMs) {
            stopAndRewind();
            play();
        }
        break;
    case kTimerCheck:
        if (m_F_n_GetTickCount() - m_nStartTick > m_nLimitMs)
            stopAndRewind();
        else
            arm(kTimerCheck, 100);
        break;
    case kTimerStart:
        play();
        if (m_nLimitMs != kNoLimit)
            arm(kTimerCheck, 100);
        // The check timer armed above cannot fire before this handler returns, so it sees the new
        // start tick.
        m_nStartTick = m_F_n_GetTickCount();
        break;
    case kTimerEnd:
        kill(kTimerRepeat);
        kill(kTimerCheck);
        stopAndRewind();
        break;
    default:
        break;
    }
}

} // namespace MyLib
