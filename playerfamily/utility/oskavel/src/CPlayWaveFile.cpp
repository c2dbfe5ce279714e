#include <oskavel/CPlayWaveFile.h>

#include "PcmPlayer.h"
#include "WaveFileReader.h"

#include <platform/Debug.h>

#include <QMetaObject>
#include <QObject>

namespace MyLib {

using dud::oskavel::internal::PcmPlayer;

CPlayWaveFile::CPlayWaveFile() = default;

CPlayWaveFile::~CPlayWaveFile() {
    m_S_ReleaseAudioBuf();
    delete m_pWnd.data();
}

void CPlayWaveFile::m_S_LoadFile(const char* file, std::string& error, QWidget* /*parent*/) {
    error.clear();
    if (!m_pWnd) {
        m_pWnd = new QObject;
        m_pWnd->setObjectName(QStringLiteral("PlayWaveFile"));
    }
    m_S_ReleaseAudioBuf();
    const std::string name = file ? file : "";
    dud::oskavel::internal::WaveFileData wave;
    std::string reason;
    bool opened = false;
    if (!dud::oskavel::internal::readWaveFile(name, wave, reason, opened)) {
        error = opened ? "Wave File Error : " + reason + " : " + name : "Open File Error : " + name;
        if (!opened)
            dud::platform::debugLine("CPlayWaveFile: cannot open '" + name + "': " + reason);
        return;
    }
    const size_t frame = wave.format.nBlockAlign ? wave.format.nBlockAlign : 1;
    if (wave.samples.size() / 2 < frame) {
        // Halves without a whole frame would finish at once, and a loop of them would spin.
        error = "Wave File Error : too little sound data : " + name;
        return;
    }
    m_Format = wave.format;
    const unsigned first = unsigned(wave.samples.size() / 2);
    const unsigned second = unsigned(wave.samples.size() - first);
    if (!m_Buf[0].m_F_p_MemAlloc(first) || !m_Buf[1].m_F_p_MemAlloc(second)) {
        error = "Wave File Error : out of memory : " + name;
        m_S_ReleaseAudioBuf();
        return;
    }
    m_Buf[0].m_F_n_MemCopy(wave.samples.data(), first, 0);
    m_Buf[1].m_F_n_MemCopy(wave.samples.data() + first, second, 0);

    const uint64_t load = ++m_nLoads;
    QObject* wnd = m_pWnd.data();
    auto device = std::make_unique<PcmPlayer>([this, wnd, load](int half, uint64_t generation) {
        // The handling runs on the loading thread; reports of dropped halves are left out there.
        QMetaObject::invokeMethod(
            wnd,
            [this, load, half, generation] {
                if (m_pDevice && load == m_nLoads && generation == m_pDevice->generation())
                    OnAudioWomDone(half);
            },
            Qt::QueuedConnection);
    });
    if (m_Format.wFormatTag != WAVE_FORMAT_PCM ||
        !device->open(m_Format.nSamplesPerSec, m_Format.nChannels, m_Format.wBitsPerSample)) {
        error = "Open Device Error : " + name;
        m_S_ReleaseAudioBuf();
        return;
    }
    m_pDevice = std::move(device);
    m_bPaused = false;
    m_bStopped = true;
    m_nNextHalf = 0;
}

void CPlayWaveFile::m_S_Play(bool loop) {
    if (!m_pDevice)
        return;
    m_bLoop = loop;
    if (m_bPaused) {
        m_pDevice->resume();
        m_bPaused = false;
        m_bStopped = false;
        // Halves that finished just before the pause are handled now, so a loop goes on and a
        // single play still ends.
        std::vector<int> held;
        held.swap(m_vHeldDone);
        for (int half : held)
            OnAudioWomDone(half);
    } else if (m_bStopped) {
        for (CMemManage& half : m_Buf)
            m_pDevice->queue(half.m_F_p_GetMemPoint(), half.m_F_n_GetMemSize(), int(&half - m_Buf));
        m_nNextHalf = 0;
        m_bStopped = false;
    }
}

void CPlayWaveFile::m_S_Pause() {
    if (!m_pDevice || m_bPaused || m_bStopped)
        return;
    m_pDevice->pause();
    m_bPaused = true;
}

void CPlayWaveFile::m_S_Stop() {
    if (!m_pDevice || m_bPaused || m_bStopped)
        return;
    m_vHeldDone.clear();
    m_pDevice->reset();
    m_bStopped = true;
}

void CPlayWaveFile::m_S_SetWaveVolume(DWORD volume) {
    m_nVolume = volume;
    if (m_pDevice)
        m_pDevice->setVolume(volume);
}

void CPlayWaveFile::m_S_ReleaseAudioBuf() {
    if (m_pDevice && !m_bPaused && !m_bStopped) {
        m_pDevice->reset();
        m_bStopped = true;
    }
    m_vHeldDone.clear();
    m_bPaused = false;
    m_bStopped = true;
    m_pDevice.reset(); // closes the device
    for (CMemManage& half : m_Buf)
        half.m_S_DelMem();
}

void CPlayWaveFile::OnAudioWomDone(int half) {
    if (m_bPaused && m_pDevice) {
        // The device reports what it finished before the pause late; keep it for the resume.
        m_vHeldDone.push_back(half);
        return;
    }
    if (m_bStopped || !m_pDevice)
        return;
    if (m_bLoop) {
        // The halves finish in turn: the one that finished goes to the back of the queue.
        m_pDevice->queue(m_Buf[half].m_F_p_GetMemPoint(), m_Buf[half].m_F_n_GetMemSize(), half);
        m_nNextHalf = 1 - half;
    } else if (half == 1) {
        m_vHeldDone.clear();
        m_pDevice->reset();
        m_bStopped = true;
    }
}

} // namespace MyLib
