#pragma once
// What the search dialogs share: their environment (texts, the save folder setting, the time
// zone), time texts, checked picture copies and the set of live dialog handles.

#include <fennick/SearchEnvironment.h>
#include <fennick/SmartSearch.h>

#include <common/WinRecords.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

class QPushButton;
class QWidget;

namespace MyLib {
class CEnvObj;
}

namespace dud::fennick {

// Over the player's environment object and its settings; a null environment gives the defaults.
std::unique_ptr<SearchEnvironment> makePlayerEnvironment(MyLib::CEnvObj* env, const TIME_ZONE_INFORMATION* zone);

// The resource type the search dialogs' pictures are stored under.
inline const QString kBitmapType = QStringLiteral("fennick/bitmap");

// The command ids every search dialog's OK and Cancel buttons have.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;

// A push button named after its command id ("Button<id>"), never a default button by focus.
QPushButton* makeCommandButton(QWidget* parent, int id);
QPushButton* findCommandButton(const QWidget* dialog, int id);

// Local time of `ms` in `zone` as "%02d:%02d:%02d" (with ".%03d" when `millis`).
QString timeText(uint64_t ms, const TIME_ZONE_INFORMATION* zone, bool millis = false);
SYSTEMTIME localTime(uint64_t ms, const TIME_ZONE_INFORMATION* zone);

// Largest picture taken, and the bytes allowed beyond a picture's YV12 size.
constexpr int64_t kMaxPixels = int64_t(2592) * 1944;
constexpr int64_t kSizeSlack = 4096;
// Bytes of a YV12 picture of width x height.
int64_t yv12Size(int64_t width, int64_t height);
// True when the header describes a picture this library may read: positive size within the
// largest, biSizeImage at least its YV12 size and at most that plus the slack.
bool acceptableHeader(const BITMAPINFOHEADER& header);

// One stored picture: its time, header (with the trailing value) and pixels; no pixels when
// only the time is known.
struct SearchPicture {
    uint64_t time = 0;
    SearchPictureHeader header {};
    std::vector<uint8_t> pixels;

    bool hasPicture() const { return !pixels.empty(); }
    // Copies the picture when header and pixels are given and the header is acceptable;
    // otherwise keeps only the time. The pixel buffer keeps its room when the size is the same.
    bool assign(uint64_t when, const void* head, const uint8_t* data);
};

// The dialogs that hand their handle to callers.
enum class HandleKind { Sequential, Motion };

// Live handles: a dialog registers itself before its first callback and leaves before it is
// destroyed. A call holds a Use for its whole run, so the dialog cannot go away under it.
class HandleRegistry {
public:
    static void add(void* handle, HandleKind kind);
    static void remove(void* handle);

    class Use {
    public:
        Use(void* handle, HandleKind kind);
        explicit operator bool() const { return m_bLive; }

    private:
        std::shared_lock<std::shared_mutex> m_lock;
        bool m_bLive = false;
    };
};

} // namespace dud::fennick
