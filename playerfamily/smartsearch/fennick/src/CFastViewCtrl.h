#pragma once
// The sequential search's division of its span into slices: slice start times, one picture per
// slice, the two marks, the page shown on the n x n grid and the back list of divisions.
// CFastView is one grid cell, CPopupView the floating enlargement of the hovered thumbnail.
// GUI thread only.

#include "SearchSupport.h"

#include <brasko/CRender.h>
#include <controls/MyGUI.h>

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace MyLib {

class CFastViewCtrl;

class CFastView : public QWidget {
    Q_OBJECT
public:
    CFastView(CFastViewCtrl* owner, int id, QWidget* parent);
    // The slice this cell shows; -1 for none.
    void setSlot(int slot);
    int slot() const { return m_nSlot; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    CFastViewCtrl* m_pOwner;
    int m_nSlot = -1;
    CRender m_objRender;
    MyGUI::CPicture m_picMark;
    bool m_bTracking = false;
};

class CPopupView : public QWidget {
    Q_OBJECT
public:
    CPopupView(CFastViewCtrl* owner, QWidget* dialog);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    CFastViewCtrl* m_pOwner;
    CRender m_objRender;
    QPoint m_ptLast;
    int64_t m_nLastMove = 0;
    bool m_bDragging = false;
};

class CFastViewCtrl {
public:
    struct HISTORY_LOG {
        int channel = 0;
        uint64_t start = 0;
        uint64_t end = 0;
        int count = 0;
    };
    // First, Pre, Next, Last.
    struct PageButtons {
        bool first = false, pre = false, next = false, last = false;
        bool operator==(const PageButtons&) const = default;
    };

    explicit CFastViewCtrl(const TIME_ZONE_INFORMATION* zone);
    ~CFastViewCtrl();
    CFastViewCtrl(const CFastViewCtrl&) = delete;
    CFastViewCtrl& operator=(const CFastViewCtrl&) = delete;

    // Called after a page display, a history change and a mark click.
    std::function<void(const PageButtons&)> onPageButtons;
    std::function<void(bool)> onPreSearch;
    std::function<void()> onMarksChanged;
    std::function<void()> onHoverChanged;

    // n x n cells over `area` of `host`, then page 0 (slots and times stay).
    void createCells(int n, const QRect& area, QWidget* host);
    void showPage(int first);
    void divide(uint64_t start, uint64_t end, int count);
    void pushAndDivide(int channel, uint64_t start, uint64_t end, int count);
    // Back to the previous division: its span, or (0, 0) when nothing was restored.
    void back(uint64_t& start, uint64_t& end);
    // A picture for slice `index`; indices outside the slices are ignored.
    void storePicture(int index, uint64_t time, const void* header, const uint8_t* pixels);
    // The mark rule of a thumbnail click on slice `slot`.
    void clickSlot(int slot);
    void setHover(int slot);
    void repaintCells();

    // Page commands of the dialog.
    void firstPage() { showPage(0); }
    void prePage() { showPage(std::max(0, m_nPageStart - cellCount())); }
    void nextPage();
    void lastPage();

    PageButtons pageButtons() const;
    bool preSearchEnabled() const { return m_listHistory.size() != 1; }

    int cellCount() const { return m_nGrid * m_nGrid; }
    int gridSize() const { return m_nGrid; }
    int sliceCount() const { return int(m_arrTimes.size()); }
    int pageStart() const { return m_nPageStart; }
    bool coarseStep() const { return m_bCoarse; }
    const SearchTimeArray& times() const { return m_arrTimes; }
    SearchTimeArray& times() { return m_arrTimes; }
    const dud::fennick::SearchPicture& slotAt(int i) const { return m_arrSlots[size_t(i)]; }
    const std::list<HISTORY_LOG>& history() const { return m_listHistory; }
    const std::vector<QPointer<CFastView>>& cells() const { return m_arrCells; }
    const TIME_ZONE_INFORMATION* timeZone() const { return m_pZone; }
    int hover() const { return m_nHover; }

    uint64_t m_nMark1 = 0;
    uint64_t m_nMark2 = 0;
    bool m_bMarksFromThumbnails = false;

private:
    void updatePageButtons();

    const TIME_ZONE_INFORMATION* m_pZone;
    int m_nGrid = 4;
    int m_nPageStart = 0;
    int m_nHover = -1;
    bool m_bCoarse = false;
    void destroyCells();

    // Owned by their host widget too: whichever goes first.
    std::vector<QPointer<CFastView>> m_arrCells;
    std::list<HISTORY_LOG> m_listHistory;
    std::vector<dud::fennick::SearchPicture> m_arrSlots;
    SearchTimeArray m_arrTimes;
};

} // namespace MyLib
