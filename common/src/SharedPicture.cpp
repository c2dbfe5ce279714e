#include <common/SharedPicture.h>

#include <atomic>
#include <cstring>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define DUD_RACY_COPY_SEEN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DUD_RACY_COPY_SEEN 1
#endif
#endif

#ifdef DUD_RACY_COPY_SEEN
// ThreadSanitizer's own annotations: this thread's reads and writes are not judged in between.
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace dud::common {
namespace {

constexpr size_t kTimeAt = 0;
constexpr size_t kHeaderAt = 8;
constexpr size_t kPixelsAt = 48;

// Applies op(to.field, from.field) to every field of two headers: a header is read and written one
// relaxed atomic field at a time, so neither side touches a field half-written.
template <typename To, typename From, typename Op>
void fieldByField(To& to, From& from, Op op) {
    op(to.biSize, from.biSize);
    op(to.biWidth, from.biWidth);
    op(to.biHeight, from.biHeight);
    op(to.biPlanes, from.biPlanes);
    op(to.biBitCount, from.biBitCount);
    op(to.biCompression, from.biCompression);
    op(to.biSizeImage, from.biSizeImage);
    op(to.biXPelsPerMeter, from.biXPelsPerMeter);
    op(to.biYPelsPerMeter, from.biYPelsPerMeter);
    op(to.biClrUsed, from.biClrUsed);
    op(to.biClrImportant, from.biClrImportant);
}

// ThreadSanitizer models no fences; under it the order comes from the atomic accesses alone, and
// the racy copy is not judged.
void fenceAfterClear() {
#ifdef DUD_RACY_COPY_SEEN
    std::atomic_signal_fence(std::memory_order_seq_cst);
#else
    std::atomic_thread_fence(std::memory_order_release);
#endif
}

void fenceBeforeRecheck() {
#ifdef DUD_RACY_COPY_SEEN
    std::atomic_signal_fence(std::memory_order_seq_cst);
#else
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
}

} // namespace

int64_t fittingPictureBytes(const BITMAPINFOHEADER& h, size_t room) {
    if (h.biWidth <= 0 || h.biHeight <= 0 || h.biSizeImage > room)
        return -1;
    // Both at most 2^31: the product times 3 stays below 2^64.
    const uint64_t bytes = uint64_t(h.biWidth) * uint64_t(h.biHeight) * 3 / 2;
    return bytes <= room ? int64_t(bytes) : -1;
}

LivePicture LivePicture::ofRecord(void* record, size_t pixelRoom) {
    LivePicture live;
    if (record) {
        live.m_pRecord = static_cast<uint8_t*>(record);
        live.m_nRoom = pixelRoom;
    }
    return live;
}

uint64_t LivePicture::frameTime() const {
    if (!m_pRecord)
        return 0;
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(m_pRecord + kTimeAt)).load(std::memory_order_acquire);
}

void LivePicture::beginRewrite() const {
    if (!m_pRecord)
        return;
    std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(m_pRecord + kTimeAt)).store(0, std::memory_order_relaxed);
    fenceAfterClear();   // no byte written after this is seen before the cleared time
}

void LivePicture::writeHeader(const BITMAPINFOHEADER& header) const {
    if (!m_pRecord)
        return;
    auto& to = *reinterpret_cast<BITMAPINFOHEADER*>(m_pRecord + kHeaderAt);
    fieldByField(to, header, [](auto& t, const auto& f) { __atomic_store_n(&t, f, __ATOMIC_RELAXED); });
}

BITMAPINFOHEADER LivePicture::writtenHeader() const {
    BITMAPINFOHEADER header {};
    if (!m_pRecord)
        return header;
    auto& from = *reinterpret_cast<BITMAPINFOHEADER*>(m_pRecord + kHeaderAt);
    fieldByField(header, from, [](auto& t, auto& f) { t = __atomic_load_n(&f, __ATOMIC_RELAXED); });
    return header;
}

uint8_t* LivePicture::pixelsToWrite() const { return m_pRecord ? m_pRecord + kPixelsAt : nullptr; }

const uint8_t* LivePicture::pixelsToCopy() const { return m_pRecord ? m_pRecord + kPixelsAt : nullptr; }

void LivePicture::publish(uint64_t frameTime) const {
    if (!m_pRecord)
        return;
    std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(m_pRecord + kTimeAt))
        .store(frameTime, std::memory_order_release);
}

bool LivePicture::takeHead(PictureHead& head) const {
    head = {};
    head.frameTime = frameTime();
    head.header = writtenHeader();
    if (head.frameTime == 0)
        return false;
    const int64_t bytes = fittingPictureBytes(head.header, m_nRoom);
    head.bytes = bytes > 0 ? size_t(bytes) : 0;
    return bytes > 0;
}

bool LivePicture::unmoved(const PictureHead& head) const {
    if (!m_pRecord)
        return false;
    fenceBeforeRecheck();   // every byte copied is read before the time is taken again
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(m_pRecord + kTimeAt))
               .load(std::memory_order_relaxed) == head.frameTime;
}

namespace internal {

RacyCopy::RacyCopy() {
#ifdef DUD_RACY_COPY_SEEN
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
#endif
}

RacyCopy::~RacyCopy() {
#ifdef DUD_RACY_COPY_SEEN
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
}

void pauseBeforeTry(int attempt) {
    if (attempt > 0)
        std::this_thread::yield();
}

} // namespace internal

PictureRead copyPicture(const LivePicture& live, PictureCopy& copy, int tries) {
    PictureHead head;
    const PictureRead result = readPicture(
        live, head,
        [&](const PictureHead& h, const uint8_t* pixels) {
            copy.pixels.resize(h.bytes);
            std::memcpy(copy.pixels.data(), pixels, h.bytes);
        },
        tries);
    copy.frameTime = head.frameTime;
    copy.header = head.header;
    if (result != PictureRead::Whole)
        copy.pixels.clear();
    return result;
}

PictureRead readHead(const LivePicture& live, PictureHead& head) {
    return readPicture(live, head, [](const PictureHead&, const uint8_t*) {});
}

} // namespace dud::common
