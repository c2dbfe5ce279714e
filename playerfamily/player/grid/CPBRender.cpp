/*
 * Draws one slot's current picture into its view and lays five small text windows over it.
 * m_S_SetChannel picks the shared records; m_S_Draw tells by m_nLastTime whether a new picture is
 * due; m_S_Prepare readies it for the window's size under m_csPrepared; m_S_ShowNewFrame or
 * m_S_Paint then uses that result once. A paint with nothing prepared draws a private copy of the
 * record, or the standby picture when there is none. m_S_ShowOSD fills the texts from the same
 * records in a pass of its own.
 */
#include "CPBRender.h"

#include <oskavel/MyFunc.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <QRect>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace MyLib {

namespace {

constexpr int kLargeFontHeight = 48;
// Longest side accepted from a picture header; anything larger is refused before its byte count is
// worked out.
constexpr int kMaxSide = 8192;

struct TextPlace {
    int x;
    int y;
};
// Windows 0..3; window 4 is centred and window 1 moves below the time.
constexpr TextPlace kPlaces[CPBRender::kTextCount] = {{2, 2}, {2, 20}, {-15, 2}, {2, 40}, {0, 0}};
constexpr int kCaptionBelowTime = 20;
constexpr int kCaptionAlone = 2;

// The engine writes the picture from its presenter thread (or another process): it is read
// whole, through the shared picture's reader, or its time alone.
uint64_t frameTime(const VIDEO_D_S* picture) {
    return dud::sarnoth::pictureTime(*picture);
}

} // namespace

// Works without an environment too: the record pointers stay null, the picture fills its pane and
// no standby picture is drawn.
CPBRender::CPBRender(CEnvObj* env) : m_pEnv(env) {
    m_pSystem = env ? env->m_F_p_GetShmSystem() : nullptr;
    m_pStandby = env ? env->m_F_p_GetShmBMP(kStandbyPicture, false) : nullptr;
    m_oLargeFont = g_F_o_OverlayFont(kLargeFontHeight);
}

CPBRender::~CPBRender() { m_S_DestroyOSD(); }

// Returns early only if the slot is the same and both records were found, so a call repeated after
// a failed lookup tries again. A negative slot drops both records.
void CPBRender::m_S_SetChannel(int slot) {
    if (slot == m_nChannel.load() && m_pPicture.load() && m_pPlayInfo.load())
        return;
    m_nChannel.store(slot);
    // A slot number above kSlotOffset uses the records of the number without the offset.
    const int record = slot > kSlotOffset ? slot - kSlotOffset : slot;
    m_pPicture.store(m_pEnv && record >= 0 ? m_pEnv->m_F_p_GetPBVideoDec(record, false) : nullptr);
    m_pPlayInfo.store(m_pEnv && record >= 0 ? m_pEnv->m_F_p_GetPBShmCamInfo(record, false) : nullptr);
    // Forgetting the last time makes the next m_S_Draw take the new slot's picture even if it
    // bears the same time as the old slot's.
    m_nLastTime.store(0);
}

// With the date or the time shown, the caption starts at 20, under that row; with neither, it
// moves up to 2 and takes the row itself.
int CPBRender::captionTop() const {
    const PB_INFO_S* info = m_pPlayInfo.load();
    return info && (info->ShowDate || info->ShowTime) ? kCaptionBelowTime : kCaptionAlone;
}

bool CPBRender::m_F_b_OSDCreated() const {
    for (const clsTWnd& text : m_aText) {
        if (text.m_F_p_GetWnd())
            return true;
    }
    return false;
}

// Creates only the windows that are missing, so a repeated call keeps those already there.
void CPBRender::m_S_CreateOSD(QWidget* view) {
    for (int i = 0; i < kTextCount; ++i) {
        clsTWnd& text = m_aText[size_t(i)];
        if (text.m_F_p_GetWnd())
            continue;
        const int y = i == 1 ? captionTop() : kPlaces[i].y;
        text.m_F_n_Init(kPlaces[i].x, y, kPlaces[i].x, y, view);
    }
    m_bTextShown = true;
    m_S_MoveOSD();
}

