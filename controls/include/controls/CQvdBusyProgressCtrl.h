#pragma once
// A row of rectangular blocks. In busy mode a timer on the GUI thread moves a highlighted block
// (or a growing highlighted run) back and forth or in circles; in progress mode a run of
// highlighted blocks with a partly filled front block shows a position within a range. Every
// setting has a member and a message number (0x401-0x414) that m_F_n_Message dispatches.
// GUI thread only; the drawing buffer is kept between paints.

#include <controls/PelligorExport.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class PELLIGOR_EXPORT CQvdBusyProgressCtrl : public QWidget {
    Q_OBJECT
public:
    enum : unsigned { vs_nModeBusy = 1, vs_nModeProgress = 2 };
    enum : unsigned { vs_nTypeBackForth = 1, vs_nTypeForward = 2, vs_nTypeBackward = 4 };
    enum : unsigned { vs_nFillBlock = 1, vs_nFillRun = 2 };
    enum : unsigned {
        QVD_SETNUMSTEPS = 0x401, QVD_SETCURPOS, QVD_SETIBPAD, QVD_SETSPEED, QVD_SETRANGE, QVD_SETMODE,
        QVD_START, QVD_END, QVD_STEPIT, QVD_SETBUSYTYPE, QVD_SETBUSYFILL, QVD_SETGRANULARITY,
        QVD_SETCOLBKG, QVD_SETCOLBFACE, QVD_SETCOLBEDGE, QVD_SETCOLBFACEHI, QVD_SETCOLBEDGEHI,
        QVD_RECALC, QVD_RESET, QVD_USESYSCOL
    };

    explicit CQvdBusyProgressCtrl(int blocks = 10, int position = 0, QWidget* parent = nullptr);
    ~CQvdBusyProgressCtrl() override;

    // Places the control as a child of parent at rect, then Recalc.
    bool Create(const QRect& rect, QWidget* parent);
    void SetNumSteps(int blocks);
    int GetNumSteps() const { return m_nNumSteps; }
    void SetCurPos(int position);
    int GetCurPos() const { return m_nCurPos; }
    void SetInterBlockPadding(int pixels);
    int GetInterBlockPadding() const { return m_nIBPadding; }
    void SetSpeed(unsigned ms);
    unsigned GetSpeed() const { return m_nSpeed; }
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // Stops the animation; then only a change between modes 1 and 2 is taken.
    void SetMode(unsigned mode);
    unsigned GetMode() const { return m_nMode; }
    // Starts (busy mode only) or stops the animation timer at once.
    void Start();
    void End();
    bool IsRunning() const { return m_Timer.isActive(); }
    // One animation step, then a repaint.
    void StepIt();
    void SetBusyType(unsigned type);
    unsigned GetBusyType() const { return m_nBusyType; }
    void SetBusyFill(unsigned fill);
    unsigned GetBusyFill() const { return m_nBusyFill; }
    void SetGranularity(unsigned steps);
    unsigned GetGranularity() const { return m_nGranularity; }
    // Colour setters do not repaint; the messages do.
    void SetColBkg(const QColor& c) { m_colBkg = c; }
    QColor GetColBkg() const { return m_colBkg; }
    void SetColBlockFace(const QColor& c) { m_colBlockFace = c; }
    QColor GetColBlockFace() const { return m_colBlockFace; }
    void SetColBlockEdge(const QColor& c) { m_colBlockEdge = c; }
    QColor GetColBlockEdge() const { return m_colBlockEdge; }
    void SetColBlockFaceHi(const QColor& c) { m_colBlockFaceHi = c; }
    QColor GetColBlockFaceHi() const { return m_colBlockFaceHi; }
    void SetColBlockEdgeHi(const QColor& c) { m_colBlockEdgeHi = c; }
    QColor GetColBlockEdgeHi() const { return m_colBlockEdgeHi; }
    // Block sizes from the drawing rectangle (the client rectangle when empty).
    void Recalc();
    void Reset();
    // Follow the palette's button colour for the background (set at once when on); repaints.
    void UseSysColBkg(bool use);

    // The message handlers (wParam, lParam; each returns 0) and their dispatcher. Colours travel
    // as 0x00BBGGRR values.
    intptr_t m_F_n_Message(unsigned id, uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetNumSteps(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetCurPos(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetIBPad(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetSpeed(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetRange(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetMode(uintptr_t wParam, intptr_t lParam);
    intptr_t OnStartBusy(uintptr_t wParam, intptr_t lParam);
    intptr_t OnEndBusy(uintptr_t wParam, intptr_t lParam);
    intptr_t OnStepIt(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetBusyType(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetBusyFill(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetGranularity(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetColBkg(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetColBFace(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetColBEdge(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetColBFaceHi(uintptr_t wParam, intptr_t lParam);
    intptr_t OnSetColBEdgeHi(uintptr_t wParam, intptr_t lParam);
    intptr_t OnRecalc(uintptr_t wParam, intptr_t lParam);
    intptr_t OnReset(uintptr_t wParam, intptr_t lParam);
    intptr_t OnUseSysCol(uintptr_t wParam, intptr_t lParam);

    // Block i's rectangle (right and bottom exclusive, as edges are truncated).
    QRect m_F_o_BlockRect(int i) const;
    double m_F_f_BlockWidth() const { return m_fBlockWidth; }
    const QImage& m_F_o_Buffer() const { return m_Buffer; }
    const QTimer& m_F_o_Timer() const { return m_Timer; }

protected:
    virtual void DrawBackground(QPainter& dc, const QRect& rect);
    virtual void DrawBlocks(QPainter& dc, const QRect& rect);
    virtual void DrawBlock(QPainter& dc, const QRect& rect);
    virtual void DrawHiliteBlock(QPainter& dc, const QRect& rect);
    virtual void DrawPartialBlock(QPainter& dc, const QRect& rect, int width);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int m_F_n_BusyLimit() const;
    // Fill 2's limit from blocks and granularity, then Reset.
    void m_S_RestartFill();
    void m_S_DrawRun(QPainter& dc, double d);
    QColor m_F_o_ButtonFace() const;

    int m_nNumSteps;
    int m_nDirection = 1;
    int m_nCurPos;
    QRect m_rcDraw;
    int m_nIBPadding = 1;
    double m_fBlockHeight = 0;
    double m_fBlockWidth = 0;
    unsigned m_nSpeed = 100;
    unsigned m_nMode = vs_nModeBusy;
    int m_nLower = 0;
    int m_nUpper = 100;
    bool m_bUseSysCol = true;
    unsigned m_nBusyType = vs_nTypeBackForth;
    unsigned m_nBusyFill = vs_nFillBlock;
    unsigned m_nGranularity = 5;
    int m_nBusyFillLimit;
    QColor m_colBkg;
    QColor m_colBlockFace = QColor(160, 190, 220);
    QColor m_colBlockEdge = QColor(50, 90, 135);
    QColor m_colBlockFaceHi = QColor(190, 220, 255);
    QColor m_colBlockEdgeHi = QColor(50, 90, 135);
    QImage m_Buffer;   // kept between paints, dropped on resize
    QTimer m_Timer;
};
