// The readers of the shared-memory rings another process writes: the encoded video ring (a
// sub-stream ring of 7 slots), the encoded audio ring and the decoded picture record, each
// over a mapping whose header and index bytes are the input. Whatever the mapping says, a
// reader hands out only payloads inside it.
//
// Input: byte 0 picks the ring (and the reader's flags); the rest is laid over the mapping from
// offset 0, and for the video ring also over the start of every slot's data area.
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncAudio.h>
#include <consoleshared/CShmEncVideo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The mappings' names are this process's own (inside the namespace it was given, if any). Set
// before the first mapping opens: a member of Rings, constructed before the others.
bool ownNamespace() {
    const char* given = ::getenv("DUD_NAMESPACE");
    const std::string ns = (given && *given ? std::string(given) + "." : std::string()) + "ShmRingFuzz." +
                           std::to_string(::getpid());
    return ::setenv("DUD_NAMESPACE", ns.c_str(), 1) == 0;
}

struct Rings {
    bool named = ownNamespace();
    CShmEncVideo_DUD videoWriter {0, 0, 1, true};
    CShmEncVideo_DUD videoReader {0, 0, 1, false};
    CShmEncAudio_DUD audioWriter {0, 0, 0, true};
    CShmEncAudio_DUD audioReader {0, 0, 0, false};
    CShmDecVideo_DUD pictureWriter {0, 0, 1, true};
    CShmDecVideo_DUD pictureReader {0, 0, 1, false};
};

// Closed at the process's end, which removes the mappings (the last holder goes).
Rings& rings() {
    static Rings r;
    return r;
}

// Touches every payload byte, so a pointer outside the mapping is caught.
uint32_t touch(const nsRecord::st_FrameRef* f) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < f->stHeader.nLen; ++i)
        sum += f->pPayload[i];
    return sum;
}

volatile uint32_t g_sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Rings& r = rings();
    const uint8_t mode = data[0];
    ++data;
    --size;
    switch (mode % 3) {
    case 0: {
        auto* base = reinterpret_cast<uint8_t*>(r.videoWriter.m_F_p_GetData());
        if (!base)
            std::abort();
        const int slots = r.videoWriter.m_F_n_GetGopNum();
        const size_t areas = CShmEncVideo::vs_nHeaderSize + CShmEncVideo::vs_nGopInfoSize * size_t(slots);
        r.videoWriter.m_S_ResetBuf();
        std::memcpy(base, data, std::min(size, areas));
        if (size > areas)
            for (int s = 0; s < slots; ++s)
                std::memcpy(base + areas + size_t(s) * r.videoWriter.m_F_n_GetMaxGopSize(), data + areas,
                            std::min<size_t>(size - areas, r.videoWriter.m_F_n_GetMaxGopSize()));
        const bool params = mode & 4, newest = mode & 8;
        if (const auto* f = r.videoReader.m_F_p_GetFrameNewestFromI())
            g_sink = touch(f);
        for (int i = 0; i < 2 * CShmEncVideo::vs_nMaxGop * slots; ++i) {
            const auto* f = r.videoReader.m_F_p_GetFrameNext(params, newest);
            if (!f)
                break;
            g_sink = touch(f);
        }
        if (const auto* f = r.videoReader.m_F_p_GetFrameNewest())
            g_sink = touch(f);
        break;
    }
    case 1: {
        auto* base = reinterpret_cast<uint8_t*>(r.audioWriter.m_F_p_GetData());
        if (!base)
            std::abort();
        r.audioWriter.m_S_ResetBuf();
        std::memcpy(base, data, std::min<size_t>(size, CShmEncAudio::vs_nMapSize));
        if (const auto* f = r.audioReader.m_F_p_GetGopNewest())
            g_sink = touch(f);
        for (int i = 0; i < 4 * CShmEncAudio::vs_nMaxGop; ++i) {
            const auto* f = r.audioReader.m_F_p_GetGopNext(i == 0 && (mode & 4));
            if (!f)
                break;
            g_sink = touch(f);
        }
        break;
    }
    default: {
        auto* record = reinterpret_cast<uint8_t*>(r.pictureWriter.m_F_p_GetWriteData());
        if (!record)
            std::abort();
        r.pictureWriter.m_S_ResetBuf();
        std::memcpy(record, data, std::min(size, sizeof(CShmDecVideo::st_VideoDecInfo)));
        if (const CShmDecVideo::st_VideoDecInfo* info = r.pictureReader.m_F_p_GetReadData()) {
            // What a reader copies: the image size the record claims, from the pixels.
            const uint8_t* pixels = r.pictureReader.m_F_p_GetPixels();
            const uint32_t bytes = info->stBmpInfo.biSizeImage;
            if (bytes > uint32_t(r.pictureReader.m_F_n_GetPictureBytes()))
                std::abort();
            uint32_t sum = 0;
            for (uint32_t i = 0; i < bytes; i += 4096)
                sum += pixels[i];
            if (bytes > 0)
                sum += pixels[bytes - 1];
            g_sink = sum;
        }
        g_sink = uint32_t(r.pictureReader.m_F_n_GetFrameTime());
        break;
    }
    }
    return 0;
}