// Each text is emptied while its widget still exists, and only then is the widget deleted.
void CPBRender::m_S_DestroyOSD() {
    for (clsTWnd& text : m_aText) {
        if (QWidget* w = text.m_F_p_GetWnd()) {
            text.m_F_n_ShowString("", 0, 0, 0, 0, false, nullptr);
            delete w;
        }
    }
    m_bTextShown = false;
}

void CPBRender::m_S_MoveOSD() {
    m_aText[0].m_S_SyncMove(0, 0, 0, 0);
    m_aText[1].m_S_SyncMove(kPlaces[1].x, captionTop(), 0, 0);
    m_aText[2].m_S_SyncMove(kPlaces[2].x, kPlaces[2].y, 0, 0);
    m_aText[4].m_S_SyncMoveCenter();
    m_aText[3].m_S_SyncMove(0, kPlaces[3].y, 0, 0);
}

// m_S_ShowOSD calls this on every pass; the remembered state keeps the windows from being shown or
// hidden again each time.
void CPBRender::m_S_ShowOSDWindows(bool show) {
    if (show == m_bTextShown)
        return;
    m_bTextShown = show;
    for (clsTWnd& text : m_aText)
        text.m_S_ShowWnd(show);
}

// Only decides whether a picture is due and draws nothing. When the view is not drawable the last
// time stays untouched, so the picture still counts as new later. `force` gives true even without
// a picture.
bool CPBRender::m_S_Draw(bool drawable, bool force) {
    if (!drawable)
        return false;
    const VIDEO_D_S* picture = m_pPicture.load();
    if (!force && (!picture || frameTime(picture) == m_nLastTime.load()))
        return false;
    // Marked as taken before it is read; m_S_Prepare sets the time back to 0 if the record turns
    // out to be moving.
    if (picture)
        m_nLastTime.store(frameTime(picture));
    return true;
}

// False means only that the record was being rewritten and another pass is needed. No picture, an
// empty window or an unusable header all give true, since trying again at once would not help.
bool CPBRender::m_S_Prepare(int width, int height, RECT src) {
    VIDEO_D_S* picture = m_pPicture.load();
    if (!picture || width <= 0 || height <= 0)
        return true;
    const bool fillPane = fill();
    // Held for the whole read, because m_S_Paint and m_S_ShowNewFrame take m_oPrepared under the
    // same lock.
    std::lock_guard lock(m_csPrepared);
    bool prepared = false;
    dud::common::PictureHead head;
    const dud::common::PictureRead read = dud::common::readPicture(
        dud::sarnoth::livePicture(*picture), head, [&](const dud::common::PictureHead& h, const uint8_t* pixels) {
            // Cleared at the start of each run of this callback, so the outcome of an earlier run
            // cannot stand for the last one.
            prepared = false;
            const BITMAPINFOHEADER& header = h.header;
            // The header comes from shared memory, so its size is checked against the record's
            // pixel array before a pixel is used.
            if (!m_F_b_PictureFits(header, sizeof picture->Pixels))
                return;
            RECT from = src;
            // An empty source rectangle means the whole picture. The height may be negative, the
            // mark of a top-down bitmap, hence the absolute value.
            if (from.width() <= 0 || from.height() <= 0)
                from = RECT{0, 0, header.biWidth, std::abs(header.biHeight)};
            m_F_b_PreparePicture(m_oPrepared, width, height, kPaneBorder, pixels, header, from, fillPane);
            prepared = true;
        });
    // A read that broke off may already have written into m_oPrepared, so it is marked unusable
    // and no paint shows a mixture of two pictures.
    if (read != dud::common::PictureRead::Whole || !prepared)
        m_oPrepared.valid = false;
    if (read == dud::common::PictureRead::Moving) {
        // Being rewritten: the pass after its time is set takes the new picture.
        m_nLastTime.store(0);
        return false;
    }
    return true;
}

