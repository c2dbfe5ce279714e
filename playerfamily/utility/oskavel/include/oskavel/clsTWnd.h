#pragma once
// Text overlays over a video pane. The renderer paints the pane directly, so on-screen text lives
// in a window of its own: a child widget of the host with a transparent background, placed in
// the host's coordinates (it moves with the host by itself), sized to its text, with each line
// drawn in its colour over a dark outline. Double clicks and key presses on it go to the host.
// A host that paints its own picture with the painter calls s_S_PaintOverlays at the end of each
// paint: from then on it paints its overlays itself, so that a new picture is one paint of the
// host, not one more for every text window over it.
// clsTWnd2 is the simpler child that paints one outlined line over an opaque background.
//
// The overlay widget belongs to its host: when the host goes away, so does the widget, and the
// object then behaves as one without a window. GUI thread only. Not copyable.

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

class QRect;
class QRegion;
class QWidget;

namespace MyLib {

using COLORREF = uint32_t; // 0x00BBGGRR

// The family's overlay font: DejaVu Sans at `pixelHeight` pixels, no antialiasing (crisp
// outlines over video).
OSKAVEL_EXPORT QFont g_F_o_OverlayFont(int pixelHeight);

class OSKAVEL_EXPORT clsTWnd {
public:
    static constexpr int kLineSpacing = 16;
    static constexpr COLORREF kOutline = 0x0A0A0A;

    clsTWnd();
    virtual ~clsTWnd();
    clsTWnd(const clsTWnd&) = delete;
    clsTWnd& operator=(const clsTWnd&) = delete;

    // Clears placement, size, clip and text, stores the four values and creates the overlay at
    // (left, top), (right - left) x (bottom - top), as a child of `host` (a frameless top-level
    // window without one); then takes the host and places it. 1, or 0 when it could not be made.
    int m_F_n_Init(int left, int top, int right, int bottom, QWidget* host);
    // Takes a different host (the overlay moves into it) and places the overlay.
    void m_S_SetHWND(QWidget* host);
    // Offset mode: each non-zero value replaces left, top, right, bottom; a negative left or top
    // counts from the host's right or bottom edge. Places the overlay, then applies the clip.
    void m_S_SyncMove(int x, int y, int w, int h);
    // Centred mode: centres on the host, stores the rectangle, applies the clip.
    void m_S_SyncMoveCenter();
    // Shows UTF-8 text (lines split at line feeds) at (x, y) + 16 px per line. Length 0 clears a
    // shown text (the overlay shrinks to 0 x 0); the same text again draws only with `redraw`.
    // 0 for a null text, a negative length or no window; else 1.
    int m_F_n_ShowString(const char* text, int length, COLORREF colour, int x, int y, bool redraw,
                         const QFont* font);
    int m_F_n_ShowString(const QString& text, int length, COLORREF colour, int x, int y, bool redraw,
                         const QFont* font);
    // Stores `clip` (host-independent global coordinates; empty: no clipping) when given; hides
    // the overlay when it is not wholly inside, shows it when it is.
    void m_S_CheckShow(const RECT* clip);
    void m_S_ShowWnd(bool show);
    // Lines from the text: a trailing line feed adds an empty line.
    void m_S_SplitCalString();
    // Measures the lines with `font` (the overlay's own when null); a changed size re-places.
    void m_S_CalWndSize(const QFont* font);

    QWidget* m_F_p_GetWnd() const { return m_pWnd.data(); }
    QWidget* m_F_p_GetHost() const { return m_pHost.data(); }
    int m_F_n_TextWidth() const { return m_nTextWidth; }
    int m_F_n_TextHeight() const { return m_nTextHeight; }
    const QStringList& m_F_GetLines() const { return m_listLines; }
    const QString& m_F_s_GetText() const { return m_strText; }
    bool m_F_b_Centred() const { return m_bCentred; }
    RECT m_F_GetPlacement() const { return {m_nLeft, m_nTop, m_nRight, m_nBottom}; }
    // How often the text has been drawn (redraws are what callers pace).
    int m_F_n_DrawCount() const { return m_nDraws; }

    // From the host's paintEvent, last, with the region it paints: paints the host's shown
    // overlays into it and takes their painting over (a later change asks the host for a paint
    // of its place). While an OpenGL child of the host shows the picture, the overlays are windows
    // above it again.
    static void s_S_PaintOverlays(QWidget* host, const QRegion& painted);

private:
    void place();
    void setArea(const QRect& area);
    void draw(COLORREF colour, int x, int y, const QFont* font);

    QPointer<QWidget> m_pHost;
    QPointer<QWidget> m_pWnd;
    int m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0;
    int m_nTextWidth = 0, m_nTextHeight = 0;
    QString m_strText;
    bool m_bCentred = false;
    RECT m_rcClip {};
    QStringList m_listLines;
    int m_nDraws = 0;
};

class OSKAVEL_EXPORT clsTWnd2 {
public:
    clsTWnd2() = default;
    ~clsTWnd2();
    clsTWnd2(const clsTWnd2&) = delete;
    clsTWnd2& operator=(const clsTWnd2&) = delete;

    // Creates the shown child of `parent` at the rectangle with an opaque `background`; 1, or 0.
    int m_F_n_Init(int left, int top, int right, int bottom, QWidget* parent, COLORREF background);
    // Draws the first `count` characters outlined at (x, y) over the background. 0 without a
    // window, for a null text or a negative count; else 1.
    int m_F_n_ShowString(const char* text, int count, COLORREF colour, int x, int y, const QFont* font);
    void m_F_n_SyncMove(int, int, int, int) {}
    void m_S_SetHWND(QWidget* host) { m_pHost = host; }

    QWidget* m_F_p_GetWnd() const { return m_pWnd.data(); }
    int m_F_n_TextWidth() const { return m_nTextWidth; }
    int m_F_n_TextHeight() const { return m_nTextHeight; }

private:
    QPointer<QWidget> m_pHost;
    QPointer<QWidget> m_pWnd;
    RECT m_rc {};
    int m_nTextWidth = 0, m_nTextHeight = 0;
    int m_nX = 0, m_nY = 0;
    QString m_strText;
    COLORREF m_nColour = 0;
    COLORREF m_nBackground = 0;
};

} // namespace MyLib
