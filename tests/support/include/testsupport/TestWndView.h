/*
 * Each pass of m_S_Refresh takes the demand that m_S_SetStream left and goes down a ladder: an ID
 * out of range, an encoded ring without data and a connection state other than 2 each end in
 * m_S_ShowStat, and only state 2 leads on to the decoded picture. The setter does not signal a
 * change; the pass finds it by comparing the demand's ID with the one it is bound to.
 * m_F_p_GetLastFrame reads from the same decoded ring the pass draws from.
 */
#pragma once
// A tile and title strip that do what the console's do (stream choice from system.xml, the
// demand stamps, the ring's connection state, the state pictures and the decoded picture), so
// the bases are tested the way the console uses them.

#include <consoleshared/CCMS_WndView_Base.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>
#include <consoleshared/CWndDivViewHeaderBase.h>

#include <platform/Tick.h>

#include <QPainter>

#include <atomic>
#include <cstring>
#include <memory>

class TestWndViewHeader : public CWndDivViewHeaderBase {
public:
    void m_S_DrawHeader(QPainter& painter) override {
        stDef_WndView_CamInfo info;
        if (pm_pView)
            pm_pView->m_S_GetCamInfo(info);
        painter.fillRect(rect(), QColor(40, 40, 40));
        painter.setPen(Qt::white);
        painter.drawText(14, 2 + painter.fontMetrics().ascent(), info.sName);
    }
};

class TestWndView : public CCMS_WndView_Base {
public:
    std::atomic<int> setStreamCalls{0};

    CWndDivViewHeaderBase* m_F_p_CreateHeader() override { return new TestWndViewHeader; }

    void m_S_DeleteSelf(CCMS_WndView_Base** holder) override {
        if (holder)
            *holder = nullptr;
        delete this;
    }

    int m_S_SetStream(int stream) override {
        ++setStreamCalls;
        const CamInfoLock lock = m_F_o_LockCamInfo(stream < 0);
        // A negative stream asks for the configured one: LowBitrate of the camera's node, or 1
        // without a camera or a value. With vm_nNvr 2 and vm_nCam 13 the node is
        // /root/NVR/N002/C013.
        if (stream < 0) {
            stream = 1;
            if (vm_nNvr >= 0) {
                const std::string path = "/root/NVR/" + nodeId('N', vm_nNvr) + "/" + nodeId('C', vm_nCam);
                stream = pm_pEnv->m_F_p_GetMemSysXML()->m_F_n_GetValueInt(path, "LowBitrate", 1);
            }
        }
        m_S_SetDemand(stream, CShmRunTick::s_F_n_CalcID(vm_nNvr, vm_nCam, stream));
        return -1;
    }

    // The division worker's 10 ms step.
    void m_S_Refresh() override {
        // One copy serves the whole pass, so the ID, the stamp and the rings opened belong
        // together even if the demand changes meanwhile.
        const stDef_WndView_Demand demand = m_F_o_GetDemand();
        // Forgetting what was shown makes the new stream draw its first state picture or frame
        // even when its number or time equals the old stream's.
        if (demand.nDemandID != vm_nBoundID) {
            pm_pEncVideo.reset();
            pm_pDecVideo.reset();
            vm_nBoundID = demand.nDemandID;
            vm_nShownStat = -1;
            vm_nShownFrameTime = 0;
        }
        if (demand.nDemandID < 0 || demand.nDemandID >= CShmRunTick::vs_nMaxNum)
            return m_S_ShowStat(4);
        // Stamped before the ring is looked at, so the demand is renewed in passes that find no
        // ring yet.
        if (CShmRunTick* runTick = pm_pEnv->m_F_p_GetRunTick())
            runTick->m_F_b_StampDemand(demand.nNvr, demand.nCam, demand.nStream);
        if (!pm_pEncVideo || !pm_pEncVideo->m_F_p_GetData()) {
            pm_pEncVideo = std::make_unique<CShmEncVideo_DUD>(demand.nNvr, demand.nCam, demand.nStream, false);
            if (!pm_pEncVideo->m_F_p_GetData())
                return m_S_ShowStat(4);
        }
        const int32_t stat = pm_pEncVideo->m_F_n_GetConnectStat();
        if (stat != 2)
            return m_S_ShowStat(stat);
        // Recorded without drawing, so that a later fall to another state counts as a change and
        // its picture replaces the last frame.
        vm_nShownStat = 2;
        if (!pm_pDecVideo || !pm_pDecVideo->m_F_p_GetReadData())
            pm_pDecVideo = std::make_unique<CShmDecVideo_DUD>(demand.nNvr, demand.nCam, demand.nStream, false);
        const uint64_t frameTime = pm_pDecVideo->m_F_n_GetFrameTime();
        // The time kept is that of the picture drawn, which may be newer than the one just read. A
        // read that was not whole leaves it alone, and the next pass tries again.
        if (frameTime != 0 && frameTime != vm_nShownFrameTime) {
            const RECT all{};
            dud::common::PictureHead shown;
            if (m_wndDisplay.m_S_DrawVideo(pm_pDecVideo->m_F_o_Live(), all, &shown) == dud::common::PictureRead::Whole)
                vm_nShownFrameTime = shown.frameTime;
        }
    }

    CShmDecVideo::st_VideoDecInfo* m_F_p_GetLastFrame() override {
        if (m_F_o_GetDemand().nNvr < 0 || !pm_pDecVideo)
            return nullptr;
        return pm_pDecVideo->m_F_p_GetReadData();
    }

private:
    static std::string nodeId(char kind, int index) {
        char text[8];
        std::snprintf(text, sizeof text, "%c%03d", kind, index);
        return text;
    }

    // A state is drawn once, when it changes. One outside the image table is passed on as a null
    // image.
    void m_S_ShowStat(int stat) {
        if (stat == vm_nShownStat || stat == 2)
            return;
        vm_nShownStat = stat;
        const QImage* image = stat >= 0 && stat < CEnvObj::vs_nStateImages ? pm_pEnv->pm_pImgConnectStat[stat].get()
                                                                            : nullptr;
        m_wndDisplay.m_S_DrawImg(image);
    }

    // Worker thread only.
    int vm_nBoundID = -1;
    int vm_nShownStat = -1;
    uint64_t vm_nShownFrameTime = 0;
    std::unique_ptr<CShmEncVideo_DUD> pm_pEncVideo;
    std::unique_ptr<CShmDecVideo_DUD> pm_pDecVideo;
};
