#pragma once
// The decoded picture of one channel: one YV12 picture with its bitmap header, written by a
// decoding worker of the decoder service and drawn by tiles and e-map windows. Writer and readers
// keep the shared picture's protocol (common/SharedPicture.h): the writer clears the frame time
// before it rewrites the picture and publishes it after; a reader reads through a LivePicture.

#include <consoleshared/HalvernExport.h>

#include <common/CShareMem.h>
#include <common/SharedPicture.h>

#include <common/WinRecords.h>

#include <cstddef>
#include <cstdint>
#include <string>

class HALVERN_EXPORT CShmDecVideo : public CShareMem {
public:
    using st_BitmapInfoHeader = BITMAPINFOHEADER;

    // The picture record; the YV12 pixels follow it (at offset 48 of the mapping).
    struct st_VideoDecInfo {
        uint64_t nFrameTime;   // time of the encoded frame the picture came from
        st_BitmapInfoHeader stBmpInfo;
    };

    static constexpr uint32_t vs_nFourccYV12 = 0x32315659;  // "YV12"
    static constexpr int vs_nPictureSize_Main = 7558272;
    static constexpr int vs_nPictureSize_Sec = 777600;
    static constexpr int vs_nRecordSpare = 56;              // record and spare bytes of a mapping

    CShmDecVideo() = default;
    virtual ~CShmDecVideo() = default;

    // Sets *pp to null (when pp is not null), closes the mapping and frees the object.
    virtual void m_S_DeleteSelf(CShmDecVideo** pp) = 0;
    // Clears the picture and writes the fixed bitmap-header fields; nothing while unbound.
    virtual void m_S_ResetBuf() = 0;

    // The reading side: the picture record, or null while unbound or when its header claims a
    // picture larger than the mapping holds (width, height or image size out of range). Live:
    // read it through m_F_o_Live.
    st_VideoDecInfo* m_F_p_GetReadData() const;
    // The picture as a live record for the shared picture's readers; empty while unbound.
    dud::common::LivePicture m_F_o_Live() const;
    // The writing side: the picture record, null while unbound.
    st_VideoDecInfo* m_F_p_GetWriteData() const;
    // The pixel bytes after the record and how many there are (0 while unbound).
    uint8_t* m_F_p_GetPixels() const;
    int m_F_n_GetPictureBytes() const { return m_F_p_Bound() ? vm_nPictureBytes : 0; }

    // Writer: marks the picture as being rewritten, before its pixels or header change.
    void m_S_BeginPicture();
    // Writer: publishes the picture's frame time after its pixels and header are written.
    void m_S_PublishFrameTime(uint64_t frameTime);
    // Reader: the frame time, acquired (0 while unbound, rewritten, or before the first picture).
    uint64_t m_F_n_GetFrameTime() const;
    // The same for a party that holds the record itself rather than this mapping (the console
    // player's play slots), followed by `pixelBytes` bytes of pixels.
    static dud::common::LivePicture s_F_o_Live(st_VideoDecInfo* record, int pixelBytes);
    static void s_S_BeginPicture(st_VideoDecInfo& record);
    static void s_S_PublishFrameTime(st_VideoDecInfo& record, uint64_t frameTime);
    static uint64_t s_F_n_FrameTimeOf(const st_VideoDecInfo& record);
    // The writer's header: written between s_S_BeginPicture and s_S_PublishFrameTime; read back
    // by the writer only (readers take it with the picture through s_F_o_Live).
    static void s_S_WriteHeader(st_VideoDecInfo& record, const st_BitmapInfoHeader& header);
    static st_BitmapInfoHeader s_F_st_WrittenHeader(const st_VideoDecInfo& record);

protected:
    // Maps `pictureBytes` + 56 bytes under `name`; 1, or 0 with a null pointer. Only the writer's
    // bind (with `create`) resets the picture, so a reader binding never blanks live video.
    int m_F_n_Init(const std::string& name, int pictureBytes, bool create);
    st_VideoDecInfo* m_F_p_Bound() const;

private:
    st_VideoDecInfo* pm_stVideoDecInfo = nullptr;
    int vm_nPictureBytes = 0;
};

static_assert(sizeof(CShmDecVideo::st_BitmapInfoHeader) == 40);
static_assert(offsetof(CShmDecVideo::st_VideoDecInfo, stBmpInfo) == 8);
static_assert(sizeof(CShmDecVideo::st_VideoDecInfo) == 48);
static_assert(offsetof(CShmDecVideo::st_VideoDecInfo, stBmpInfo) +
              offsetof(CShmDecVideo::st_BitmapInfoHeader, biWidth) == 12);
static_assert(offsetof(CShmDecVideo::st_VideoDecInfo, stBmpInfo) +
              offsetof(CShmDecVideo::st_BitmapInfoHeader, biSizeImage) == 28);

// The picture of (recorder, camera, stream), named "DUD_VDEC_%03d%03d%01d".
class HALVERN_EXPORT CShmDecVideo_DUD : public CShmDecVideo {
public:
    // Binds at once unless `recorder` is -1 (then unbound until m_S_Init).
    CShmDecVideo_DUD(int recorder, int camera, int stream, bool create);
    // 7,558,272 picture bytes for stream 0, 777,600 for any other.
    void m_S_Init(int recorder, int camera, int stream, bool create);

    void m_S_DeleteSelf(CShmDecVideo** pp) override;
    void m_S_ResetBuf() override;
    virtual void m_S_DeleteSelf(CShmDecVideo_DUD** pp);
};
