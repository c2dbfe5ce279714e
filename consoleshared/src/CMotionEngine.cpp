#include <consoleshared/CMotionEngine.h>

#include <common/CSFunc.h>

#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <span>

namespace {

// Luminance planes larger than this are not from a camera; their sizes would overflow.
constexpr int kMaxSide = 8192;

} // namespace

CMotionEngine::CMotionEngine() {
    m_rgnSelect = QRegion();
}

CMotionEngine::~CMotionEngine() = default;

void CMotionEngine::m_S_SetParameter(const BITMAPINFOHEADER* header, const uint8_t* base, int level,
                                     int threshold, int percent, int required, const uint8_t* regionData,
                                     uint32_t regionSize, bool updateBase) {
    pm_pHeader = header;
    vm_nWidth = 0;
    vm_nHeight = 0;
    if (header && header->biWidth > 0 && header->biWidth <= kMaxSide && header->biHeight != 0 &&
        std::abs(header->biHeight) <= kMaxSide) {
        vm_nWidth = header->biWidth;
        vm_nHeight = std::abs(header->biHeight);
    }
    vm_nLevel = level;
    vm_nThreshold = threshold;
    vm_nPercent = percent;
    vm_nRequired = required;
    vm_bUpdateBase = updateBase;

    const uint64_t bytes = uint64_t(vm_nWidth) * uint64_t(vm_nHeight);
    m_memBase.m_F_p_MemAlloc(bytes);
    if (m_memBase.m_F_p_GetMemPoint()) {
        if (base)
            m_memBase.m_F_n_MemCopy(base, bytes, 0);
        else
            m_memBase.m_S_ZeroMem();
    }

    m_rgnSelect = QRegion();
    m_S_SetRectArray();

    // Region data: a header, then nCount rectangles; a count that does not fit the size given
    // makes no region.
    bool haveRegion = false;
    if (regionData && regionSize >= sizeof(RGNDATAHEADER)) {
        RGNDATAHEADER rdh;
        std::memcpy(&rdh, regionData, sizeof rdh);
        if (rdh.dwSize == sizeof(RGNDATAHEADER) && rdh.iType == RDH_RECTANGLES &&
            uint64_t(rdh.nCount) * sizeof(RECT) <= regionSize - sizeof(RGNDATAHEADER)) {
            QRegion region;
            for (uint32_t i = 0; i < rdh.nCount; ++i) {
                RECT r;
                std::memcpy(&r, regionData + sizeof rdh + i * sizeof(RECT), sizeof r);
                if (r.right > r.left && r.bottom > r.top)
                    region += QRect(r.left, r.top, r.width(), r.height());
            }
            m_rgnSelect = region;
            haveRegion = true;
        } else {
            CSFunc::s_S_Debug("CMotionEngine: region data of %u bytes does not hold its %u rectangles",
                              regionSize, rdh.nCount);
        }
    }
    if (haveRegion) {
        m_S_Reset_Check_Block();
    } else {
        m_rgnSelect = QRegion(0, 0, vs_nRefWidth, vs_nRefHeight);
        std::memset(m_byEnabled, 1, sizeof m_byEnabled);
    }
}

void CMotionEngine::m_S_SetSensitivityLevel(int level, int threshold, int percent, int required) {
    vm_nLevel = level;
    vm_nThreshold = threshold;
    vm_nPercent = percent;
    vm_nRequired = required;
}

void CMotionEngine::m_S_SetRectArray() {
    for (RECT& r : m_rcBlock)
        r = RECT{};
    CSFunc::s_S_CalWndRect(vs_nRows, vs_nColumns, std::span<RECT>(m_rcBlock, vs_nBlocks),
                           RECT{0, 0, vm_nWidth, vm_nHeight});
    for (int i = 0; i < vs_nBlocks; ++i) {
        const int w = m_rcBlock[i].width(), h = m_rcBlock[i].height();
        int colStep = 1, rowStep = 1;
        if (vm_nLevel <= 2) {
            colStep = std::max(w / 10, 1);
            rowStep = std::max(h / 10, 1);
        }
        vm_nColStep[i] = colStep;
        vm_nRowStep[i] = rowStep;
        vm_nHitLimit[i] = int(int64_t(w) * h * vm_nPercent / 100 / colStep / rowStep);
    }
}

