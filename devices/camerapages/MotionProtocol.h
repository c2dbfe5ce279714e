#pragma once
// The recorder's motion-window commands and replies: the command paths, the list reply read into a
// small model, the parse of one motion-data part, and the trigger flags the live poller writes and
// the picture reads.
//
// A camera's windows are addressed two ways: by position (the order of "MotionData%03d" in the list
// reply; rectangles and list rows) and by their Index (the recorder's own number; "Motion.M%d" in
// the commands). The two are independent.

#include <atomic>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CXmlObj;

namespace dud::devices {

// The editor families and their command time-outs: the ZolvV5 and ZolvV6 editors wait 5000 ms, the
// DYNACOLOR-family editors (DYNACOLOR, FITI, PIXORD, SMAX, ZAVIO) 50000 ms.
enum class MotionFamily { Zolv, Dynacolor };
int32_t motionCommandTimeoutMs(MotionFamily family);

// The motion-data stream's idle time-out: a read with nothing for this long reconnects.
inline constexpr int32_t kMotionStreamIdleMs = 10000;
// The stream buffer: a part is examined as zero-terminated text of at most kMotionPartBytes - 1.
inline constexpr int32_t kMotionPartBytes = 1024;
// Bounds taken on the list reply's values.
inline constexpr int32_t kMaxMotionWindows = 64;
inline constexpr int32_t kMaxMotionEntries = 1000; // "MotionData%03d" runs to three digits
inline constexpr int32_t kMaxMotionGridPx = 4096;

// Command paths (no leading "/"). Values typed by the operator are percent-encoded in the update.
std::string motionListPath(int32_t camera);
std::string motionAddPath(int32_t camera);
std::string motionRemovePath(int32_t windowIndex, int32_t camera);
std::string motionDataPath(int32_t camera);

// One motion window: a "MotionData%03d" entry of the list reply (a missing integer reads 0, a
// missing text ""), and what the update of a window sends, in the command's order. The rectangle
// is in grid units, right and bottom being the first column and row outside it.
struct MotionWindow {
    int32_t index = 0; // the window's Index
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    std::string name;
    std::string sensitivity;
    std::string objectSize;
    std::string windowType;
};
// The update command of one window of `camera`; every value percent-encoded.
std::string motionUpdatePath(const MotionWindow& update, int32_t camera);
// "include" or "exclude" by the Included choice in the ZolvV5 family; empty in the DYNACOLOR family.
std::string motionWindowType(MotionFamily family, bool included);

// The list reply of one camera, "/root/Cam%03d". Counts and the grid are clamped: MaxMotionWnd to
// 0..64, MotionDataCount to 0..1000, the grid to 0..4096 a side.
struct MotionWindowList {
    int32_t maxMotionWnd = 0;
    int32_t motionDataCount = 0;
    int32_t motionWndW = 0;
    int32_t motionWndH = 0;
    std::string objectSizeMin;
    std::string objectSizeMax;
    std::string sensitivityMin;
    std::string sensitivityMax;
    std::vector<MotionWindow> windows; // motionDataCount entries, by position

    // The picture is shown only for a grid and windows to draw.
    bool showsPicture() const { return maxMotionWnd >= 1 && motionWndW >= 1 && motionWndH >= 1; }
    // Reads the reply; a closed document gives the empty list.
    static MotionWindowList read(const CXmlObj& reply, int32_t camera);
};

// One report of a motion-data part: window position and whether it sees motion.
struct MotionReport {
    int32_t position = 0;
    bool motion = false;
};
// The reports of a part, in order: "group=" n, then "motion=" v at or after it (v 1 is motion,
// anything else none), then the next CR LF after "motion=" and the next "group=" after that. The
// text ends at its first zero byte or after kMotionPartBytes - 1 characters; a "group=" without a
// "motion=" after it ends the parse with the reports before it.
std::vector<MotionReport> parseMotionPart(std::string_view part);

// The trigger flags of a picture's rectangles, one byte each, shared by the poller (writes) and the
// picture (reads). reset() sizes the table on the GUI thread while holding the lock the writers
// take, so no write of the old size lands after it; reads need no lock.
class MotionTriggers {
public:
    // All flags 0 and `count` of them in use (clamped to 0..kMaxMotionWindows).
    void reset(int32_t count);
    int32_t count() const { return m_nCount.load(std::memory_order_acquire); }
    // False outside 0..count-1.
    bool isSet(int32_t position) const;
    // Applies the reports inside 0..count-1 and ignores the others; any thread.
    void apply(const std::vector<MotionReport>& reports);
    void set(int32_t position, bool motion) { apply({{position, motion}}); }

private:
    mutable std::mutex m_mxSize; // held by reset and by each apply
    std::atomic<int32_t> m_nCount{0};
    std::array<std::atomic<uint8_t>, kMaxMotionWindows> m_arrFlag{};
};

} // namespace dud::devices
