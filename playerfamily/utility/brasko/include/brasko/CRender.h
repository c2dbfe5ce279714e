#pragma once
// The player family's picture renderer: draws one picture into a widget. A YV12 picture goes
// through OpenGL (the platform's picture view: a child OpenGL widget whose shader converts and
// stretches) while the class-wide switch is on and the caller asks for it; otherwise, and for
// RGB pictures always, the picture is drawn with QPainter after converting YV12 to 32-bit RGB.
// The fallback converts only the source pixels its nearest-neighbour stretch samples, which
// gives the same pixels as converting the whole picture.
//
// GUI thread only: call m_F_s_DrawPicture from the target widget's paintEvent (the painter paints
// into the widget there). A renderer serves one widget at a time; move-only.

#include <brasko/BraskoExport.h>

#include <common/WinRecords.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace MyLib {

class BRASKO_EXPORT CRender {
public:
    // 1 until OpenGL fails three times in a row or is found missing; then 0 for every renderer
    // of the process for the rest of its life.
    static std::atomic<int> vm_nCanUseDD7;

    CRender();
    ~CRender();
    CRender(CRender&&) noexcept;
    CRender& operator=(CRender&&) noexcept;
    CRender(const CRender&) = delete;
    CRender& operator=(const CRender&) = delete;

    // True when the fast path has what the renderer needs; otherwise false with one line per
    // missing feature appended to `text`.
    bool m_F_n_CheckDD7(std::string& text);
    // Makes the OpenGL objects for the stored widget and header: 1 on success or when the switch
    // is off, 0 on failure (the reason goes to the diagnostic output; text stays as it was).
    int m_F_n_InitDD7(std::string& text);
    // Releases the OpenGL objects.
    void m_S_UninitDD7();
    // Draws `pixels` (YV12 as Y, V, U; or DIB rows when the header's compression is 0) into
    // `window`. `src` picks the picture's part: a rectangle whose top lies above its bottom
    // (top < bottom) mirrors the rows as a DIB draw does, so (0, 0, w, h) shows a YV12 picture
    // upright and (0, h, w, 0) shows a bottom-up bitmap upright. An empty `dest` is the client
    // area, kept in the picture's proportions unless `fill`. The error text, "" when none.
    std::string m_F_s_DrawPicture(QWidget* window, int border, const unsigned char* pixels,
                                  const BITMAPINFOHEADER* header, RECT src, bool reserved, bool useDD7,
                                  RECT dest, bool fill);
    // Shrinks `dest` to the proportions of `src`: 1 when it changed it, 0 when not.
    static int m_F_n_CalShowRect(RECT src, RECT& dest);

    // A YV12 picture's part already scaled to the size its destination shows, so that the paint
    // only converts it. Made on any thread; drawn on the GUI thread.
    struct PreparedPicture {
        std::vector<unsigned char> pixels;   // YV12, rows padded to 16 pixels
        BITMAPINFOHEADER header {};          // the scaled picture
        RECT src {};                         // its part to draw (rows mirrored as asked)
        RECT dest {};                        // where it goes, inside the border
        // What it was made for.
        int windowWidth = 0;
        int windowHeight = 0;
        int border = 0;
        bool fill = false;
        RECT from {};
        int32_t fromWidth = 0;
        int32_t fromHeight = 0;
        bool valid = false;
    };
    // Scales what m_F_s_DrawPicture(window of `windowWidth` x `windowHeight`, border, pixels,
    // header, src, -, false, empty dest, fill) would draw. False (and `out` invalid) when the
    // painter would not take the scaled path for it.
    static bool m_F_b_PreparePicture(PreparedPicture& out, int windowWidth, int windowHeight, int border,
                                     const unsigned char* pixels, const BITMAPINFOHEADER& header, RECT src,
                                     bool fill);
    // GUI thread, inside the widget's paintEvent: draws a prepared picture, through OpenGL while
    // the switch is on (a picture of the destination's size to upload), otherwise with the
    // painter, the same pixels as drawing its original.
    std::string m_F_s_DrawPrepared(QWidget* window, const PreparedPicture& picture);
    // GUI thread, outside a paint: hands a prepared picture straight to the OpenGL objects when
    // they serve `window`, were made for its size and it goes where the previous picture went.
    // Only the picture's surface is then composed again, not the widget under it (whose paint
    // would compose the window twice: once for the widget, once for the surface it updates).
    // False when a paint must draw it.
    bool m_F_b_ShowOnSurface(QWidget* window, const PreparedPicture& picture);

    // Where the previous picture went (window coordinates, inside the border). The black around
    // a picture is painted only when its place changes; the owner of the widget has it painted
    // again after an expose beyond the picture by calling m_S_ResetLastDest.
    RECT m_F_o_GetLastDest() const;
    void m_S_ResetLastDest();

    struct Impl;

private:
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace MyLib
