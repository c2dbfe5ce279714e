#pragma once
// A tree whose items can each carry their own text colour (the console greys switched-off
// cameras with it). The native tree does everything else; a selected item keeps the native
// selection look whatever its colour. GUI thread only.

#include <controls/PelligorExport.h>

#include <QTreeWidget>

#include <cstdint>

class PELLIGOR_EXPORT CTreeCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    // A colour that keeps the native text colour.
    static constexpr uint32_t vs_nNativeColour = 0xFFFFFFFF;

    explicit CTreeCtrlEx(QWidget* parent = nullptr);
    ~CTreeCtrlEx() override;

    // Sets or replaces the text colour of `item`, a COLORREF (0x00BBGGRR: red in the low byte);
    // vs_nNativeColour keeps the native one. No repaint. The colour goes with the item, so a
    // deleted item leaves nothing behind.
    void m_S_SetItemColor(QTreeWidgetItem* item, uint32_t colour);
    // Removes every item's colour. No repaint.
    void m_S_ClearColorFont();
    // The item's colour, vs_nNativeColour when it has none.
    static uint32_t s_F_n_GetItemColor(const QTreeWidgetItem* item);
};
