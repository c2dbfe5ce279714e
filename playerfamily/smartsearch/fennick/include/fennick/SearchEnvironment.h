#pragma once
// The environment a search dialog reaches, and the two dialogs opened over an environment of the
// caller's own: another program family brings its texts, settings and time zone this way and
// then uses the call set of SmartSearch.h with the handles its callback gets.

#include <fennick/FennickExport.h>
#include <fennick/SmartSearch.h>

#include <common/WinRecords.h>

#include <QString>

#include <string>

namespace dud::fennick {

// Texts by key (language document open) or by number, the remembered save folder and the
// caller's time zone.
class FENNICK_EXPORT SearchEnvironment {
public:
    virtual ~SearchEnvironment() = default;
    // The key's text while the language document is open, else text `id` of the language file;
    // the default when neither has one.
    virtual QString text(const char* key, const char* defaultText, int id) const = 0;
    virtual std::string preSavePath() const = 0;
    virtual void setPreSavePath(const std::string& folder) = 0;
    // Null shows UTC.
    virtual const TIME_ZONE_INFORMATION* timeZone() const = 0;
};

// As gLib_F_n_SequentialSearch and gLib_S_MotionSearch, over the given environment.
FENNICK_EXPORT SearchTime sequentialSearch(SearchEnvironment& environment, int channel, SearchTime start,
                                           SearchTime end, void* owner, SearchEventCallback callback);
FENNICK_EXPORT void motionSearch(SearchEnvironment& environment, void* owner, SearchEventCallback callback);

} // namespace dud::fennick
