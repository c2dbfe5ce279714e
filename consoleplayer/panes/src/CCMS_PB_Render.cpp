#include <panes/CCMS_PB_Render.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <common/CSFunc.h>

#include <platform/YuvKernels.h>

#include <QPainter>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace dud::consoleplayer::internal {
namespace {

// Offsets of the five texts from the pane's corner (a negative x counts from the right edge).
struct TextPlace {
    int x;
    int y;
};
constexpr std::array<TextPlace, CCMS_PB_Render::vs_nTexts> kTextPlaces {{{2, 2}, {2, 20}, {-15, 2}, {2, 40}, {0, 0}}};
constexpr int kNoVideoText = 4;

// A YV12 picture the slot record may describe: even sides within its room.
bool drawableYv12(const BITMAPINFOHEADER& h) {
    if (h.biCompression != CShmDecVideo::vs_nFourccYV12 || h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth % 2 ||
        h.biHeight % 2)
        return false;
    return int64_t(h.biWidth) * h.biHeight * 3 / 2 <= CShmPlaybackCamVideo::vs_nPictureBytes;
}

char kindLetter(uint8_t kind) {
    switch (kind) {
    case 1: return 'R';
    case 2: return 'M';
    case 3: return 'A';
    default: return 'P';
    }
}

} // namespace
} // namespace dud::consoleplayer::internal

using namespace dud::consoleplayer::internal;

CCMS_PB_Render::CCMS_PB_Render() {
    pm_pSysInfo = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    m_stStandbyHeader.biSize = 40;
    m_stStandbyHeader.biWidth = vs_nStandbyWidth;
    m_stStandbyHeader.biHeight = vs_nStandbyHeight;
    m_stStandbyHeader.biPlanes = 1;
    m_stStandbyHeader.biBitCount = 24;
    m_stStandbyHeader.biCompression = BI_RGB;
    m_stStandbyHeader.biSizeImage = vs_nStandbyWidth * vs_nStandbyHeight * 3;
    m_vStandby.assign(m_stStandbyHeader.biSizeImage, 0);
}

CCMS_PB_Render::~CCMS_PB_Render() { m_S_DestroyOSD(); }

void CCMS_PB_Render::m_S_SetSlot(int slot, CShmPlaybackCamInfo::stDef_Info* camera,
                                 const dud::common::LivePicture& picture) {
    vm_nSlot = slot;
    pm_pCamera = camera;
    m_oPicture = picture;
}

void CCMS_PB_Render::m_S_SetSurface(bool visible, int width, int height) {
    vm_nSurface.store(uint32_t(std::clamp(width, 0, 0xFFFF)) << 16 | uint32_t(std::clamp(height, 0, 0xFFFF)));
    vm_bVisible.store(visible);
}

bool CCMS_PB_Render::m_S_Draw(QWidget* window, RECT src, bool force) {
    const uint32_t surface = vm_nSurface.load();
    if (!window || !vm_bVisible.load() || (surface >> 16) == 0 || (surface & 0xFFFF) == 0)
        return false;
    // The engine clears the frame time while it rewrites the picture and sets it after.
    const uint64_t now = m_oPicture.frameTime();
    if (!force && now == vm_nLastTime)
        return false;

    std::shared_ptr<stDef_Frame> frame;
    {
        std::lock_guard lock(m_mxHandover);
        // A picture replaced before it was shown, else the one shown before the current one: a
        // buffer of the pane's size is reused, where a new one costs its pages and their zeroing
        // for every picture.
        frame = m_pPending ? std::move(m_pPending) : std::move(m_pSpare);
    }
    if (!frame)
        frame = std::make_shared<stDef_Frame>();
    bool copied = false;
    const dud::common::PictureRead read = m_oPicture ? m_F_o_CopyPicture(src, *frame, copied)
                                                     : dud::common::PictureRead::NoPicture;
    if (read == dud::common::PictureRead::Moving) {
        // Being rewritten: what is shown stays, and a later turn draws the new picture.
        std::lock_guard lock(m_mxHandover);
        if (!m_pSpare)
            m_pSpare = std::move(frame);
        return false;
    }
    vm_nLastTime = now;
    frame->standby = !copied;

    bool queue = false;
    {
        std::lock_guard lock(m_mxHandover);
        m_pPending = std::move(frame);
        queue = !vm_bQueued;
        vm_bQueued = true;
    }
    ++vm_nDraws;
    return queue;
}

void CCMS_PB_Render::m_S_ShowHandover(QWidget* window) {
    if (!window || !m_F_b_TakeHandover() || m_F_b_ShowOnSurface(window))
        return;
    // Only the picture changed: the frame around it stays as painted.
    window->update(window->rect().adjusted(vs_nMargin, vs_nMargin, -vs_nMargin, -vs_nMargin));
}

