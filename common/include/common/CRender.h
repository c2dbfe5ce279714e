#pragma once
// Draws one picture at a time into a widget: a YV12 picture through OpenGL (a child OpenGL
// widget whose shader does the colour conversion and the scaling) while that is on, otherwise
// into a destination-sized 32-bit image (one scale-and-convert pass) drawn 1:1 with QPainter.
// GUI thread only: call m_F_b_DrawPicture from the target widget's paintEvent (the QPainter
// path paints into it there). A renderer serves one widget at a time and has no lock.

#include <common/CMemManage.h>
#include <common/TundrelExport.h>
#include <common/WinRecords.h>

#include <atomic>
#include <cstdint>
#include <memory>

class QPainter;
class QWidget;
struct stDef_RenderGL;

class TUNDREL_EXPORT CRender {
public:
    // One drawing request; the renderer keeps no pointer into it after the call.
    struct stDef_DrawInfo {
        QWidget* hWnd = nullptr;                    // the widget to draw into
        int32_t nMargin = 0;                        // pixels off every side of destination and background
        const uint8_t* pBits = nullptr;             // YV12 (Y, V, U) or, for BI_RGB, DIB rows
        const BITMAPINFOHEADER* pHeader = nullptr;  // compression BI_RGB (24 or 32 bits) or YV12
        RECT rcSrc;                                 // part of the picture to show, picture pixels
        bool bReserved = false;                     // not read
        bool bUseDD7 = false;                       // ask for the OpenGL path (YV12 only)
        RECT rcDest;                                // client rectangle; empty: the whole client area
        bool bFill = false;                         // empty destination only: stretch (true) or keep aspect
    };

    // 1 until the OpenGL path fails or is found missing; then 0 for every renderer of the
    // process for the rest of its life.
    static std::atomic<int32_t> vm_nCanUseDD7;
    static constexpr uint32_t vs_nFccYV12 = FOURCC_YV12;

    CRender();
    ~CRender();
    CRender(const CRender&) = delete;
    CRender& operator=(const CRender&) = delete;

    // True when the picture was put into the widget. Invalid requests (no bits, no header, a
    // width or height of 0, no widget, a header that does not describe a drawable picture)
    // release the OpenGL objects and return false; an empty client area returns false.
    bool m_F_b_DrawPicture(stDef_DrawInfo info);
    // Outside a paint: the same request put straight onto the OpenGL surface when that needs no
    // painting (the objects exist for this widget and picture size, and the destination is the
    // last one). Only the surface is then composed again, not the widget, whose paint would
    // compose the window twice (the widget, then the surface it updates). False, with nothing
    // changed, when the widget must be painted for it.
    bool m_F_b_DrawOnSurface(const stDef_DrawInfo& info);
    // 1 when the OpenGL objects were made (or OpenGL is off), 0 after a failure.
    int32_t m_F_n_InitDD7();
    // Releases the OpenGL objects, zeroes the kept header, forgets the widget and the last
    // destination and frees the conversion buffer.
    void m_S_UninitDD7();
    // Fits `dest` to the aspect ratio of `src`: 0 when left unchanged, 1 otherwise.
    static int32_t m_F_n_CalShowRect(RECT src, RECT& dest);

    // The destination of the previous draw (client coordinates); the owner repaints the
    // background after an expose by calling m_S_ResetLastDest.
    RECT m_F_o_GetLastDest() const { return m_rcLastDest; }
    void m_S_ResetLastDest() { m_rcLastDest = RECT{}; }

private:
    // Copies the planes of a YV12 picture into a locked surface of `pitch` bytes a Y row.
    static void m_S_CopyBmp(uint8_t* surface, int32_t pitch, const uint8_t* bits,
                            const BITMAPINFOHEADER& header);
    // How a YV12 picture is thinned for a destination at least twice smaller in a direction:
    // every fx-th column and fy-th row of the source rectangle, giving `header`'s size.
    struct stDef_Thinning {
        int32_t fx = 1;
        int32_t fy = 1;
        BITMAPINFOHEADER header;
    };
    static bool s_F_b_Thinning(const RECT& src, const RECT& dest, const BITMAPINFOHEADER& header,
                               stDef_Thinning& thin);
    static void m_S_Decimate(const uint8_t* bits, const BITMAPINFOHEADER& header, RECT src, int32_t fx,
                             int32_t fy, const BITMAPINFOHEADER& out, uint8_t* dst);
    // A draw; `surfaceOnly` refuses, with nothing changed, whatever would paint or remake.
    bool m_F_b_Draw(stDef_DrawInfo info, bool surfaceOnly);
    bool m_F_b_DrawGL(const stDef_DrawInfo& info, RECT dest, bool keepAspect, bool surfaceOnly);
    bool m_F_b_DrawPainter(const stDef_DrawInfo& info, RECT dest, bool keepAspect);
    bool m_F_b_DrawPainterYV12(const stDef_DrawInfo& info, RECT dest, QPainter& painter);
    void m_S_FillBackground(QWidget* window, int32_t margin, const RECT* area);

    BITMAPINFOHEADER m_stKeptHeader;
    RECT m_rcLastDest;
    int32_t vm_nFailCount = 0;
    CMemManage m_memRGB;     // the painter path's destination-sized 32-bit image
    CMemManage m_memSmall;   // a thinned or scaled YV12 picture for the destination
    // The widget served and the OpenGL objects made for it, both guarded against deletion.
    std::unique_ptr<stDef_RenderGL> pm_pGL;
};
