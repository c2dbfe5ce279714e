#pragma once
// The one text comparison of the library's lists: the user's locale order, numbers compared as
// text (so "10" comes before "9"). Every list that sorts by its texts uses it.

#include <QString>

namespace dud::controls::internal {

int compareListTexts(const QString& a, const QString& b);

} // namespace dud::controls::internal
