#pragma once
// The e-map's own pictures, in its resource file under ":/marrowin/", named by their ids.

#include <QIcon>
#include <QImage>
#include <QString>

namespace dud::emap::internal {

inline constexpr int kBmpTreeImages = 6000;      // 80 x 16: five 16 x 16 images, magenta transparent
inline constexpr int kBmpNextPage = 6004;
inline constexpr int kBmpPrevPage = 6005;
inline constexpr int kBmpCamera = 6023;          // 32 x 25, white transparent
inline constexpr int kBmpCameraSelected = 6026;
inline constexpr int kBmpPlace1 = 6039;          // 25 x 30, white transparent
inline constexpr int kBmpPlace2 = 6040;
inline constexpr int kBmpPlace3 = 6041;
inline constexpr int kIconViewer = 6038;
inline constexpr int kIconCamera = 379;

inline QImage loadBitmap(int id) {
    return QImage(QStringLiteral(":/marrowin/bitmap/%1").arg(id));
}

inline QIcon loadIcon(int id) {
    return QIcon(QStringLiteral(":/marrowin/icon/%1").arg(id));
}

} // namespace dud::emap::internal
