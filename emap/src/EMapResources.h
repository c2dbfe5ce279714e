#pragma once
// The e-map's own pictures, in its resource file under ":/marrowin/", named by their ids.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <controls/CPicture.h>

#include <vector>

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
// Buttons of the setting dialogs (16 x 16, transparent).
inline constexpr int kBmpPreview = 6002;
inline constexpr int kBmpCancel = 6009;
inline constexpr int kBmpOk = 6010;
inline constexpr int kBmpAddCamera = 6016;
inline constexpr int kBmpRemoveCamera = 6017;
inline constexpr int kBmpModify = 6019;
inline constexpr int kBmpAddPlace = 6020;
inline constexpr int kBmpRemovePlace = 6021;
inline constexpr int kCursorTurn = 6037;          // 32 x 32, hot spot in the middle

inline QImage loadBitmap(int id) {
    return QImage(QStringLiteral(":/marrowin/bitmap/%1").arg(id));
}

inline QIcon buttonIcon(int id) {
    return QIcon(QPixmap::fromImage(loadBitmap(id)));
}

// The five tree images: root map, places of layer 1 to 3, camera.
inline constexpr int kTreeImageCount = 5;
inline constexpr int kTreeCameraImage = 4;
inline std::vector<QIcon> treeImages() {
    const QImage strip = CPicture::s_F_o_KeyOut(loadBitmap(kBmpTreeImages), QSize(80, 16), QColor(255, 0, 255));
    std::vector<QIcon> images;
    for (int i = 0; i < kTreeImageCount; ++i)
        images.emplace_back(QPixmap::fromImage(strip.copy(i * 16, 0, 16, 16)));
    return images;
}

// The tree image of a node: its layer, 4 for cameras and layers below 0.
inline int treeImage(int layer, bool camera) {
    return camera || layer < 0 ? kTreeCameraImage : layer;
}

inline QIcon loadIcon(int id) {
    return QIcon(QStringLiteral(":/marrowin/icon/%1").arg(id));
}

} // namespace dud::emap::internal
