#include "CGallimontDlg.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>
#include <consoleshared/FrameHeader.h>

#include <common/CSFunc.h>
#include <common/CXmlObj.h>
#include <murrowell/CFfmpegDec_H264.h>
#include <murrowell/CFfmpegDec_MJPG.h>
#include <murrowell/CFfmpegDec_MPG4.h>

#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

CGallimontDlg::CGallimontDlg(int workers, QObject* parent) : CServiceDlgBase(Role::Decoder, parent) {
    const int count = workers > 0 ? workers : std::max(1u, std::thread::hardware_concurrency());
    CSFunc::s_S_Debug("NumberOfProcessors=%d", count);
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_unique<stDef_DecodeWorker>();
        worker->pDlg = this;
        worker->objThread.m_F_n_CreaetThread(&CGallimontDlg::s_F_n_DecodeThread, worker.get());
        m_vWorkers.push_back(std::move(worker));
    }
}

CGallimontDlg::~CGallimontDlg() {
    // The workers stop before their jobs go, so no worker ever touches a released job.
    for (auto& worker : m_vWorkers)
        worker->objThread.m_F_n_CloseThread(3000);
    m_S_FlushJobs();
}

stDef_DecodeJob* CGallimontDlg::m_F_p_CreateJob(int recorder, int camera, int stream) {
    auto* job = new stDef_DecodeJob;
    job->nRecorder = recorder;
    job->nCamera = camera;
    job->nStream = stream;
    job->nSlot = CShmRunTick::s_F_n_CalcID(recorder, camera, stream);
    job->nOutputSize = stream == 1 ? vs_nOutputSizeSub : vs_nOutputSizeMain;
    job->pPicture = new CShmDecVideo_DUD(recorder, camera, stream, true);
    const CShmEncVideo::st_VideoInfo* head = nullptr;
    if (job->pPicture->m_F_n_IsOpen()) {
        job->pGop = new CShmEncVideo_DUD(recorder, camera, stream, false);
        head = job->pGop->m_F_p_GetData();
    }
    if (head) {
        job->pCodec = s_F_p_CreateCodec(head->szCodec, sizeof head->szCodec);
        std::memcpy(job->szCodec, head->szCodec, std::min(sizeof job->szCodec, sizeof head->szCodec));
    }
    if (!job->pCodec) {
        m_S_ReleaseJob(job);
        return nullptr;
    }
    return job;
}

CFfmpegDecV* CGallimontDlg::s_F_p_CreateCodec(const char* codecText, size_t size) {
    const std::string_view codec(codecText, strnlen(codecText, size));
    if (codec.find("MP4V-ES") != std::string_view::npos)
        return new CFfmpegDec_MPG4(0, 0, false);
    if (codec.find("H264") != std::string_view::npos)
        return new CFfmpegDec_H264(0, 0, false);
    if (codec.find("JPEG") != std::string_view::npos)
        return new CFfmpegDec_MJPG(0, 0, false);
    return nullptr;
}

void CGallimontDlg::m_S_ReleaseJob(stDef_DecodeJob* job) {
    if (!job)
        return;
    {
        std::lock_guard lock(job->csLock);
        if (job->pPicture)
            job->pPicture->m_S_DeleteSelf(&job->pPicture);
        if (job->pGop)
            job->pGop->m_S_DeleteSelf(&job->pGop);
        if (job->pCodec)
            job->pCodec->m_S_DeleteSelf(&job->pCodec);
    }
    delete job;
}

void CGallimontDlg::m_S_FlushJobs() {
    for (auto& worker : m_vWorkers) {
        std::vector<stDef_DecodeJob*> jobs;
        {
            std::lock_guard lock(worker->csJobs);
            jobs.swap(worker->vJobs);
        }
        for (stDef_DecodeJob* job : jobs)
            m_S_ReleaseJob(job);   // its lock waits for a decode in progress
    }
    m_nCamCount.fill(0);
    CShmRunTick* demand = CAppEnv::s_objEnv.m_F_p_GetRunTick();
    for (int slot = 0; slot < vs_nSlots; ++slot) {
        m_nIdle[slot] = 0;
        m_nLastStamp[slot] = demand ? demand->m_F_n_GetDecodeTick(slot) : 0;
    }
}

void CGallimontDlg::m_S_LoadCamCount() {
    m_S_StopWork();
    s_S_CloseSystemXml();
    m_S_FlushJobs();
    s_S_ReadCamCounts(m_nCamCount);
    m_S_StartWork();
}

