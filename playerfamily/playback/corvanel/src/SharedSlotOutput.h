#pragma once
// The local slot output: the player family's shared records of one play slot and the one sound
// record, written through the records' own accessors, so a reader in another thread or process
// never sees half a time.

#include <corvanel/PlaybackPorts.h>

#include <sarnoth/ShareRecords.h>

namespace dud::corvanel::internal {

class SharedSlotOutput : public SlotOutput {
public:
    SharedSlotOutput(MyLib::PB_INFO_S* info, MyLib::VIDEO_D_S* video, MyLib::TEXT_S* text, MyLib::AUDIO_D_S* audio);

    int channel() const override;
    bool secondStream() const override;
    Yqx_Def::CAM_FISHEYE_INFO_S* fisheye() override;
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
    uint64_t textTime() const override;
    void setSound(uint64_t time, const uint8_t* pcm, size_t length) override;

private:
    MyLib::PB_INFO_S* m_pInfo;
    MyLib::VIDEO_D_S* m_pVideo;
    MyLib::TEXT_S* m_pText;
    MyLib::AUDIO_D_S* m_pAudio;
    Yqx_Def::CAM_FISHEYE_INFO_S m_stNoFisheye {};
};

} // namespace dud::corvanel::internal
