#pragma once
// The icon of one place or camera on a map picture: a child of a CWndMapContainer. Camera icons
// are drawn turned by their rotation, every pixel of the turned box mapped back to the 32 x 25
// picture (nearest pixel); white is transparent. In the viewer icons only report clicks and
// double clicks; with editing on (the setting dialogs) the left button drags an icon and the
// right button turns a camera icon about its centre. GUI thread only.

#include <emap/MarrowinExport.h>
#include <emap/stDef_Position.h>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <list>
#include <map>
#include <string>

class QTreeWidgetItem;

class MARROWIN_EXPORT CWndPosition : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nCameraWidth = 32;
    static constexpr int vs_nCameraHeight = 25;
    static constexpr int vs_nPlaceWidth = 25;
    static constexpr int vs_nPlaceHeight = 30;

    // The box of a 32 x 25 picture turned about its top-left corner by `angle` degrees
    // (clockwise on the screen for a growing angle).
    struct stDef_RotatedBox {
        double s = 0, c = 1;
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        int width = 0, height = 0;
    };
    static stDef_RotatedBox s_S_CalcRotatedBox(double angle);
    // Degrees clockwise from straight up of the offset (dx, dy) from a centre (y downwards);
    // 0 for no offset. Single precision, as the turning compares it with the rotation.
    static float s_F_f_PointingAngle(int dx, int dy);
    // `picture` (32 x 25) turned by `angle` into `out`, the size of the turned box; white
    // pixels and pixels outside the picture come out fully transparent. `out` is reused when
    // it already has the size and format.
    static void s_S_TurnPicture(const QImage& picture, int angle, QImage& out);

    explicit CWndPosition(QWidget* container = nullptr);
    ~CWndPosition() override;

    // Takes the record (ignored when its type is below 0) and the editing switch, and the
    // pictures of the node's kind; a camera icon is moved to (x, y) with its turned box's size.
    void m_S_SetInfo(const stDef_Position& info, bool editable);
    const stDef_Position& m_F_o_GetInfo() const { return m_stInfo; }

    void m_S_SetSelected(bool selected);
    bool m_F_b_IsSelected() const { return vm_bSelected; }
    bool m_F_b_IsEditable() const { return vm_bEditable; }
    QPoint m_F_o_GetPivot() const { return m_ptPivot; }

    bool vm_bRemove = false;   // marked for removal by the place and camera dialogs

signals:
    // A left or right press on an icon with a tree item; rightCamera is 1 for a right press on a
    // camera icon, else 0.
    void sigClick(QTreeWidgetItem* item, int rightCamera);
    // A double click on a place icon (not editable).
    void sigOpenPlace();
    // A double click on a camera icon with a tree item (not editable).
    void sigOpenCamera(QTreeWidgetItem* item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_F_b_IsCamera() const { return m_stInfo.nType == 3; }
    void m_S_Drag(QPoint inContainer);
    void m_S_Turn(QPoint inIcon);
    const QImage& m_F_o_Face();

    stDef_Position m_stInfo;
    QImage m_imgNormal;     // white made transparent
    QImage m_imgSelected;   // for places the same picture as the normal one
    bool vm_bSelected = false;
    bool vm_bEditable = false;
    QPoint m_ptPivot;       // container coordinates: the icon's centre at the last right press
    // The turned face kept between paints.
    QImage m_imgTurned;
    int vm_nTurnedAngle = -1;
    bool vm_bTurnedSelected = false;
};

namespace dud::emap {
// The node tables of the e-map dialogs: path -> icon, and a place's camera icons in tree order.
using IconTable = std::map<std::string, CWndPosition*>;
using IconList = std::list<CWndPosition*>;
} // namespace dud::emap