bool CPBRender::m_F_b_PictureFits(const BITMAPINFOHEADER& h, size_t room) {
    // Widened before abs, since the lowest 32-bit value has no positive counterpart in 32 bits.
    const int64_t rows = std::abs(int64_t(h.biHeight));
    if (h.biWidth <= 0 || rows == 0 || h.biWidth > kMaxSide || rows > kMaxSide)
        return false;
    // RGB rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes. YV12 takes one and a half bytes a pixel: 320 x 240 gives 115200.
    int64_t bytes = 0;
    if (h.biCompression == BI_RGB)
        bytes = (int64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4 * rows;
    else if (h.biCompression == FOURCC_YV12)
        bytes = int64_t(h.biWidth) * rows * 3 / 2;
    else
        return false;
    return bytes <= int64_t(room);
}

// Without the system record the picture fills the pane, as it does for ViewByScale 0.
bool CPBRender::fill() const { return !m_pSystem || m_pSystem->ViewByScale == 0; }

// Whatever shaped the prepared picture must still hold: a resize, another source rectangle,
// another picture size or a changed scale setting makes it useless. `src` must be filled in
// already, as m_S_Prepare stores the whole picture's rectangle for an empty one.
bool CPBRender::preparedFor(const PreparedPicture& p, const QWidget* view, bool fill, const RECT& src,
                            const BITMAPINFOHEADER& header) {
    return p.valid && p.windowWidth == view->width() && p.windowHeight == view->height() && p.border == kPaneBorder &&
           p.fill == fill && p.from == src && p.fromWidth == header.biWidth && p.fromHeight == header.biHeight;
}

// False means nothing was shown; the prepared picture then stays valid and m_S_Paint can still use
// it.
bool CPBRender::m_S_ShowNewFrame(QWidget* view, RECT src) {
    VIDEO_D_S* picture = m_pPicture.load();
    dud::common::PictureHead head;
    if (dud::sarnoth::pictureHead(picture, head) != dud::common::PictureRead::Whole)
        return false;
    const BITMAPINFOHEADER header = head.header;
    if (!m_F_b_PictureFits(header, sizeof picture->Pixels))
        return false;
    if (src.width() <= 0 || src.height() <= 0)
        src = RECT{0, 0, header.biWidth, std::abs(header.biHeight)};
    std::lock_guard lock(m_csPrepared);
    // The surface is tried only once the match is certain, and under the lock, so the picture
    // cannot be replaced while it is being shown.
    if (!preparedFor(m_oPrepared, view, fill(), src, header) || !m_F_b_ShowOnSurface(view, m_oPrepared))
        return false;
    // Shown once, as the paint's hand-over is.
    m_aLastPainted = {m_oPrepared.header.biWidth, m_oPrepared.header.biHeight};
    m_oPrepared.valid = false;
    return true;
}

// Tries its sources in order: the prepared picture, a fresh copy of the record, the copy kept from
// an earlier paint, and the standby picture when there is no picture to draw.
void CPBRender::m_S_Paint(QWidget* view, RECT src, const QRect& exposed) {
    const bool fill = this->fill();
    // An expose beyond the picture's place (under a text window over the black around it) needs
    // the black again, or the text before stays under the new one.
    const RECT last = m_F_o_GetLastDest();
    if (!QRect(last.left, last.top, last.width(), last.height()).contains(exposed))
        m_S_ResetLastDest();
    if (VIDEO_D_S* picture = m_pPicture.load()) {
        // Another party rewrites the record: what is drawn is one picture read whole; while it is
        // being rewritten, the one read last.
        const dud::common::LivePicture live = dud::sarnoth::livePicture(*picture);
        dud::common::PictureHead head;
        const dud::common::PictureRead read = dud::common::readHead(live, head);
        // The kept copy goes as well, or a slot that lost its picture would go on showing the old
        // one instead of the standby picture.
        if (read == dud::common::PictureRead::NoPicture)
            m_oPaintCopy = {};
        BITMAPINFOHEADER header = read == dud::common::PictureRead::Whole ? head.header : m_oPaintCopy.header;
        if (header.biWidth != 0 && header.biHeight != 0) {
            // A header that does not fit ends the paint here; the standby picture is not drawn in
            // its place.
            if (!m_F_b_PictureFits(header, sizeof picture->Pixels))
                return;
            if (src.width() <= 0 || src.height() <= 0)
                src = RECT{0, 0, header.biWidth, std::abs(header.biHeight)};
            {
                // The picture the drawing thread prepared is shown once, as a hand-over: a later
                // paint of the same frame (an expose) draws a copy of the record.
                std::lock_guard lock(m_csPrepared);
                if (preparedFor(m_oPrepared, view, fill, src, header)) {
                    // Swapping keeps the lock short: the drawing below runs outside it, so the
                    // next picture can be prepared meanwhile, in the buffers handed back.
                    std::swap(m_oPainting, m_oPrepared);
                    m_oPrepared.valid = false;
                } else {
                    // m_oPainting still holds the picture of an earlier paint, which must not be
                    // drawn again as if it were new.
                    m_oPainting.valid = false;
                }
            }
            if (m_oPainting.valid) {
                m_aLastPainted = {m_oPainting.header.biWidth, m_oPainting.header.biHeight};
                m_F_s_DrawPrepared(view, m_oPainting);
                return;
            }
            if (read == dud::common::PictureRead::Whole) {
                // Copied into a second buffer first, so a copy that breaks off leaves the last
                // whole picture intact.
                const dud::common::PictureRead copied = dud::common::copyPicture(live, m_oFreshCopy);
                if (copied == dud::common::PictureRead::Whole)
                    std::swap(m_oPaintCopy, m_oFreshCopy);
                else if (copied == dud::common::PictureRead::NoPicture)
                    m_oPaintCopy = {};
            }
            const BITMAPINFOHEADER& copy = m_oPaintCopy.header;
            // Checked again by its own header and pixel count, since the copy may be another
            // picture than the head read above.
            if (!m_oPaintCopy.empty() && m_F_b_PictureFits(copy, m_oPaintCopy.pixels.size())) {
                // The source rectangle was meant for a picture of another size, so the whole copy
                // is shown instead.
                if (copy.biWidth != header.biWidth || copy.biHeight != header.biHeight)
                    src = RECT{0, 0, copy.biWidth, std::abs(copy.biHeight)};
                header = copy;
                // The copied picture is now the last one taken, so m_S_Draw does not report it as
                // new again.
                m_nLastTime.store(m_oPaintCopy.frameTime);
                m_aLastPainted = {header.biWidth, std::abs(header.biHeight)};
                m_F_s_DrawPicture(view, kPaneBorder, m_oPaintCopy.pixels.data(), &header, src, false, true, RECT{},
                                  fill);
            }
            return;
        }
    }
    if (!m_pStandby)
        return;
    BITMAPINFOHEADER header;
    std::memcpy(&header, &m_pStandby->Bih, sizeof header);
    if (!m_F_b_PictureFits(header, sizeof m_pStandby->Pixels))
        return;
    // Top and bottom are exchanged here, unlike the whole-picture rectangles above, and the last
    // argument is false whatever ViewByScale says.
    m_F_s_DrawPicture(view, kPaneBorder, m_pStandby->Pixels, &header, RECT{0, header.biHeight, header.biWidth, 0}, false, true,
                      RECT{}, false);
}

// Entry i belongs to text window i, and an empty string leaves that window blank.
std::array<std::string, CPBRender::kTextCount> CPBRender::m_F_a_BuildTexts(const PB_INFO_S& info,
                                                                          const SYSTEMTIME& local, const char* text) {
    std::array<std::string, kTextCount> out;
    char buffer[128];
    if (info.ShowDate) {
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d ", local.wYear, local.wMonth, local.wDay);
        out[0] += buffer;
    }
    if (info.ShowTime) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.wHour, local.wMinute, local.wSecond);
        out[0] += buffer;
    }
    if (info.ShowTitle) {
        // The name may use its whole field without a terminator, so its length is bounded. It is
        // appended outside the buffer, so the buffer's size does not cut it.
        const std::string name(info.CamName, strnlen(info.CamName, sizeof info.CamName));
        // Channels count from 0 and are shown from 1: channel 3 gives "C04 ".
        std::snprintf(buffer, sizeof buffer, "C%02d ", info.Channel + 1);
        out[1] = buffer + name;
    }
    switch (dud::sarnoth::frameType(info)) {
    case 1: out[2] = 'R'; break;
    case 2: out[2] = 'M'; break;
    case 3: out[2] = 'A'; break;
    case 4: out[2] = 'E'; break;
    default: out[2] = 'P'; break;
    }
    if (info.ShowText && text)
        out[3] = text;
    if (dud::sarnoth::noVideo(info))
        out[4] = "No Video";
    return out;
}

