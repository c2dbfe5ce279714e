#include "ListTextCompare.h"

namespace dud::controls::internal {

int compareListTexts(const QString& a, const QString& b)
{
    const int locale = QString::localeAwareCompare(a, b);
    // Texts the locale finds equal still get one stable order.
    return locale != 0 ? locale : QString::compare(a, b);
}

} // namespace dud::controls::internal
