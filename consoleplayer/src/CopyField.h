#pragma once
// A play slot's text field filled from the selection dialog's text.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace dud::consoleplayer::internal {

// Copies `text` as UTF-8 with its NUL; the selection dialog refused anything longer.
template <size_t N>
void copyField(char (&field)[N], const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const size_t n = std::min(size_t(bytes.size()), N - 1);
    std::memcpy(field, bytes.constData(), n);
    field[n] = 0;
}

} // namespace dud::consoleplayer::internal
