/*
 * Forwards playback calls to a global ::CWaveOut that it owns.
 */
#include <oskavel/CWaveOut.h>

#include <common/CWaveOut.h>

namespace MyLib {

CWaveOut::CWaveOut() : m_pWave(std::make_unique<::CWaveOut>()) {}
CWaveOut::~CWaveOut() = default;

bool CWaveOut::m_F_n_WaveOpen(const WAVEFORMATEX* format, uint64_t notifyWnd) {
    return m_pWave->m_F_n_WaveOpen(format, notifyWnd);
}

void CWaveOut::m_S_WavePlay(const BYTE* data, int length) {
    // The inner size is unsigned, so a length of -1 would turn into about four billion; zero and
    // below go on as null with size 0.
    m_pWave->m_S_WavePlay(length > 0 ? data : nullptr, length > 0 ? static_cast<uint32_t>(length) : 0);
}

void CWaveOut::m_S_WaveClose() {
    m_pWave->m_S_WaveClose();
}

bool CWaveOut::m_F_n_IsOpen() const {
    return m_pWave->m_F_n_IsOpen();
}

int CWaveOut::m_F_n_UseBuf() const {
    return m_pWave->m_F_n_UseBuf();
}

} // namespace MyLib
