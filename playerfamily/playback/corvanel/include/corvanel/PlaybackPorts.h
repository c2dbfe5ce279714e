#pragma once
// What the playback engine reads and writes through: a recording source (the channel's tables
// and its GOPs), one output per play slot (picture, text, record kind, no-video flag, camera
// name, sound), the notification target and the clock. The local implementations sit over the
// recording files, the player family's shared records and the token table of PlaybackNotify.h;
// another caller brings its own behind the same interfaces.

#include <brasko/CAM_FISHEYE_INFO_S.h>
#include <common/WinRecords.h>
#include <corvanel/CorvanelExport.h>
#include <drumlet/RecordFormats.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dud::platform {
class CancelToken;
}

namespace dud::corvanel {

// Stream numbers of the tables: 1 video, 2 audio, 3 text.
enum Stream : int { kVideo = 1, kAudio = 2, kText = 3 };

// One channel's recordings. Tables as the playback index loader lays them out: a u32 count then
// the rows (profile records of 373, 307 or 303 bytes; index entries RPBDef::struct_INDEX_ENTRY).
// One object serves one thread at a time.
class CORVANEL_EXPORT RecordingSource {
public:
    virtual ~RecordingSource() = default;
    // Builds the six tables for the search (synchronously).
    virtual void loadIndex(const MyDef::st_PB_SearchInfo& search) = 0;
    // Null while not built.
    virtual const uint8_t* profileTable(int stream) const = 0;
    virtual const uint8_t* indexTable(int stream) const = 0;
    // dud::drumlet::kGopLoaded when done; any other GopLoad value is a failed load (the buffer
    // then holds nothing usable).
    virtual int loadGop(int stream, uint32_t gop, char* buffer, int size) = 0;
    // Called before the lengths of a batch of GOPs are read from the index table: a source that
    // learns a GOP's length only with its bytes fetches the batch here and fills the lengths in.
    virtual void prepareGops(int /*stream*/, const std::vector<int>& /*gops*/) {}
};

// Makes a source for the recording roots (may be null). The record points into a snapshot that
// the engine keeps alive, unchanged, as long as the source lives: the source may keep it.
using SourceFactory = std::function<std::unique_ptr<RecordingSource>(const MyDef::st_PB_PathInfo* paths)>;
// The local source over the recording files.
CORVANEL_EXPORT std::unique_ptr<RecordingSource> makeFileSource(const MyDef::st_PB_PathInfo* paths);

// What one play slot shows. Written by one engine thread at a time; read by the views.
class CORVANEL_EXPORT SlotOutput {
public:
    virtual ~SlotOutput() = default;
    virtual int channel() const = 0;
    virtual bool secondStream() const = 0;
    // The slot's fisheye record (the dewarper clears its step fields); never null.
    virtual Yqx_Def::CAM_FISHEYE_INFO_S* fisheye() = 0;
    // Copies a YV12 picture when it fits the picture area; false (nothing copied) otherwise.
    virtual bool putPicture(const BITMAPINFOHEADER& header, const uint8_t* pixels, size_t bytes) = 0;
    // The picture area itself, for a decoder to write a picture straight into it: its pixels and
    // room in bytes. Null pixels (the default) when the output has no area of its own; pictures
    // then come through putPicture.
    struct PictureArea {
        uint8_t* pixels = nullptr;
        size_t bytes = 0;
    };
    virtual PictureArea pictureArea() { return {}; }
    // The picture now in the area (written there through pictureArea) has this header.
    virtual void pictureWritten(const BITMAPINFOHEADER& /*header*/) {}
    // Picture time, record kind (flag bits 0-6) and the no-video flag.
    virtual void showFrame(uint64_t time, uint8_t frameType, bool noVideo) = 0;
    virtual void setNoVideo(bool noVideo) = 0;
    // No recording: a 100 x 100 picture header when its size is not positive, the time, no video.
    virtual void showBlank(uint64_t time) = 0;
    virtual void setCamName(const std::string& name) = 0;
    virtual uint64_t pictureTime() const = 0;
    // At most `length` bytes of text, cut at the room the record has; "" clears it.
    virtual void setText(uint64_t time, const char* text, size_t length) = 0;
    virtual void clearText() = 0;
    virtual uint64_t textTime() const = 0;
    // The one sound block (16-bit PCM), cut at its room.
    virtual void setSound(uint64_t time, const uint8_t* pcm, size_t length) = 0;
};

// The engine's reports (message 2024 and its wParam values, PlaybackNotify.h).
class CORVANEL_EXPORT Notifier {
public:
    virtual ~Notifier() = default;
    // Queued: returns at once.
    virtual void post(int wParam, intptr_t lParam) = 0;
    // Runs to completion before returning.
    virtual void send(int wParam, intptr_t lParam) = 0;
};

// Milliseconds for the play clock: a 32-bit tick and a sleep that wakes on the stop.
class CORVANEL_EXPORT EngineClock {
public:
    virtual ~EngineClock() = default;
    virtual uint32_t tick() = 0;
    // False when `stop` was cancelled (at once when already).
    virtual bool sleep(uint32_t ms, const dud::platform::CancelToken& stop) = 0;
};

// The monotonic clock of the platform.
CORVANEL_EXPORT std::shared_ptr<EngineClock> systemClock();

// A clock that moves only when told: for tests and benchmarks that drive the play clock step by
// step. Sleepers wake when the time they wait for is reached or on their stop.
class CORVANEL_EXPORT ManualClock : public EngineClock {
public:
    uint32_t tick() override;
    bool sleep(uint32_t ms, const dud::platform::CancelToken& stop) override;
    void advance(uint32_t ms);
    // Threads inside sleep now: a test advances once the clock thread waits.
    int m_F_n_Sleepers() const { return m_nSleepers.load(); }
    // The length asked by the latest sleep.
    uint32_t m_F_n_LastSleep() const { return m_nLastSleep.load(); }
    // Sleeps begun so far.
    int m_F_n_Sleeps() const { return m_nSleeps.load(); }

private:
    std::atomic<uint32_t> m_nNow {1000};
    std::atomic<int> m_nSleepers {0};
    std::atomic<uint32_t> m_nLastSleep {0};
    std::atomic<int> m_nSleeps {0};
};

} // namespace dud::corvanel
