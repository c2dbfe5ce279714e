#pragma once
// Audio decoders of the codec library: encoded sound in, 16-bit mono PCM at 8000 samples a second
// out. An object decodes one stream and serves one thread at a time.

#include <murrowell/MurrowellExport.h>

#include <cstdint>
#include <memory>

class MURROWELL_EXPORT CFfmpegDecA {
public:
    // The room every output buffer must have, in bytes (one second of sound).
    static constexpr int32_t vs_nMaxOutSize = 16000;

    // Releases the object; clears *ppHolder first when ppHolder is not null.
    virtual void m_S_DeleteSelf(CFfmpegDecA** ppHolder);
    virtual ~CFfmpegDecA();
    CFfmpegDecA(const CFfmpegDecA&) = delete;
    CFfmpegDecA& operator=(const CFfmpegDecA&) = delete;

    // Decodes the input into pOutput, which holds vs_nMaxOutSize bytes. Returns the number of PCM
    // bytes written: never more than vs_nMaxOutSize (sound beyond that is dropped), 0 for bad
    // arguments, a decoder that could not be set up or input that decodes to nothing.
    int32_t m_F_n_Decoder(const uint8_t* pInput, int32_t nInputLen, uint8_t* pOutput);

protected:
    // codecId is an AVCodecID; bitsPerSample the coded bits a sample (G.726 only, else 0).
    CFfmpegDecA(int codecId, int bitsPerSample);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
