#pragma once
// A block motion detector: compares each new luminance plane with a base plane over a fixed
// grid of 24 x 32 blocks, counts the blocks in which enough sampled pixels changed by more than
// a threshold, and reports motion when enough blocks were hit. Only blocks inside a region of
// interest (in a 320 x 240 reference area) are examined. One thread at a time.

#include <consoleshared/HalvernExport.h>

#include <common/CMemManage.h>
#include <common/CRender.h>
#include <common/WinRecords.h>

#include <QRegion>

#include <cstdint>

class QWidget;

class HALVERN_EXPORT CMotionEngine {
public:
    static constexpr int vs_nRows = 24;
    static constexpr int vs_nColumns = 32;
    static constexpr int vs_nBlocks = vs_nRows * vs_nColumns;
    static constexpr int vs_nRefWidth = 320;
    static constexpr int vs_nRefHeight = 240;

    CMotionEngine();
    virtual ~CMotionEngine();
    CMotionEngine(const CMotionEngine&) = delete;
    CMotionEngine& operator=(const CMotionEngine&) = delete;

    // Sets the picture (the header is kept by pointer and must outlive the detector's use of
    // it), the base luminance plane (width x height bytes, copied; null leaves zeros), the
    // sensitivity and the region: `regionData` is RGNDATA of `regionSize` bytes; null, or data
    // whose rectangle count does not fit its size, means the whole reference area.
    void m_S_SetParameter(const BITMAPINFOHEADER* header, const uint8_t* base, int level, int threshold,
                          int percent, int required, const uint8_t* regionData, uint32_t regionSize,
                          bool updateBase);
    // Stores the four values; level and percent take effect with the next m_S_SetParameter.
    void m_S_SetSensitivityLevel(int level, int threshold, int percent, int required);
    void m_S_SetImageInfo(const BITMAPINFOHEADER* header) { pm_pHeader = header; }
    void m_S_SetUpdateBaseImage(bool update) { vm_bUpdateBase = update; }
    void m_S_SetCheckAll(bool checkAll) { vm_bCheckAll = checkAll; }
    // Recomputes the enabled blocks from the region.
    void m_S_Reset_Check_Block();
    // 1 for motion, 0 for none, -1 (nothing changed) without a plane or without a size.
    // `plane` is width x height bytes, rows top to bottom. Allocates nothing.
    int m_S_MotionDetect(const uint8_t* plane);
    // Copies the plane into the base picture; nothing for null.
    void m_S_UpdateBaseImg(const uint8_t* plane);
    bool m_S_IsSelectRgn() const;
    const QRegion& m_F_p_GetRegion() const { return m_rgnSelect; }
    const uint8_t* m_F_b_Getm_HitArray() const { return m_byHit; }
    int m_F_n_GetHitCount() const { return vm_nHits; }
    // GUI thread, from `window`'s paintEvent: draws the picture stretched over the window and,
    // with `outline`, a yellow frame round every hit block, and "M" when motion was found.
    // Nothing without a window or before a picture header was set.
    void m_S_ShowImage(QWidget* window, const uint8_t* bits, const BITMAPINFOHEADER* header, bool outline);

private:
    void m_S_SetRectArray();

    CMemManage m_memBase;
    QRegion m_rgnSelect;
    CRender m_objRender;
    const BITMAPINFOHEADER* pm_pHeader = nullptr;
    RECT m_rcBlock[vs_nBlocks];
    uint8_t m_byHit[vs_nBlocks] = {};
    int vm_nHitLimit[vs_nBlocks] = {};
    int vm_nColStep[vs_nBlocks] = {};
    int vm_nRowStep[vs_nBlocks] = {};
    uint8_t m_byEnabled[vs_nBlocks] = {};
    bool vm_bCheckAll = false;
    int vm_nThreshold = 30;
    int vm_nPercent = 10;
    int vm_nRequired = 10;
    int vm_nWidth = -1;
    int vm_nHeight = -1;
    int vm_nLevel = 2;
    int vm_nBlockCount = vs_nBlocks;
    int vm_nHits = 0;
    bool vm_bUpdateBase = true;
};