dud::common::PictureRead CCMS_PB_Render::m_F_o_CopyPicture(RECT src, stDef_Frame& frame, bool& copied) const {
    // Only what the pane shows is copied: never more pixels than the place inside the pane's
    // frame or the rectangle has (at that size the painting needs no scaling of its own).
    const uint32_t surface = vm_nSurface.load();
    const int32_t paneWidth = (int32_t(surface >> 16) - 2 * vs_nMargin + 1) & ~1;
    const int32_t paneHeight = (int32_t(surface & 0xFFFF) - 2 * vs_nMargin + 1) & ~1;
    dud::common::PictureHead head;
    return dud::common::readPicture(m_oPicture, head, [&](const dud::common::PictureHead& h, const uint8_t* block) {
        copied = false;
        const BITMAPINFOHEADER& header = h.header;
        if (!drawableYv12(header))
            return;
        RECT want = src;
        if (want.right <= want.left || want.bottom <= want.top)
            want = RECT {0, 0, header.biWidth, header.biHeight};
        want.left = std::clamp(want.left, 0, header.biWidth);
        want.right = std::clamp(want.right, 0, header.biWidth);
        want.top = std::clamp(want.top, 0, header.biHeight);
        want.bottom = std::clamp(want.bottom, 0, header.biHeight);
        const dud::platform::Yuv420Rect part = dud::platform::yv12Rect(
            block, header.biWidth, header.biHeight, want.left, want.top, want.width(), want.height());
        if (part.width == 0)
            return;
        const int32_t width = std::max(2, std::min(part.width, paneWidth));
        const int32_t height = std::max(2, std::min(part.height, paneHeight));
        frame.header = header;
        frame.header.biWidth = width;
        frame.header.biHeight = height;
        frame.header.biSizeImage = uint32_t(width) * uint32_t(height) * 3 / 2;
        frame.pixels.resize(frame.header.biSizeImage);
        copied = dud::platform::yuv420ToYv12Nearest(part, frame.pixels.data(), width, height);
    });
}

bool CCMS_PB_Render::m_F_b_TakeHandover() {
    std::lock_guard lock(m_mxHandover);
    vm_bQueued = false;
    if (!m_pPending)
        return false;
    m_pSpare = std::move(m_pShown);
    m_pShown = std::move(m_pPending);
    vm_bOwnPaint = true;
    return true;
}

bool CCMS_PB_Render::m_F_b_TakeOwnPaint() {
    const bool own = vm_bOwnPaint;
    vm_bOwnPaint = false;
    return own;
}

bool CCMS_PB_Render::m_F_b_ShowOnSurface(QWidget* window) {
    // On the OpenGL path the picture goes to its surface without a paint of the pane, which would
    // compose the window twice (the pane, then the surface it updates).
    if (!m_objRender.m_F_b_DrawOnSurface(m_F_o_DrawInfo(window)))
        return false;
    // No paint follows to take the hand-over's mark.
    m_F_b_TakeOwnPaint();
    m_S_ShowOSD(window, false, m_sOverlayText);
    return true;
}

CRender::stDef_DrawInfo CCMS_PB_Render::m_F_o_DrawInfo(QWidget* window) const {
    CRender::stDef_DrawInfo info;
    info.hWnd = window;
    info.nMargin = vs_nMargin;
    info.bReserved = false;
    info.bUseDD7 = true;
    info.rcDest = RECT {};
    info.bFill = true;
    if (m_pShown && !m_pShown->standby) {
        info.pBits = m_pShown->pixels.data();
        info.pHeader = &m_pShown->header;
        info.rcSrc = RECT {0, 0, m_pShown->header.biWidth, m_pShown->header.biHeight};
    } else {
        // The stand-by picture is black whichever way up it is read.
        info.pBits = m_vStandby.data();
        info.pHeader = &m_stStandbyHeader;
        info.rcSrc = RECT {0, 0, vs_nStandbyWidth, vs_nStandbyHeight};
    }
    return info;
}

void CCMS_PB_Render::m_S_Paint(QWidget* window, const QRect& exposed) {
    // An expose beyond the picture's place needs the background again.
    const RECT last = m_objRender.m_F_o_GetLastDest();
    if (!QRect(last.left, last.top, last.width(), last.height()).contains(exposed))
        m_objRender.m_S_ResetLastDest();
    m_objRender.m_F_b_DrawPicture(m_F_o_DrawInfo(window));
}

QString CCMS_PB_Render::m_F_s_TimeText(uint64_t frameTime) const {
    const uint8_t showDate = pm_pCamera->byShowDate, showTime = pm_pCamera->byShowTime;
    if (!showDate && !showTime)
        return {};
    TIME_ZONE_INFORMATION zone;
    if (pm_pSysInfo)
        std::memcpy(&zone, pm_pSysInfo->byTimeZonePlayer, sizeof zone);
    SYSTEMTIME local;
    CSFunc::s_S_ChangeTimeType(frameTime, local, pm_pSysInfo ? &zone : nullptr);
    QString text;
    if (showDate)
        text += QString::asprintf("%04d/%02d/%02d ", local.wYear, local.wMonth, local.wDay);
    if (showTime)
        text += QString::asprintf("%02d:%02d:%02d", local.wHour, local.wMinute, local.wSecond);
    return text;
}

