#include <dovrakin/CShmPlayback.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace dud::dovrakin::internal {
namespace {

struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<void, FreeBlock>;

// One zeroed block per slot and kind, made on first demand; its memory is kept for the process's
// life, so a pointer handed out stays valid for every later user of the slot.
template <size_t Count>
class Blocks {
public:
    explicit Blocks(size_t bytes) : m_bytes(bytes) {}
    void* bind(int slot, bool create) {
        if (slot < 0 || static_cast<size_t>(slot) >= Count)
            return nullptr;
        std::lock_guard lock(m_mutex);
        Made& m = m_blocks[static_cast<size_t>(slot)];
        if (!m.made && create) {
            // calloc: large blocks come as untouched zero pages, so unused picture room costs nothing.
            if (!m.block)
                m.block.reset(std::calloc(1, m_bytes));
            else
                std::memset(m.block.get(), 0, m_bytes);
            m.made = m.block != nullptr;
        }
        return m.made ? m.block.get() : nullptr;
    }
    void forget() {
        std::lock_guard lock(m_mutex);
        for (Made& m : m_blocks)
            m.made = false;
    }

private:
    struct Made {
        Block block;
        bool made = false;   // bound with create since the process began or was forgotten
    };
    const size_t m_bytes;
    std::mutex m_mutex;   // guards m_blocks
    std::array<Made, Count> m_blocks;
};

template <typename Record, size_t Count = kSlotCount>
Blocks<Count>& blocksOf(size_t bytes = sizeof(Record)) {
    static Blocks<Count> blocks(bytes);
    return blocks;
}

Blocks<kSlotCount>& videoBlocks() {
    using Record = CShmPlaybackCamVideo::st_VideoDecInfo;
    return blocksOf<Record>(sizeof(Record) + CShmPlaybackCamVideo::vs_nPictureBytes);
}

} // namespace
} // namespace dud::dovrakin::internal

using namespace dud::dovrakin::internal;

void dud::dovrakin::forgetPlaybackBlocks() {
    blocksOf<CShmPlaybackCamInfo::stDef_Info>().forget();
    videoBlocks().forget();
    blocksOf<CShmPlaybackCamText::stDef_Text>().forget();
    blocksOf<CShmPlaybackAudio::stDef_Audio, 1>().forget();
}

int CShmPlaybackCamInfo::m_F_n_Init(int slot, bool create) {
    m_pInfo = static_cast<stDef_Info*>(blocksOf<stDef_Info>().bind(slot, create));
    return m_pInfo ? 1 : 0;
}

int CShmPlaybackCamVideo::m_F_n_Init(int slot, bool create) {
    m_pInfo = static_cast<st_VideoDecInfo*>(videoBlocks().bind(slot, create));
    return m_pInfo ? 1 : 0;
}

uint8_t* CShmPlaybackCamVideo::m_F_p_GetPixels() const {
    return m_pInfo ? reinterpret_cast<uint8_t*>(m_pInfo) + sizeof(st_VideoDecInfo) : nullptr;
}

bool CShmPlaybackCamVideo::m_F_b_HasPicture() const {
    // Time and header of one picture, taken whole.
    dud::common::PictureHead head;
    return dud::common::readHead(CShmDecVideo::s_F_o_Live(m_pInfo, vs_nPictureBytes), head) ==
               dud::common::PictureRead::Whole &&
           head.header.biWidth != 0 && head.header.biHeight != 0;
}

int CShmPlaybackCamText::m_F_n_Init(int slot, bool create) {
    m_pText = static_cast<stDef_Text*>(blocksOf<stDef_Text>().bind(slot, create));
    return m_pText ? 1 : 0;
}

int CShmPlaybackAudio::m_F_n_Init(bool create) {
    m_pAudio = static_cast<stDef_Audio*>(blocksOf<stDef_Audio, 1>().bind(0, create));
    return m_pAudio ? 1 : 0;
}
