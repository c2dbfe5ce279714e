/*
 * Fills combo boxes from what a camera says it supports, holding both the named and the
 * comma-separated lists to kMaxListEntries entries whatever the reply claims.
 */
#include "SupportLists.h"

#include <common/CXmlObj.h>
#include <platform/Debug.h>
#include <platform/LeadingNumber.h>

#include <QComboBox>
#include <QStringList>

#include <cstdio>

namespace dud::devices {

std::string supportEntryPath(const char* element, int32_t index) {
    if (index < 0 || index >= kMaxListEntries)
        return {};
    // Twelve bytes hold any int32_t with its terminator: "-2147483648" takes eleven characters.
    char suffix[12];
    std::snprintf(suffix, sizeof suffix, "%03d", int(index));
    return std::string("/root/Support/") + element + suffix;
}

void fillNamedList(QComboBox* list, const CXmlObj& support, const char* element) {
    list->clear();
    const std::string parent = std::string("/root/Support/") + element;
    // The count comes from the reply, so it is bounded before the loop: a Count of 2000000000 must
    // not add that many entries.
    const int32_t count = boundedCount(support.m_F_n_GetValueInt(parent, "Count", 0), element);
    for (int32_t i = 0; i < count; ++i)
        list->addItem(QString::fromStdString(support.m_F_s_GetValue(supportEntryPath(element, i), "Name", "")), i);
}

void fillAcceptedRates(QComboBox* list, const std::string& rates, ValueRange range, const char* what) {
    list->clear();
    const QStringList elements = QString::fromStdString(rates).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& element : elements) {
        const int32_t value = platform::leadingInt(element.toStdString());
        if (value < range.min || value > range.max)
            continue;
        // Tested only after the range check, so skipped rates do not use up the limit and the
        // message appears only when a further usable rate is dropped.
        if (list->count() == kMaxListEntries) {
            platform::debugLine(std::string("camera parameters: the ") + what + " list is cut after " +
                                std::to_string(kMaxListEntries) + " entries");
            return;
        }
        list->addItem(element, value);
    }
}

} // namespace dud::devices