void CCMS_PB_Render::m_S_ShowOSD(QWidget* window, bool force, const QString& text) {
    if (!window)
        return;
    m_sOverlayText = text;
    if (!window->isVisible()) {
        m_S_ShowOSDWindows(false);
        return;
    }
    m_S_ShowOSDWindows(true);
    dud::common::PictureHead head;
    if (dud::common::readHead(m_oPicture, head) == dud::common::PictureRead::Moving)
        return;   // being rewritten: the texts stay until the next turn
    const bool picture = pm_pCamera && head.header.biWidth != 0 && head.header.biHeight != 0;
    if (!picture) {
        for (auto& t : m_pTexts)
            if (t)
                t->m_F_n_ShowString(QString(), 0, 0, 0, 0, force, nullptr);
        return;
    }
    m_S_CreateOSD(window);
    for (auto& t : m_pTexts)
        if (t->m_F_p_GetHost() != window)
            t->m_S_SetHWND(window);
    const CShmPlaybackCamInfo::stDef_Info& cam = *pm_pCamera;
    const auto show = [&](int index, const QString& s, MyLib::COLORREF colour) {
        m_pTexts[size_t(index)]->m_F_n_ShowString(s, int(s.size()), colour, 0, 0, force, nullptr);
    };
    show(0, m_F_s_TimeText(head.frameTime), vs_nTextColour);
    const QString name = QString::fromStdU16String(cam.szCamName.get());
    show(1, cam.byShowCamera ? QString::asprintf("C%02d ", cam.nCamera + 1) + name : QString(), vs_nTextColour);
    show(2, QString(QLatin1Char(kindLetter(dud::dovrakin::recordKind(cam)))), vs_nTextColour);
    show(3, cam.byShowText ? text : QString(), vs_nLineColour);
    const uint8_t noVideo = dud::dovrakin::noVideo(cam) ? 1 : 0;
    show(kNoVideoText, noVideo ? QStringLiteral("No Video") : QString(), vs_nNoVideoColour);
    if (noVideo != vm_byNoVideo) {
        vm_byNoVideo = noVideo;
        m_pTexts[kNoVideoText]->m_S_SyncMoveCenter();
    }
}

void CCMS_PB_Render::m_S_CreateOSD(QWidget* window) {
    pm_pHost = window;
    bool made = false;
    for (size_t i = 0; i < m_pTexts.size(); ++i) {
        if (m_pTexts[i])
            continue;
        m_pTexts[i] = std::make_unique<MyLib::clsTWnd>();
        m_pTexts[i]->m_F_n_Init(kTextPlaces[i].x, kTextPlaces[i].y, 0, 0, window);
        made = true;
    }
    // Made ones are placed at once; the grid re-places the others when the layout changes.
    if (made)
        m_S_MoveOSD();
}

void CCMS_PB_Render::m_S_MoveOSD() {
    if (!m_pTexts[0])
        return;
    const bool dateOrTime = pm_pCamera && (pm_pCamera->byShowDate || pm_pCamera->byShowTime);
    m_pTexts[0]->m_S_SyncMove(2, 2, 0, 0);
    m_pTexts[1]->m_S_SyncMove(2, dateOrTime ? 20 : 2, 0, 0);
    m_pTexts[2]->m_S_SyncMove(-15, 2, 0, 0);
    m_pTexts[kNoVideoText]->m_S_SyncMoveCenter();
    m_pTexts[3]->m_S_SyncMove(2, 40, 0, 0);
}

void CCMS_PB_Render::m_S_DestroyOSD() {
    for (auto& t : m_pTexts)
        t.reset();
    vm_bShown = false;
}

void CCMS_PB_Render::m_S_ShowOSDWindows(bool show) {
    if (show == vm_bShown)
        return;
    vm_bShown = show;
    for (auto& t : m_pTexts)
        if (t)
            t->m_S_ShowWnd(show);
}

const MyLib::clsTWnd* CCMS_PB_Render::m_F_p_Text(int index) const {
    return index >= 0 && index < vs_nTexts ? m_pTexts[size_t(index)].get() : nullptr;
}

QRegion CCMS_PB_Render::m_F_o_TextRegion() const {
    QRegion region;
    for (const auto& t : m_pTexts)
        if (t && t->m_F_p_GetWnd() && t->m_F_p_GetWnd()->isVisible())
            region += t->m_F_p_GetWnd()->geometry();
    return region;
}
