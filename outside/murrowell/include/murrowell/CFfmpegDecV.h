#pragma once
// Video decoders of the codec library: one object decodes one stream, frame by frame, into YV12
// pictures (the Y plane, then the V plane, then the U plane, each tightly packed; the chroma planes
// are (width + 1) / 2 by (height + 1) / 2). An object serves one thread at a time.

#include <murrowell/MurrowellExport.h>

#include <common/WinRecords.h>

#include <cstdint>
#include <memory>

class MURROWELL_EXPORT CFfmpegDecV {
public:
    // One decode call. The output must hold nOutputSize * 3 / 2 bytes: nOutputSize is the largest
    // picture in pixels (width x height) the caller has room for, as a YV12 picture of that many
    // pixels takes one and a half times as many bytes.
    struct stDef_DecParam {
        const uint8_t* pInput;          // one encoded frame
        int32_t nInputLen;
        uint8_t* pOutput;               // null: decode only
        int32_t nOutputSize;            // in pixels, see above
        BITMAPINFOHEADER* pBmpHeader;   // filled when a picture is written; may be null
    };

    // Releases the object; clears *ppHolder first when ppHolder is not null.
    virtual void m_S_DeleteSelf(CFfmpegDecV** ppHolder);
    virtual ~CFfmpegDecV();
    CFfmpegDecV(const CFfmpegDecV&) = delete;
    CFfmpegDecV& operator=(const CFfmpegDecV&) = delete;

    // Decodes one frame. Returns the number of picture bytes written to pOutput, or 0 when no
    // picture was written: the frame gave none (damaged, or the codec still needs earlier ones),
    // there is no output, or the picture is larger than nOutputSize (then nothing is written and
    // the header is left alone). The decoder always sees the frame, written or not.
    int32_t m_F_n_Decoder(stDef_DecParam stParam);

    // H.264 only (false elsewhere): the stream's sequence and picture parameter sets, with or
    // without Annex B start codes. They are handed to the codec in front of every IDR frame that
    // does not carry its own, since key frames are stored without them. Copied; false for empty
    // or oversized sets (the ones held before stay).
    bool m_F_n_SetParamSets(const uint8_t* pSps, int32_t nSpsLen, const uint8_t* pPps,
                            int32_t nPpsLen);

protected:
    // codecId is an AVCodecID. The three arguments the callers pass, (0, 0, false), are kept for
    // their sake: decoding always runs on the calling thread and the picture size comes from the
    // stream.
    CFfmpegDecV(int codecId, int32_t nReserved1, int32_t nReserved2, bool bReserved);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
