#pragma once
// The bar over the whole span of a sequential search: the current division drawn over it, the
// marked or dragged span blended on top, the time under the pointer in a small tip, and a drag
// that selects a span. GUI thread only.

#include <common/WinRecords.h>
#include <controls/MyGUI.h>

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace MyLib {

class CToolTip : public QLabel {
    Q_OBJECT
public:
    explicit CToolTip(QWidget* owner);
};

class CTimeBar : public QWidget {
    Q_OBJECT
public:
    explicit CTimeBar(const TIME_ZONE_INFORMATION* zone, QWidget* parent = nullptr);

    // After a drag or click ends: the span selected, left and right.
    std::function<void(uint64_t, uint64_t)> onSelected;

    void setRange(uint64_t a, uint64_t b);
    void setDivision(uint64_t a, uint64_t b);
    void setSelection(uint64_t a, uint64_t b);
    void clearSelection();

    int positionOf(uint64_t t) const;
    uint64_t timeAt(int x) const;

    // Pixel extents; right == left means empty.
    int divisionLeft() const { return m_nDivLeft; }
    int divisionRight() const { return m_nDivRight; }
    int selectionLeft() const { return m_nSelLeft; }
    int selectionRight() const { return m_nSelRight; }
    uint64_t rangeStart() const { return m_nRangeStart; }
    uint64_t rangeEnd() const { return m_nRangeEnd; }
    uint64_t divisionStart() const { return m_nDivStart; }
    uint64_t divisionEnd() const { return m_nDivEnd; }
    CToolTip* toolTip() const { return m_pTip; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void showTip();

    const TIME_ZONE_INFORMATION* m_pZone;
    uint64_t m_nRangeStart = uint64_t(-1), m_nRangeEnd = uint64_t(-1);
    uint64_t m_nDivStart = uint64_t(-1), m_nDivEnd = uint64_t(-1);
    int m_nDivLeft = 0, m_nDivRight = 0;
    int m_nSelLeft = 0, m_nSelRight = 0;
    int m_nHoverX = 0;
    int m_nAnchor = -1;
    QColor m_clrSelect {0, 255, 0};
    MyGUI::CPicture m_picBar;
    MyGUI::CPicture m_picDivision;
    CToolTip* m_pTip;
    QPoint m_ptPointer;
    QTimer m_tmrTip;
    QTimer m_tmrDrag;
};

} // namespace MyLib
