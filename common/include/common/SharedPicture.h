#pragma once
// A decoded picture that one party rewrites while others read it, in other threads or processes.
// The records of both families lay it out alike: the frame time (u64 at 0), a BITMAPINFOHEADER
// at 8, the YV12 pixels from 48. The records have no spare field for a count, so the frame time
// is the writer's mark:
//   writer: beginRewrite() clears the time before the header or a pixel is touched; publish(t)
//           sets it (release) once both hold the new picture;
//   reader: takes the time (acquire; 0 is a picture being rewritten, or none yet), copies the
//           header and what it needs of the pixels, and takes the time again: the copy is whole
//           only when the time did not move; else it copies again, a few times at most.
// A picture rewritten under the very time it had cannot be told from the one before: the time is
// a picture's identity throughout (a tile draws a picture only when its time is new).
//
// LivePicture stands for the record itself and is read only through readPicture; PictureCopy is
// a reader's own copy of one picture, header, time and pixels together.

#include <common/TundrelExport.h>
#include <common/WinRecords.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dud::common {

// The time and header of one picture, taken together, and the YV12 bytes the header describes.
struct PictureHead {
    uint64_t frameTime = 0;
    BITMAPINFOHEADER header {};
    size_t bytes = 0;
};

// The YV12 bytes of a picture `header` describes when `room` bytes hold them (width and height
// above 0, image size within the room); -1 otherwise.
TUNDREL_EXPORT int64_t fittingPictureBytes(const BITMAPINFOHEADER& header, size_t room);

// A reader's own copy of one picture. Empty (time 0, no pixels) when no whole copy was had.
struct PictureCopy {
    uint64_t frameTime = 0;
    BITMAPINFOHEADER header {};
    std::vector<uint8_t> pixels;   // the header's YV12 bytes, no more
    bool empty() const { return frameTime == 0; }
};

enum class PictureRead {
    Whole,       // one picture, header, time and what was copied of its pixels together
    NoPicture,   // a cleared record (no time, no size), or a header that is no picture it can hold
    Moving,      // the writer was rewriting the picture during every try (no time, or it moved)
};

// Tries a reader makes before it gives up on a picture the writer keeps rewriting.
inline constexpr int kPictureTries = 4;

class TUNDREL_EXPORT LivePicture {
public:
    LivePicture() = default;
    // `record` has the layout above and `pixelRoom` bytes of pixels from 48.
    static LivePicture ofRecord(void* record, size_t pixelRoom);

    explicit operator bool() const { return m_pRecord != nullptr; }
    bool operator==(const LivePicture&) const = default;
    // The record's address, to tell one record from another; never to read it.
    const void* identity() const { return m_pRecord; }
    size_t pixelRoom() const { return m_nRoom; }
    // The time now (acquire): 0 while the picture is rewritten and before the first one.
    uint64_t frameTime() const;

    // The writer (one at a time).
    void beginRewrite() const;
    void writeHeader(const BITMAPINFOHEADER& header) const;
    BITMAPINFOHEADER writtenHeader() const;   // the writer's own last header
    uint8_t* pixelsToWrite() const;
    void publish(uint64_t frameTime) const;

    // The reader's steps; readPicture strings them together.
    // Takes the time and the header (the header even without a time); false when there is no
    // picture to copy.
    bool takeHead(PictureHead& head) const;
    // After copying: true when the time is still the one takeHead took.
    bool unmoved(const PictureHead& head) const;
    const uint8_t* pixelsToCopy() const;

private:
    uint8_t* m_pRecord = nullptr;
    size_t m_nRoom = 0;
};

namespace internal {
// The reader's copy of the pixels races with the writer by design and is kept only when the time
// did not move: ThreadSanitizer is told not to judge those reads. Nothing outside its builds.
class TUNDREL_EXPORT RacyCopy {
public:
    RacyCopy();
    ~RacyCopy();
    RacyCopy(const RacyCopy&) = delete;
    RacyCopy& operator=(const RacyCopy&) = delete;
};
TUNDREL_EXPORT void pauseBeforeTry(int attempt);
} // namespace internal

// Reads one whole picture: `copy(const PictureHead&, const uint8_t* pixels)` takes what it needs
// of pixels the header describes (PictureHead::bytes of them) into memory of its own, and may be
// called again; its result counts only when Whole comes back, with `head` the picture's.
template <typename Copy>
PictureRead readPicture(const LivePicture& live, PictureHead& head, Copy&& copy, int tries = kPictureTries) {
    PictureRead result = PictureRead::NoPicture;
    for (int attempt = 0; live && attempt < tries; ++attempt) {
        internal::pauseBeforeTry(attempt);
        if (!live.takeHead(head)) {
            if (head.frameTime == 0) {
                // No time: a cleared record (no size either), or one being rewritten.
                const bool sized = head.header.biWidth > 0 && head.header.biHeight > 0;
                result = sized ? PictureRead::Moving : PictureRead::NoPicture;
                continue;
            }
            const bool steady = live.unmoved(head);
            result = steady ? PictureRead::NoPicture : PictureRead::Moving;
            if (steady)
                break;   // a header that is no picture, and no rewrite under way
            continue;
        }
        {
            internal::RacyCopy racy;
            copy(static_cast<const PictureHead&>(head), live.pixelsToCopy());
        }
        if (live.unmoved(head))
            return PictureRead::Whole;
        result = PictureRead::Moving;
    }
    head = {};
    return result;
}

// Copies the whole picture into `copy` (its pixel buffer reused); `copy` is empty unless Whole.
TUNDREL_EXPORT PictureRead copyPicture(const LivePicture& live, PictureCopy& copy, int tries = kPictureTries);
// The time and header alone, taken together.
TUNDREL_EXPORT PictureRead readHead(const LivePicture& live, PictureHead& head);

} // namespace dud::common
