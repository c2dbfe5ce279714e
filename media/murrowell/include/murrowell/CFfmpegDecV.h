#pragma once
// Video decoders of the codec library: one object decodes one stream, frame by frame, into YV12
// pictures (the Y plane, then the V plane, then the U plane, each tightly packed; the chroma planes
// are (width + 1) / 2 by (height + 1) / 2). An object serves one thread at a time.

#include <murrowell/MurrowellExport.h>

#include <common/WinRecords.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class MURROWELL_EXPORT CFfmpegDecV {
public:
    // The largest pictures decoded: a stream that declares more gives no picture, and the codec
    // never allocates for it. Above 8K (7680 x 4320) and the 32-megapixel cameras.
    static constexpr int vs_nMaxPictureSide = 8192;
    static constexpr int64_t vs_nMaxPicturePixels = int64_t(8192) * 4320;
    // True when a picture of this size is within the limits above (and not empty).
    static bool s_F_b_SizeAccepted(int64_t width, int64_t height) {
        return width > 0 && height > 0 && width <= vs_nMaxPictureSide && height <= vs_nMaxPictureSide &&
               width * height <= vs_nMaxPicturePixels;
    }

    // One decode call. The output must hold nOutputSize * 3 / 2 bytes: nOutputSize is the largest
    // picture in pixels (width x height) the caller has room for, as a YV12 picture of that many
    // pixels takes one and a half times as many bytes.
    struct stDef_DecParam {
        const uint8_t* pInput;          // one encoded frame
        int32_t nInputLen;
        uint8_t* pOutput;               // null: decode only
        int32_t nOutputSize;            // in pixels, see above
        BITMAPINFOHEADER* pBmpHeader;   // filled when a picture is written; may be null
        // Called just before a picture is written to pOutput (a shared picture's writer marks it
        // as being rewritten here, not for the whole decode); may be empty.
        std::function<void()> fnBeforeWrite {};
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

    // Where a decoded picture goes, asked once its size is known: width, height and its YV12 bytes
    // in; the address to write those bytes to out, or null to refuse the picture (nothing is
    // written). Called on the decoding thread, during m_F_n_DecodeInto.
    using PictureDestination = std::function<uint8_t*(int width, int height, size_t bytes)>;
    // Decodes one frame like m_F_n_Decoder, the picture converted straight into the place the
    // destination names (one copy out of the codec's own picture). The header (may be null) is
    // filled when a picture is written. Returns the bytes written, 0 when none.
    int32_t m_F_n_DecodeInto(const uint8_t* pInput, int32_t nInputLen, const PictureDestination& destination,
                             BITMAPINFOHEADER* pBmpHeader);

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
