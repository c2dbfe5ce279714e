#pragma once
// The engine's output into one console play slot: picture, kind, no-video flag, camera name and
// text line of the slot's records, and the sound block. Also tells the source maker which
// recorder the slot plays (the engine asks a slot's channel on the thread that then makes its
// source).

#include "CRemoteRecordSource.h"

#include <dovrakin/CShmPlayback.h>

#include <corvanel/PlaybackPorts.h>

#include <atomic>

namespace dud::dovrakin::internal {

// The recorder of the slot whose channel this thread asked last; null when none.
const RemoteTarget* currentTarget();
// Sets it for a source made on this thread outside a slot (an export).
void setCurrentTarget(const RemoteTarget* target);

// The sound block's layout as this library writes it.
#pragma pack(push, 1)
struct SoundBlock {
    uint64_t time;
    uint32_t length;
    uint8_t pcm[sizeof(CShmPlaybackAudio::stDef_Audio) - 12];
};
#pragma pack(pop)
static_assert(sizeof(SoundBlock) == sizeof(CShmPlaybackAudio::stDef_Audio));

// The block's time, stored after its PCM and length (release): a reader that loads the new time
// (acquire) sees the sound it dates.
inline uint64_t soundTime(const SoundBlock& b) {
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(b.time)).load(std::memory_order_acquire);
}
inline void setSoundTime(SoundBlock& b, uint64_t time) {
    std::atomic_ref<uint64_t>(b.time).store(time, std::memory_order_release);
}

class ConsoleSlotOutput : public dud::corvanel::SlotOutput {
public:
    ConsoleSlotOutput(CShmPlaybackCamInfo::stDef_Info* info, CShmPlaybackCamVideo::st_VideoDecInfo* video,
                      CShmPlaybackCamText::stDef_Text* text, CShmPlaybackAudio::stDef_Audio* audio,
                      RemoteTarget target);

    int channel() const override;
    bool secondStream() const override;
    Yqx_Def::CAM_FISHEYE_INFO_S* fisheye() override { return &m_stFisheye; }
    bool putPicture(const BITMAPINFOHEADER& header, const uint8_t* pixels, size_t bytes) override;
    PictureArea pictureArea() override;
    void pictureWritten(const BITMAPINFOHEADER& header) override;
    void showFrame(uint64_t time, uint8_t frameType, bool noVideo) override;
    void setNoVideo(bool noVideo) override;
    void showBlank(uint64_t time) override;
    void setCamName(const std::string& name) override;
    uint64_t pictureTime() const override;
    void setText(uint64_t time, const char* text, size_t length) override;
    void clearText() override;
    uint64_t textTime() const override { return m_nTextTime.load(); }
    void setSound(uint64_t time, const uint8_t* pcm, size_t length) override;

private:
    CShmPlaybackCamInfo::stDef_Info* m_pInfo;
    CShmPlaybackCamVideo::st_VideoDecInfo* m_pVideo;
    CShmPlaybackCamText::stDef_Text* m_pText;
    SoundBlock* m_pSound;
    RemoteTarget m_stTarget;
    Yqx_Def::CAM_FISHEYE_INFO_S m_stFisheye {};
    std::atomic<uint64_t> m_nTextTime {0};
};

} // namespace dud::dovrakin::internal
