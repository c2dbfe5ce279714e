/*
 * Gives the search dialogs their texts, save folder, time formatting, picture checks and handle
 * tracking. Pictures pass through acceptableHeader before SearchPicture::assign copies any pixels.
 * The handle map is shared by the whole process under one reader-writer lock: add and remove take
 * it exclusively, and each Use holds it shared until destroyed.
 */
#include "SearchSupport.h"

#include <oskavel/MyFunc.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>

#include <QPushButton>

#include <cstring>
#include <map>
#include <mutex>

namespace dud::fennick {

namespace {

constexpr const char* kSaveKey = "SaveInfo";
constexpr const char* kSaveValue = "PreSavePath";

class PlayerEnvironment : public SearchEnvironment {
public:
    // Both pointers are stored as given and must stay valid as long as this object.
    PlayerEnvironment(MyLib::CEnvObj* env, const TIME_ZONE_INFORMATION* zone) : m_pEnv(env), m_pZone(zone) {}

    QString text(const char* key, const char* defaultText, int id) const override {
        if (!m_pEnv)
            return QString::fromUtf8(defaultText);
        std::string out;
        // An open language file is searched by key, otherwise the text is loaded by numeric id.
        if (m_pEnv->m_F_b_IsLangXmlOpen())
            m_pEnv->m_F_n_LoadString(key, out, defaultText);
        else
            m_pEnv->m_F_n_LoadString(id, out, nullptr, nullptr);
        // A language file without the text would leave an empty caption.
        return QString::fromUtf8(out.empty() ? defaultText : out.c_str());
    }
    std::string preSavePath() const override { return m_oReg.m_F_s_ReadSZ(kSaveKey, kSaveValue, ""); }
    void setPreSavePath(const std::string& folder) override {
        m_oReg.m_S_WriteSZ(kSaveKey, kSaveValue, folder.c_str());
    }
    const TIME_ZONE_INFORMATION* timeZone() const override { return m_pZone; }

private:
    MyLib::CEnvObj* m_pEnv;
    const TIME_ZONE_INFORMATION* m_pZone;
    MyLib::CMyRegKey m_oReg;
};

// The lock and the map are built on first use, so neither depends on static initialization order.
std::shared_mutex& registryLock() {
    static std::shared_mutex lock;   // guards registry(); a handle in use holds it shared
    return lock;
}

std::map<void*, HandleKind>& registry() {
    static std::map<void*, HandleKind> handles;
    return handles;
}

} // namespace

std::unique_ptr<SearchEnvironment> makePlayerEnvironment(MyLib::CEnvObj* env, const TIME_ZONE_INFORMATION* zone) {
    return std::make_unique<PlayerEnvironment>(env, zone);
}

QPushButton* makeCommandButton(QWidget* parent, int id) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("Button%1").arg(id));
    button->setAutoDefault(false);
    return button;
}

QPushButton* findCommandButton(const QWidget* dialog, int id) {
    // Relies on the object name set in makeCommandButton; the result is null when the dialog has
    // no such button.
    return dialog->findChild<QPushButton*>(QStringLiteral("Button%1").arg(id));
}

SYSTEMTIME localTime(uint64_t ms, const TIME_ZONE_INFORMATION* zone) {
    SYSTEMTIME st;
    MyLib::g_S_ChangeTimeType(ms, st, zone);
    return st;
}

QString timeText(uint64_t ms, const TIME_ZONE_INFORMATION* zone, bool millis) {
    const SYSTEMTIME st = localTime(ms, zone);
    QString text = QString::asprintf("%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
    if (millis)
        text += QString::asprintf(".%03d", st.wMilliseconds);
    return text;
}

int64_t yv12Size(int64_t width, int64_t height) {
    // One full-size plane plus two at half size, with odd sides rounded up: 5 x 3 gives 15 + 2 *
    // (3 * 2) = 27.
    return width * height + 2 * (((width + 1) / 2) * ((height + 1) / 2));
}

bool acceptableHeader(const BITMAPINFOHEADER& header) {
    // Widened to 64 bits so that the product of two large sides cannot overflow before it is
    // compared.
    const int64_t w = header.biWidth, h = header.biHeight;
    if (w <= 0 || h <= 0 || w * h > kMaxPixels)
        return false;
    const int64_t need = yv12Size(w, h);
    // For 320 x 240 this accepts 115200 to 119296 bytes.
    return header.biSizeImage >= need && header.biSizeImage <= need + kSizeSlack;
}

bool SearchPicture::assign(uint64_t when, const void* head, const uint8_t* data) {
    time = when;
    if (head && data) {
        SearchPictureHeader given;
        // Copied to a local first, because head may not be aligned for the structure.
        std::memcpy(&given, head, sizeof given);
        if (acceptableHeader(given.bmi)) {
            header = given;
            pixels.resize(given.bmi.biSizeImage);
            // Reads biSizeImage bytes, slack included, so the caller's buffer must hold that many.
            std::memcpy(pixels.data(), data, pixels.size());
            return true;
        }
    }
    header = SearchPictureHeader {};
    // Drops the previous picture too, so old pixels are never paired with the new time.
    pixels.clear();
    return false;
}

void HandleRegistry::add(void* handle, HandleKind kind) {
    std::unique_lock lock(registryLock());
    registry()[handle] = kind;
}

void HandleRegistry::remove(void* handle) {
    // Waits until every Use is gone, whichever handle it was made for. A thread that holds a Use
    // must therefore not call this, or it would wait for itself.
    std::unique_lock lock(registryLock());
    registry().erase(handle);
}

// The lock is taken before the lookup and kept even when the handle is not live. Null, unknown
// handles and those of another kind test false.
HandleRegistry::Use::Use(void* handle, HandleKind kind) : m_lock(registryLock()) {
    const auto& handles = registry();
    const auto it = handles.find(handle);
    m_bLive = handle && it != handles.end() && it->second == kind;
}

} // namespace dud::fennick