int CGallimontDlg::m_F_n_LeastLoadedWorker() {
    int best = 0;
    size_t fewest = SIZE_MAX;
    for (size_t i = 0; i < m_vWorkers.size(); ++i) {
        std::lock_guard lock(m_vWorkers[i]->csJobs);
        if (m_vWorkers[i]->vJobs.size() < fewest) {
            fewest = m_vWorkers[i]->vJobs.size();
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool CGallimontDlg::m_F_b_HasJob(int slot) {
    for (auto& worker : m_vWorkers) {
        std::lock_guard lock(worker->csJobs);
        for (const stDef_DecodeJob* job : worker->vJobs)
            if (job->nSlot == slot)
                return true;
    }
    return false;
}

std::vector<size_t> CGallimontDlg::m_F_v_JobCounts() {
    std::vector<size_t> counts;
    for (auto& worker : m_vWorkers) {
        std::lock_guard lock(worker->csJobs);
        counts.push_back(worker->vJobs.size());
    }
    return counts;
}

void CGallimontDlg::m_S_PollRunTick() {
    CShmRunTick* demand = CAppEnv::s_objEnv.m_F_p_GetRunTick();
    if (!demand)
        return;
    for (int nvr = 0; nvr < vs_nMaxNvr; ++nvr) {
        for (int cam = 0; cam < m_nCamCount[nvr]; ++cam) {
            for (int stream = 0; stream < 2; ++stream) {
                const int slot = CShmRunTick::s_F_n_CalcID(nvr, cam, stream);
                const uint32_t stamp = demand->m_F_n_GetDecodeTick(slot);
                if (stamp == m_nLastStamp[slot]) {
                    if (m_nIdle[slot] < vs_nIdlePasses)
                        m_nIdle[slot] = static_cast<uint8_t>(m_nIdle[slot] + 1);
                    continue;
                }
                m_nIdle[slot] = 0;
                m_nLastStamp[slot] = stamp;
                if (m_F_b_HasJob(slot))
                    continue;
                stDef_DecodeJob* job = m_F_p_CreateJob(nvr, cam, stream);
                if (!job)
                    continue;   // tried again at the next change of the stamp
                auto& worker = m_vWorkers[m_F_n_LeastLoadedWorker()];
                {
                    std::lock_guard lock(worker->csJobs);
                    worker->vJobs.push_back(job);
                }
                m_S_Heartbeat();
                QThread::msleep(vs_nAfterJobMs);
            }
        }
    }
}

namespace {

// Hands the ring's stored parameter sets to an H.264 codec when they changed.
void refreshParamSets(stDef_DecodeJob* job, const CShmEncVideo::st_VideoInfo* head) {
    // The stream writer may rewrite the sets meanwhile: each is copied once, and what is compared
    // and kept is that copy, never the mapping read a second time.
    uint32_t sps = 0, pps = 0;
    std::memcpy(&sps, &head->nSpsSize, sizeof sps);
    std::memcpy(&pps, &head->nPpsSize, sizeof pps);
    // A damaged header counts as having none.
    if (sps == 0 || pps == 0 || sps > sizeof job->bySpsSeen || pps > sizeof job->byPpsSeen)
        return;
    uint8_t spsBytes[sizeof job->bySpsSeen], ppsBytes[sizeof job->byPpsSeen];
    std::memcpy(spsBytes, head->bySps, sps);
    std::memcpy(ppsBytes, head->byPps, pps);
    if (sps == job->nSpsSeen && pps == job->nPpsSeen && std::memcmp(job->bySpsSeen, spsBytes, sps) == 0 &&
        std::memcmp(job->byPpsSeen, ppsBytes, pps) == 0)
        return;
    std::memcpy(job->bySpsSeen, spsBytes, sps);
    std::memcpy(job->byPpsSeen, ppsBytes, pps);
    job->nSpsSeen = sps;
    job->nPpsSeen = pps;
    job->pCodec->m_F_n_SetParamSets(job->bySpsSeen, static_cast<int32_t>(sps), job->byPpsSeen,
                                    static_cast<int32_t>(pps));
}

} // namespace

bool CGallimontDlg::s_F_b_FollowCodec(stDef_DecodeJob* job, const CShmEncVideo::st_VideoInfo* head) {
    char codec[sizeof job->szCodec] = {};
    std::memcpy(codec, head->szCodec, std::min(sizeof codec, sizeof head->szCodec));
    if (std::memcmp(codec, job->szCodec, sizeof codec) == 0)
        return job->pCodec != nullptr;
    CFfmpegDecV* next = s_F_p_CreateCodec(codec, sizeof codec);
    if (!next)
        return false;   // e.g. a ring just reset, before the client names the codec again
    std::lock_guard lock(job->csLock);
    if (job->pCodec)
        job->pCodec->m_S_DeleteSelf(&job->pCodec);
    job->pCodec = next;
    std::memcpy(job->szCodec, codec, sizeof codec);
    job->nSpsSeen = job->nPpsSeen = 0;
    job->bWaitKey = true;
    return true;
}

bool CGallimontDlg::s_F_b_DecodeOne(stDef_DecodeJob* job) {
    // The job's own binding keeps the ring's mapping alive for as long as the job lives, so its
    // header never goes away under it; a stream that ends shows as a state other than streaming,
    // and the job goes when its demand stops.
    const CShmEncVideo::st_VideoInfo* head = job->pGop->m_F_p_GetData();
    if (job->pGop->m_F_n_GetConnectStat() != nsDUD::emVal_Stat_Streaming) {
        job->bWaitKey = true;
        return false;
    }
    if (!s_F_b_FollowCodec(job, head))
        return false;
    const nsRecord::st_FrameRef* frame = nullptr;
    if (job->bWaitKey) {
        frame = job->pGop->m_F_p_GetFrameNewestFromI();
        if (!frame)
            return false;
        job->bWaitKey = false;
    } else {
        frame = job->pGop->m_F_p_GetFrameNext(false, true);
        if (!frame)
            return false;
    }
    // The ring's checked copy of the header: the one in the mapping may change under us.
    const nsRecord::st_FrameHeader fh = frame->stHeader;
    if (fh.nLen > static_cast<uint64_t>(INT32_MAX))
        return false;
    if (fh.nFlag & nsRecord::emFlag_KeyFrame)
        refreshParamSets(job, head);

    CShmDecVideo::st_VideoDecInfo* picture = job->pPicture->m_F_p_GetWriteData();
    std::lock_guard lock(job->csLock);
    CFfmpegDecV::stDef_DecParam param {};
    param.pInput = frame->pPayload;
    param.nInputLen = static_cast<int32_t>(fh.nLen);
    // The codec fills a header of ours; the record's is written through its writer, which the
    // console's readers pair with.
    BITMAPINFOHEADER header {};
    if (picture) {
        header = CShmDecVideo::s_F_st_WrittenHeader(*picture);
        // Readers see the picture as being rewritten from its first pixel until its time is
        // published below.
        param.fnBeforeWrite = [job] { job->pPicture->m_S_BeginPicture(); };
        param.pOutput = reinterpret_cast<uint8_t*>(picture) + sizeof(CShmDecVideo::st_VideoDecInfo);
        param.nOutputSize = job->nOutputSize;
        param.pBmpHeader = &header;
    }
    const int32_t written = job->pCodec->m_F_n_Decoder(param);
    if (picture && written > 0)
        CShmDecVideo::s_S_WriteHeader(*picture, header);
    // Every frame handed over moves the picture's time, pixels or not: readers see the stream
    // advance even while the codec waits for what it can show.
    if (picture)
        job->pPicture->m_S_PublishFrameTime(fh.nTime);   // after the pixels and the header
    return written > 0;
}

uint32_t CGallimontDlg::s_F_n_DecodeThread(void* arg) {
    auto* worker = static_cast<stDef_DecodeWorker*>(arg);
    CGallimontDlg* dlg = worker->pDlg;
    // Held for the whole pass: the dialog thread appends or flushes only between passes, so a
    // job is never released while this worker uses it.
    std::lock_guard lock(worker->csJobs);
    if (worker->vJobs.empty())
        return 5;
    bool decoded = false;
    for (size_t i = 0; i < worker->vJobs.size();) {
        stDef_DecodeJob* job = worker->vJobs[i];
        if (dlg->m_nIdle[job->nSlot] >= vs_nIdlePasses) {
            worker->vJobs.erase(worker->vJobs.begin() + static_cast<std::ptrdiff_t>(i));
            m_S_ReleaseJob(job);
            continue;
        }
        decoded |= s_F_b_DecodeOne(job);
        ++i;
    }
    return decoded ? 0 : 5;
}
