/*
 * Lets the console run the smart search dialogs with its own texts, settings and time zone. The
 * two search calls wrap the console's environment object and zone in an adapter, hand it to the
 * shared search code and drop it when the modal dialog returns. Pictures take a shorter way: the
 * bare bitmap header is widened to the shared header and passed to the shared overload of the same
 * name.
 */
#include <ferrolan/Ferrolan.h>

#include <consoleshared/CEnvObj.h>
#include <fennick/SearchEnvironment.h>
#include <platform/SettingsStore.h>

#include <QString>

namespace dud::ferrolan {
namespace {

class ConsoleEnvironment : public fennick::SearchEnvironment {
public:
    // Both pointers are borrowed, so what they point to must outlive the adapter; either may be
    // null.
    ConsoleEnvironment(CEnvObj* env, const TIME_ZONE_INFORMATION* zone) : m_pEnv(env), m_pZone(zone) {}

    // The console's lookup has texts by key only.
    QString text(const char* key, const char* defaultText, int) const override {
        if (!m_pEnv || !key)
            return QString::fromUtf8(defaultText);
        std::string out;
        m_pEnv->m_F_n_LoadString(key, out, defaultText ? defaultText : "");
        // An empty answer counts as no text, so the default is used here too, unless it is null.
        return QString::fromUtf8(out.empty() && defaultText ? defaultText : out.c_str());
    }
    std::string preSavePath() const override {
        return m_oStore.value(kKey, kValue).toString().toStdString();
    }
    void setPreSavePath(const std::string& folder) override {
        m_oStore.setValue(kKey, kValue, QString::fromStdString(folder));
    }
    const TIME_ZONE_INFORMATION* timeZone() const override { return m_pZone; }

private:
    static constexpr const char* kKey = "SaveInfo";
    static constexpr const char* kValue = "PreSavePath";
    CEnvObj* m_pEnv;
    const TIME_ZONE_INFORMATION* m_pZone;
    mutable platform::SettingsStore m_oStore {QStringLiteral("Ferrolan")};
};

} // namespace

std::unique_ptr<fennick::SearchEnvironment> makeConsoleEnvironment(CEnvObj* env, const TIME_ZONE_INFORMATION* zone) {
    return std::make_unique<ConsoleEnvironment>(env, zone);
}

} // namespace dud::ferrolan

SearchTime gLib_F_n_SequentialSearch(CEnvObj* env, int channel, SearchTime start, SearchTime end, void* owner,
                                     SearchEventCallback callback, const TIME_ZONE_INFORMATION* timeZone) {
    const auto environment = dud::ferrolan::makeConsoleEnvironment(env, timeZone);
    return dud::fennick::sequentialSearch(*environment, channel, start, end, owner, callback);
}

void gLib_S_SetPicture(void* handle, int index, SearchTime time, const BITMAPINFOHEADER* header,
                       const uint8_t* pixels) {
    if (!header) {
        // The cast selects the shared const void* overload; passing header itself would match this
        // function exactly and recurse without end.
        gLib_S_SetPicture(handle, index, time, static_cast<const void*>(nullptr), pixels);
        return;
    }
    const SearchPictureHeader full {*header, 0};
    gLib_S_SetPicture(handle, index, time, static_cast<const void*>(&full), pixels);
}

void gLib_S_MotionSearch(CEnvObj* env, void* owner, SearchEventCallback callback,
                         const TIME_ZONE_INFORMATION* timeZone) {
    const auto environment = dud::ferrolan::makeConsoleEnvironment(env, timeZone);
    dud::fennick::motionSearch(*environment, owner, callback);
}