void CMotionEngine::m_S_Reset_Check_Block() {
    for (int i = 0; i < vs_nBlocks; ++i) {
        const QRect cell(10 * (i % vs_nColumns), 10 * (i / vs_nColumns), 10, 10);
        m_byEnabled[i] = m_rgnSelect.intersects(cell) ? 1 : 0;
    }
}

bool CMotionEngine::m_S_IsSelectRgn() const {
    for (uint8_t enabled : m_byEnabled) {
        if (enabled)
            return true;
    }
    return false;
}

void CMotionEngine::m_S_UpdateBaseImg(const uint8_t* plane) {
    if (plane && m_memBase.m_F_p_GetMemPoint())
        m_memBase.m_F_n_MemCopy(plane, m_memBase.m_F_n_GetMemSize(), 0);
}

int CMotionEngine::m_S_MotionDetect(const uint8_t* plane) {
    const uint8_t* base = m_memBase.m_F_p_GetMemPoint();
    if (!plane || vm_nWidth <= 0 || vm_nHeight <= 0 || !base)
        return -1;
    std::memset(m_byHit, 0, sizeof m_byHit);
    vm_nHits = 0;
    const int width = vm_nWidth;
    for (int i = 0; i < vs_nBlocks; ++i) {
        if (!m_byEnabled[i])
            continue;
        const RECT& r = m_rcBlock[i];
        if (r.right <= r.left)
            continue;   // no sample in a block without columns
        const int limit = vm_nHitLimit[i];
        const int threshold = vm_nThreshold;
        const int colStep = vm_nColStep[i];
        int changed = 0;
        // The count only grows, so checking the limit once a row gives the flag a check per
        // sample would; the branch-free row loop is what the compiler can vectorise.
        for (int y = r.top; y < r.bottom && y < vm_nHeight; y += vm_nRowStep[i]) {
            const uint8_t* row = plane + size_t(y) * size_t(width);
            const uint8_t* baseRow = base + size_t(y) * size_t(width);
            if (colStep == 1) {
                for (int x = r.left; x < r.right; ++x)
                    changed += std::abs(int(row[x]) - int(baseRow[x])) > threshold;
            } else {
                for (int x = r.left; x < r.right; x += colStep)
                    changed += std::abs(int(row[x]) - int(baseRow[x])) > threshold;
            }
            if (changed >= limit) {
                m_byHit[i] = 1;
                ++vm_nHits;
                break;
            }
        }
        if (!vm_bCheckAll && vm_nHits >= vm_nRequired)
            break;
    }
    if (vm_bUpdateBase)
        std::memcpy(m_memBase.m_F_p_GetMemPoint(), plane, size_t(width) * size_t(vm_nHeight));
    return vm_nHits >= vm_nRequired ? 1 : 0;
}

void CMotionEngine::m_S_ShowImage(QWidget* window, const uint8_t* bits, const BITMAPINFOHEADER* header,
                                  bool outline) {
    if (!window || !pm_pHeader || !header)
        return;
    CRender::stDef_DrawInfo info;
    info.hWnd = window;
    info.nMargin = 0;
    info.pBits = bits;
    info.pHeader = header;
    info.rcSrc = RECT{0, 0, header->biWidth, std::abs(header->biHeight)};
    info.bReserved = false;
    // The outline is painted over the picture, so the picture goes through QPainter too.
    info.bUseDD7 = false;
    info.rcDest = RECT{};
    info.bFill = true;
    m_objRender.m_F_b_DrawPicture(info);

    QPainter painter(window);
    const int w = window->width(), h = window->height();
    if (outline) {
        painter.setPen(QColor(255, 255, 0));
        painter.setBrush(Qt::NoBrush);
        // Columns of w / 32 pixels, the first w % 32 one wider; rows the same way.
        auto edge = [](int size, int parts, int index) {
            return index * (size / parts) + std::min(index, size % parts);
        };
        for (int i = 0; i < vs_nBlocks; ++i) {
            if (!m_byHit[i])
                continue;
            const int c = i % vs_nColumns, r = i / vs_nColumns;
            const int left = edge(w, vs_nColumns, c), right = edge(w, vs_nColumns, c + 1);
            const int top = edge(h, vs_nRows, r), bottom = edge(h, vs_nRows, r + 1);
            if (right > left && bottom > top)
                painter.drawRect(left, top, right - left - 1, bottom - top - 1);
        }
    }
    if (vm_nHits >= vm_nRequired) {
        painter.setPen(QColor(0, 255, 0));
        painter.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("M"));
    }
}
