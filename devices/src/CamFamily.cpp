#include "CamFamily.h"

#include <common/CSFunc.h>
#include <common/CXmlObj.h>

#include <algorithm>
#include <cstdio>

namespace dud::devices {

namespace {
// Entries are named with three digits.
constexpr int32_t kMaxResolutionEntries = 1000;
constexpr int32_t kDefaultWidth = 640;

std::string resolutionPath(int32_t i) {
    char path[40];
    std::snprintf(path, sizeof path, "/root/Support/Resolution%03d", i);
    return path;
}
} // namespace

int32_t widthLimit(int32_t resolutionCode) {
    static constexpr int32_t kLimits[] = {0, 2592, 2048, 1920, 1280, 720};
    return resolutionCode >= 0 && resolutionCode < int32_t(std::size(kLimits)) ? kLimits[resolutionCode] : 0;
}

int32_t frameRate(int32_t wished, int32_t minFps, int32_t maxFps) {
    if (wished == 0 || wished > maxFps)
        return maxFps;
    return wished < minFps ? minFps : wished;
}

int32_t bounded(int32_t value, int32_t min, int32_t max) {
    if (value > max)
        return max;
    return value < min ? min : value;
}

void ProfileWriter::put(const char* key, const std::string& text) {
    m_rCameras.m_F_b_SetValue(m_sEntry, key, text);
}

void ProfileWriter::put(const char* key, int32_t value) {
    m_rCameras.m_F_b_SetValue(m_sEntry, key, value);
}

void ProfileWriter::putBoth(const char* key, const char* lowKey, int32_t value) {
    put(key, value);
    put(lowKey, value);
}

int32_t ProfileWriter::supportInt(const char* path, const char* key) const {
    return m_rSupport.m_F_n_GetValueInt(path, key, 0);
}

int32_t ProfileWriter::count() const {
    return std::min(m_rSupport.m_F_n_GetValueInt("/root/Support/Resolution", "Count", 0), kMaxResolutionEntries);
}

int32_t ProfileWriter::entryInt(int32_t i, const char* key, int32_t defaultValue) const {
    return m_rSupport.m_F_n_GetValueInt(resolutionPath(i), key, defaultValue);
}

std::string ProfileWriter::entryText(int32_t i, const char* key) const {
    return m_rSupport.m_F_s_GetValue(resolutionPath(i), key, "");
}

int32_t ProfileWriter::entryFrameRate(int32_t i) const {
    return frameRate(m_rTemplate.fps, entryInt(i, "MinFPS", 0), entryInt(i, "MaxFPS", 0));
}

bool ProfileWriter::fits(int32_t i) const {
    // The difference, not a comparison, as the recorder's own pages test it.
    return m_rTemplate.widthLimit == 0 || int64_t(m_rTemplate.widthLimit) - entryInt(i, "Width", kDefaultWidth) >= 0;
}

int32_t ProfileWriter::firstFitting() const {
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i)
        if (fits(i))
            return i;
    note("no resolution entry of " + std::to_string(std::max(n, 0)) + " within the width limit " +
         std::to_string(m_rTemplate.widthLimit) + "; the entry keeps its profile");
    return -1;
}

void ProfileWriter::note(const std::string& what) const {
    CSFunc::s_S_Debug("CCamObj_%s %s: %s", m_pFamily, m_sEntry.c_str(), what.c_str());
}

void positionProfile(ProfileWriter& w) {
    const int32_t i = w.firstFitting();
    if (i < 0)
        return;
    w.put("ProfileID", i);
    w.put("Format", w.entryText(i, "Codec"));
    w.put("Resolution", w.entryText(i, "Resolution"));
    w.putBoth("FPS", "LowFPS", w.entryFrameRate(i));
}

} // namespace dud::devices