// Returns whether a text differs from the pass before. A hidden view gives false and keeps the
// remembered texts.
bool CPBRender::m_S_ShowOSD(QWidget* view, bool force, const char* text) {
    if (!view || !view->isVisible()) {
        m_S_ShowOSDWindows(false);
        return false;
    }
    m_S_ShowOSDWindows(true);
    for (clsTWnd& window : m_aText)
        window.m_S_SetHWND(view);
    const PB_INFO_S* info = m_pPlayInfo.load();
    dud::common::PictureHead head;
    if (dud::sarnoth::pictureHead(m_pPicture.load(), head) == dud::common::PictureRead::Moving)
        return false;   // being rewritten: the texts stay until the next pass
    if (m_nChannel.load() >= 0 && info && head.header.biWidth != 0 && head.header.biHeight != 0) {
        SYSTEMTIME local {};
        // The time comes from the head just read, so the clock shows the picture's own time and
        // not the current one.
        g_S_ChangeTimeType(head.frameTime, local, m_pSystem ? &m_pSystem->TimeZone : nullptr);
        const auto texts = m_F_a_BuildTexts(*info, local, text);
        static constexpr COLORREF kColours[kTextCount] = {kInfoColour, kInfoColour, kInfoColour, kOverlayColour,
                                                          kNoVideoColour};
        const int captionY = captionTop();
        if (m_aText[1].m_F_GetPlacement().top != captionY)
            m_aText[1].m_S_SyncMove(kPlaces[1].x, captionY, 0, 0);
        for (int i = 0; i < kTextCount; ++i) {
            const std::string& s = texts[size_t(i)];
            const QFont* font = i == 4 && !s.empty() ? &m_oLargeFont : nullptr;
            m_aText[size_t(i)].m_F_n_ShowString(s.c_str(), int(s.size()), kColours[i], 0, 0, force, font);
        }
        const bool noVideo = dud::sarnoth::noVideo(*info);
        // The message has just appeared or gone, which changes its extent, so the window is
        // centred again only on that switch.
        if (noVideo != m_bLastNoVideo) {
            m_bLastNoVideo = noVideo;
            m_aText[4].m_S_SyncMoveCenter();
        }
        const bool changed = texts != m_aShownTexts;
        m_aShownTexts = texts;
        return changed;
    }
    // No slot, no play record or no picture: all texts are emptied. The first such pass reports a
    // change if something was shown before, the following ones do not.
    for (clsTWnd& window : m_aText)
        window.m_F_n_ShowString("", 0, 0, 0, 0, force, nullptr);
    const bool changed = m_aShownTexts != std::array<std::string, kTextCount> {};
    m_aShownTexts = {};
    return changed;
}

} // namespace MyLib
