/*
 * Copies a play slot's pictures, camera name, text and sound into shared records that readers
 * watch by their time stamps. A picture arrives whole through putPicture, or is decoded in place
 * between pictureArea and pictureWritten; either way it counts as unfinished until showFrame sets
 * its time. Text and sound follow the same order, content first and time last. Any of the four
 * records may be null, and calls that concern a missing one do nothing or return a neutral value.
 */
#include "SharedSlotOutput.h"

#include <algorithm>
#include <cstring>

namespace dud::corvanel::internal {

SharedSlotOutput::SharedSlotOutput(MyLib::PB_INFO_S* info, MyLib::VIDEO_D_S* video, MyLib::TEXT_S* text,
                                   MyLib::AUDIO_D_S* audio)
    : m_pInfo(info), m_pVideo(video), m_pText(text), m_pAudio(audio) {}

int SharedSlotOutput::channel() const { return m_pInfo ? m_pInfo->Channel : -1; }

bool SharedSlotOutput::secondStream() const { return m_pInfo && m_pInfo->SecondStream != 0; }

// Without a play record the caller gets this object's own settings, so the pointer is never null,
// but what is written there reaches no reader.
Yqx_Def::CAM_FISHEYE_INFO_S* SharedSlotOutput::fisheye() { return m_pInfo ? &m_pInfo->Fisheye : &m_stNoFisheye; }

bool SharedSlotOutput::putPicture(const BITMAPINFOHEADER& header, const uint8_t* pixels, size_t bytes) {
    // With no picture record there is nothing to fill, and the picture counts as delivered.
    if (!m_pVideo)
        return true;
    // Checked before beginPicture, so a refused picture leaves the shown one untouched.
    if (!pixels || bytes > sizeof m_pVideo->Pixels)
        return false;
    // Readers see the picture as being rewritten until showFrame publishes its time.
    sarnoth::beginPicture(*m_pVideo);
    std::memcpy(m_pVideo->Pixels, pixels, bytes);
    sarnoth::livePicture(*m_pVideo).writeHeader(header);
    return true;
}

SlotOutput::PictureArea SharedSlotOutput::pictureArea() {
    if (!m_pVideo)
        return {};
    // The decoder writes there next: the picture is being rewritten until showFrame.
    sarnoth::beginPicture(*m_pVideo);
    return {m_pVideo->Pixels, sizeof m_pVideo->Pixels};
}

void SharedSlotOutput::pictureWritten(const BITMAPINFOHEADER& header) {
    if (m_pVideo)
        sarnoth::livePicture(*m_pVideo).writeHeader(header);
}

void SharedSlotOutput::showFrame(uint64_t time, uint8_t frameType, bool noVideo) {
    if (m_pVideo)
        sarnoth::setPictureTime(*m_pVideo, time);
    if (m_pInfo) {
        // The top bit is dropped: 0x81 is stored as 0x01.
        sarnoth::setFrameType(*m_pInfo, frameType & 0x7F);
        sarnoth::setNoVideo(*m_pInfo, noVideo);
    }
}

void SharedSlotOutput::setNoVideo(bool noVideo) {
    if (m_pInfo)
        sarnoth::setNoVideo(*m_pInfo, noVideo);
}

void SharedSlotOutput::showBlank(uint64_t time) {
    if (m_pVideo) {
        const dud::common::LivePicture live = sarnoth::livePicture(*m_pVideo);
        BITMAPINFOHEADER header = live.writtenHeader();
        // A picture that already has a size keeps it; only a header without one becomes 100 x 100.
        if (header.biWidth <= 0 || header.biHeight <= 0) {
            header.biWidth = 100;
            header.biHeight = 100;
            live.beginRewrite();
            live.writeHeader(header);
        }
        sarnoth::setPictureTime(*m_pVideo, time);
    }
    setNoVideo(true);
}

void SharedSlotOutput::setCamName(const std::string& name) {
    if (!m_pInfo)
        return;
    // The whole zero-filled field is copied, so a shorter name leaves no tail of the old one; a
    // longer name is cut to leave a final zero.
    char buffer[sizeof m_pInfo->CamName] = {};
    std::memcpy(buffer, name.data(), std::min(name.size(), sizeof buffer - 1));
    std::memcpy(m_pInfo->CamName, buffer, sizeof buffer);
}

uint64_t SharedSlotOutput::pictureTime() const { return m_pVideo ? sarnoth::pictureTime(*m_pVideo) : 0; }

void SharedSlotOutput::setText(uint64_t time, const char* text, size_t length) {
    if (!m_pText)
        return;
    const size_t n = text ? strnlen(text, std::min(length, sizeof m_pText->Text - 1)) : 0;
    // The text before its time: a reader that sees the new time sees the new text.
    if (n)
        std::memcpy(m_pText->Text, text, n);
    m_pText->Text[n] = 0;
    sarnoth::setTextTime(*m_pText, time);
}

void SharedSlotOutput::clearText() {
    if (m_pText)
        sarnoth::clearText(*m_pText);
}

uint64_t SharedSlotOutput::textTime() const { return m_pText ? sarnoth::textTime(*m_pText) : 0; }

void SharedSlotOutput::setSound(uint64_t time, const uint8_t* pcm, size_t length) {
    if (!m_pAudio)
        return;
    // Sound beyond the record's size is cut off; null data gives length 0 but still sets a new
    // time.
    const size_t n = pcm ? std::min(length, sizeof m_pAudio->Data) : 0;
    if (n)
        std::memcpy(m_pAudio->Data, pcm, n);
    m_pAudio->Length = static_cast<uint32_t>(n);
    sarnoth::setSoundTime(*m_pAudio, time);
}

} // namespace dud::corvanel::internal
