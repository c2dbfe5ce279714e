/*
 * Builds the query strings for listing, adding, removing and updating a camera's motion windows,
 * and turns what comes back into plain data. MotionWindowList::read copies the list reply into a
 * model whose counts are bounded before anything is sized by them. The live stream takes a second
 * path: parseMotionPart extracts reports from one part, and MotionTriggers::apply stores them as
 * flags that isSet reads. The table must first be sized with reset, since until then its count is
 * 0 and every report is dropped.
 */
#include "MotionProtocol.h"

#include <common/CHTTP.h>
#include <common/CXmlObj.h>
#include <platform/LeadingNumber.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace dud::devices {

namespace {

std::string encoded(const std::string& value) { return CHTTP::s_F_s_EncodeQueryValue(value); }
std::string encoded(int32_t value) { return encoded(std::to_string(value)); }

// The width in formats such as "Cam%03d" is a minimum: 7 gives "Cam007", 1234 gives "Cam1234". The
// longest name built here, "MotionData" plus an 11-character integer, fits the 32 bytes.
std::string numbered(const char* format, int32_t value) {
    char name[32];
    std::snprintf(name, sizeof name, format, value);
    return name;
}

} // namespace

int32_t motionCommandTimeoutMs(MotionFamily family) {
    return family == MotionFamily::Zolv ? 5000 : 50000;
}

std::string motionListPath(int32_t camera) {
    return "cgi-bin/config.cgi?action=list&group=motion&camera=" + std::to_string(camera);
}

std::string motionAddPath(int32_t camera) {
    return "cgi-bin/config.cgi?action=add&group=Motion&template=motion&camera=" + std::to_string(camera);
}

// Takes the window's Index, not its list position: Index 7 on camera 2 gives
// "group=Motion.M7&camera=2". Passing a position could remove a different window.
std::string motionRemovePath(int32_t windowIndex, int32_t camera) {
    return "cgi-bin/config.cgi?action=remove&group=Motion.M" + std::to_string(windowIndex) +
           "&camera=" + std::to_string(camera);
}

std::string motionDataPath(int32_t camera) {
    return "cgi-bin/motiondata.cgi?camera=" + std::to_string(camera);
}

std::string motionUpdatePath(const MotionWindow& u, int32_t camera) {
    // The prefix carries its own "&", so each field follows the previous value directly: Index 3
    // gives "&Motion.M3.Left=", "&Motion.M3.Top=" and so on.
    const std::string window = "&Motion.M" + std::to_string(u.index) + ".";
    return "cgi-bin/config.cgi?action=update" + window + "Left=" + encoded(u.left) + window + "Top=" +
           encoded(u.top) + window + "Right=" + encoded(u.right) + window + "Bottom=" + encoded(u.bottom) +
           window + "Name=" + encoded(u.name) + window + "Sensitivity=" + encoded(u.sensitivity) + window +
           "ObjectSize=" + encoded(u.objectSize) + window + "WindowType=" + encoded(u.windowType) +
           "&camera=" + encoded(camera);
}

std::string motionWindowType(MotionFamily family, bool included) {
    // The empty result does not drop the field: motionUpdatePath still writes "WindowType=" for
    // this family.
    if (family != MotionFamily::Zolv)
        return {};
    return included ? "include" : "exclude";
}

