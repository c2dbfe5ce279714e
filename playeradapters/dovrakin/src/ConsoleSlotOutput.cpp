/*
 * Carries one play slot's decoded picture, text line and sound from the engine into the slot's
 * records. A picture gets there by one of two routes: putPicture copies finished pixels, while
 * pictureArea lends the room behind the record and pictureWritten adds the header afterwards.
 * Either way it counts as being rewritten until showFrame publishes its time, so that call comes
 * last. A record given as null is skipped by the methods that would write to it.
 */
#include "ConsoleSlotOutput.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace dud::dovrakin::internal {
namespace {

// One per thread, so slots being set up on different threads don't see each other's recorder.
thread_local const RemoteTarget* t_pTarget = nullptr;

} // namespace

const RemoteTarget* currentTarget() { return t_pTarget; }
void setCurrentTarget(const RemoteTarget* target) { t_pTarget = target; }

// Keeps the record pointers without owning them, so the blocks must outlive this object; the
// target is its own copy.
ConsoleSlotOutput::ConsoleSlotOutput(CShmPlaybackCamInfo::stDef_Info* info,
                                     CShmPlaybackCamVideo::st_VideoDecInfo* video,
                                     CShmPlaybackCamText::stDef_Text* text, CShmPlaybackAudio::stDef_Audio* audio,
                                     RemoteTarget target)
    : m_pInfo(info), m_pVideo(video), m_pText(text), m_pSound(reinterpret_cast<SoundBlock*>(audio)),
      m_stTarget(std::move(target)) {}

int ConsoleSlotOutput::channel() const {
    // The pointer leads into this object, so it may be used only while the object lives.
    t_pTarget = &m_stTarget;
    return m_pInfo ? m_pInfo->nCamera : -1;
}

bool ConsoleSlotOutput::secondStream() const { return m_pInfo && m_pInfo->byLowBitRate != 0; }

bool ConsoleSlotOutput::putPicture(const BITMAPINFOHEADER& header, const uint8_t* pixels, size_t bytes) {
    // With no video record the picture is dropped, yet this counts as success; false means missing
    // or oversized pixels.
    if (!m_pVideo)
        return true;
    // Checked before the rewrite begins, so a refused picture leaves the previous one readable.
    if (!pixels || bytes > static_cast<size_t>(CShmPlaybackCamVideo::vs_nPictureBytes))
        return false;
    // The pixels follow the record, as in the slot's block; readers see the picture as being
    // rewritten until showFrame publishes its time.
    CShmDecVideo::s_S_BeginPicture(*m_pVideo);
    std::memcpy(reinterpret_cast<uint8_t*>(m_pVideo) + sizeof *m_pVideo, pixels, bytes);
    CShmDecVideo::s_S_WriteHeader(*m_pVideo, header);
    return true;
}

corvanel::SlotOutput::PictureArea ConsoleSlotOutput::pictureArea() {
    if (!m_pVideo)
        return {};
    // The decoder writes there next: the picture is being rewritten until showFrame.
    CShmDecVideo::s_S_BeginPicture(*m_pVideo);
    return {reinterpret_cast<uint8_t*>(m_pVideo) + sizeof *m_pVideo,
            static_cast<size_t>(CShmPlaybackCamVideo::vs_nPictureBytes)};
}

void ConsoleSlotOutput::pictureWritten(const BITMAPINFOHEADER& header) {
    if (m_pVideo)
        CShmDecVideo::s_S_WriteHeader(*m_pVideo, header);
}

void ConsoleSlotOutput::showFrame(uint64_t time, uint8_t frameType, bool noVideo) {
    if (m_pVideo)
        CShmDecVideo::s_S_PublishFrameTime(*m_pVideo, time);
    if (m_pInfo) {
        // The top bit is masked off: 0x81 is stored as kind 1.
        setRecordKind(*m_pInfo, frameType & 0x7F);
        dovrakin::setNoVideo(*m_pInfo, noVideo);
    }
}

void ConsoleSlotOutput::setNoVideo(bool noVideo) {
    if (m_pInfo)
        dovrakin::setNoVideo(*m_pInfo, noVideo);
}

void ConsoleSlotOutput::showBlank(uint64_t time) {
    if (m_pVideo) {
        BITMAPINFOHEADER header = CShmDecVideo::s_F_st_WrittenHeader(*m_pVideo);
        // Without a usable size yet, a 100 x 100 header stands in; otherwise the last picture's
        // header stays and only its time moves on.
        if (header.biWidth <= 0 || header.biHeight <= 0) {
            header.biWidth = 100;
            header.biHeight = 100;
            CShmDecVideo::s_S_BeginPicture(*m_pVideo);
            CShmDecVideo::s_S_WriteHeader(*m_pVideo, header);
        }
        CShmDecVideo::s_S_PublishFrameTime(*m_pVideo, time);
    }
    setNoVideo(true);
}

void ConsoleSlotOutput::setCamName(const std::string& name) {
    if (m_pInfo)
        m_pInfo->szCamName.set(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdU16String());
}

uint64_t ConsoleSlotOutput::pictureTime() const {
    return m_pVideo ? CShmDecVideo::s_F_n_FrameTimeOf(*m_pVideo) : 0;
}

void ConsoleSlotOutput::setText(uint64_t time, const char* text, size_t length) {
    if (!m_pText)
        return;
    // Stops at the first NUL or at length: "AB", NUL, "C" with length 4 gives 2. Null text gives
    // an empty line.
    const size_t n = text ? strnlen(text, length) : 0;
    m_pText->szText.set(QString::fromUtf8(text, static_cast<qsizetype>(n)).toStdU16String());
    m_nTextTime = time;
}

void ConsoleSlotOutput::clearText() {
    // The text time keeps its last value.
    if (m_pText)
        m_pText->szText.set(u"");
}

void ConsoleSlotOutput::setSound(uint64_t time, const uint8_t* pcm, size_t length) {
    if (!m_pSound)
        return;
    // Sound beyond the block's room is cut off. Null PCM gives length 0, but its time is still
    // published.
    const size_t n = pcm ? std::min(length, sizeof m_pSound->pcm) : 0;
    if (n)
        std::memcpy(m_pSound->pcm, pcm, n);
    m_pSound->length = static_cast<uint32_t>(n);
    setSoundTime(*m_pSound, time);
}

} // namespace dud::dovrakin::internal