MotionWindowList MotionWindowList::read(const CXmlObj& reply, int32_t camera) {
    MotionWindowList list;
    const std::string cam = "/root/" + numbered("Cam%03d", camera);
    // These numbers come from outside. Clamping them here bounds the reserve and the loop below,
    // so a reply claiming -5 entries reads none and one claiming 50000 reads 1000.
    list.maxMotionWnd = std::clamp(reply.m_F_n_GetValueInt(cam, "MaxMotionWnd", 0), 0, kMaxMotionWindows);
    list.motionDataCount = std::clamp(reply.m_F_n_GetValueInt(cam, "MotionDataCount", 0), 0, kMaxMotionEntries);
    list.motionWndW = std::clamp(reply.m_F_n_GetValueInt(cam, "MotionWndW", 0), 0, kMaxMotionGridPx);
    list.motionWndH = std::clamp(reply.m_F_n_GetValueInt(cam, "MotionWndH", 0), 0, kMaxMotionGridPx);
    list.objectSizeMin = reply.m_F_s_GetValue(cam, "ObjectSizeMin", "");
    list.objectSizeMax = reply.m_F_s_GetValue(cam, "ObjectSizeMax", "");
    list.sensitivityMin = reply.m_F_s_GetValue(cam, "SensitivityMin", "");
    list.sensitivityMax = reply.m_F_s_GetValue(cam, "SensitivityMax", "");
    list.windows.reserve(size_t(list.motionDataCount));
    for (int32_t position = 0; position < list.motionDataCount; ++position) {
        const std::string path = cam + "/" + numbered("MotionData%03d", position);
        MotionWindow e;
        e.index = reply.m_F_n_GetValueInt(path, "Index", 0);
        e.name = reply.m_F_s_GetValue(path, "Name", "");
        e.windowType = reply.m_F_s_GetValue(path, "WindowType", "");
        e.left = reply.m_F_n_GetValueInt(path, "Left", 0);
        e.top = reply.m_F_n_GetValueInt(path, "Top", 0);
        e.right = reply.m_F_n_GetValueInt(path, "Right", 0);
        e.bottom = reply.m_F_n_GetValueInt(path, "Bottom", 0);
        e.objectSize = reply.m_F_s_GetValue(path, "ObjectSize", "");
        e.sensitivity = reply.m_F_s_GetValue(path, "Sensitivity", "");
        // An entry missing from the reply is still pushed, with its defaults, so that a window's
        // place in the vector stays equal to its position.
        list.windows.push_back(std::move(e));
    }
    return list;
}

std::vector<MotionReport> parseMotionPart(std::string_view part) {
    // Only the zero-terminated text of the buffer counts, cut to what the buffer holds.
    const size_t limit = std::min(part.size(), size_t(kMotionPartBytes - 1));
    // The part need not be zero-terminated, so the scan is limited to the bytes it really holds.
    // Copying the text also keeps the searches below from running into stale bytes after the
    // terminator.
    const std::string text(part.data(), ::strnlen(part.data(), limit));
    static constexpr std::string_view kGroup = "group=";
    static constexpr std::string_view kMotion = "motion=";

    std::vector<MotionReport> reports;
    // For example, "group=0 motion=1", CR LF, "group=2 motion=0" gives {0, true} and {2, false}.
    size_t group = text.find(kGroup);
    while (group != std::string::npos) {
        const int32_t position = platform::leadingInt(std::string_view(text).substr(group + kGroup.size()));
        const size_t motion = text.find(kMotion, group);
        if (motion == std::string::npos)
            break;
        reports.push_back({position, platform::leadingInt(std::string_view(text).substr(motion + kMotion.size())) == 1});
        const size_t lineEnd = text.find("\r\n", motion);
        if (lineEnd == std::string::npos)
            break;
        // Searching from the line end gives at most one report per line; a second "group=" on the
        // same line is passed over.
        group = text.find(kGroup, lineEnd);
    }
    return reports;
}

void MotionTriggers::reset(int32_t count) {
    std::lock_guard lock(m_mxSize);
    for (auto& flag : m_arrFlag)
        flag.store(0, std::memory_order_relaxed);
    // The count is published after the flags are cleared. The release pairs with the acquire in
    // count(), so a reader that sees the new count also sees the cleared flags.
    m_nCount.store(std::clamp(count, 0, kMaxMotionWindows), std::memory_order_release);
}

bool MotionTriggers::isSet(int32_t position) const {
    return position >= 0 && position < count() && m_arrFlag[size_t(position)].load(std::memory_order_relaxed) != 0;
}

void MotionTriggers::apply(const std::vector<MotionReport>& reports) {
    std::lock_guard lock(m_mxSize);
    // The mutex already orders this read against reset, so relaxed is enough. The count cannot
    // change during the loop, and with a count of 4 a report for position 4 is ignored.
    const int32_t n = m_nCount.load(std::memory_order_relaxed);
    for (const MotionReport& r : reports)
        if (r.position >= 0 && r.position < n)
            m_arrFlag[size_t(r.position)].store(r.motion ? 1 : 0, std::memory_order_relaxed);
}

} // namespace dud::devices
