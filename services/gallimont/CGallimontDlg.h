#pragma once
// The decoder service's work: a job per displayed channel stream, spread over one worker thread
// per processor; each job reads its channel's encoded ring from the newest key frame on and
// writes every picture into the channel's decoded-picture mapping.

#include <serviceframe/CServiceDlgBase.h>

#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/ChannelLimits.h>

#include <common/CStdThread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CFfmpegDecV;
class CShmDecVideo_DUD;
class CShmEncVideo_DUD;
class CGallimontDlg;

struct stDef_DecodeJob {
    int nRecorder = 0, nCamera = 0, nStream = 0;
    int nSlot = 0;
    int32_t nOutputSize = 0;            // pixels; the picture buffer holds 1.5 times as many bytes
    std::mutex csLock;                  // held while the job decodes and while it is released
    CShmDecVideo_DUD* pPicture = nullptr;
    CShmEncVideo_DUD* pGop = nullptr;
    CFfmpegDecV* pCodec = nullptr;
    char szCodec[sizeof CShmEncVideo::st_VideoInfo::szCodec] = {};   // the ring's codec text the codec was chosen by
    uint8_t bySpsSeen[256] = {};        // parameter sets handed to the codec last
    uint32_t nSpsSeen = 0;
    uint8_t byPpsSeen[256] = {};
    uint32_t nPpsSeen = 0;
    bool bWaitKey = true;
};

struct stDef_DecodeWorker {
    CGallimontDlg* pDlg = nullptr;
    std::mutex csJobs;                  // guards vJobs; the worker holds it for a whole pass
    std::vector<stDef_DecodeJob*> vJobs;
    CStdThread objThread;
};

class CGallimontDlg : public CServiceDlgBase {
    Q_OBJECT
public:
    static constexpr int vs_nSlots = 2048;
    static constexpr int vs_nMaxNvr = dud::consoleshared::kMaxRecorders;
    static constexpr int vs_nMaxCam = dud::consoleshared::kMaxCameras;
    static constexpr uint8_t vs_nIdlePasses = 10;
    static constexpr int32_t vs_nOutputSizeMain = 5038848;
    static constexpr int32_t vs_nOutputSizeSub = 518400;
    static constexpr int vs_nAfterJobMs = 100;

    // `workers` 0: one per processor.
    explicit CGallimontDlg(int workers = 0, QObject* parent = nullptr);
    ~CGallimontDlg() override;

    void m_S_LoadCamCount();
    void m_S_PollRunTick();

    // Builds a job whose rings and codec exist, or null (nothing is kept).
    static stDef_DecodeJob* m_F_p_CreateJob(int recorder, int camera, int stream);
    static void m_S_ReleaseJob(stDef_DecodeJob* job);
    // The codec for a ring's codec text ("MP4V-ES" before "H264" before "JPEG"), or null.
    static CFfmpegDecV* s_F_p_CreateCodec(const char* codecText, size_t size);
    // One worker pass; the milliseconds to wait before the next.
    static uint32_t s_F_n_DecodeThread(void* worker);

    // For tests: jobs per worker, and the job of a slot (null when none).
    std::vector<size_t> m_F_v_JobCounts();
    bool m_F_b_HasJob(int slot);
    // Index of the worker the next job would go to.
    int m_F_n_LeastLoadedWorker();

protected:
    void m_S_WorkPass() override { m_S_PollRunTick(); }
    void m_S_Reload() override { m_S_LoadCamCount(); }

private:
    void m_S_FlushJobs();
    static bool s_F_b_DecodeOne(stDef_DecodeJob* job);
    // A new codec when the ring's codec text changed (a reconnection to a stream of another
    // codec); false when the text names none, so the job waits for one it can decode.
    static bool s_F_b_FollowCodec(stDef_DecodeJob* job, const CShmEncVideo::st_VideoInfo* head);

    std::vector<std::unique_ptr<stDef_DecodeWorker>> m_vWorkers;
    std::array<uint32_t, vs_nSlots> m_nLastStamp {};
    // Written by the dialog thread, read by the workers.
    std::array<std::atomic<uint8_t>, vs_nSlots> m_nIdle {};
    std::array<int, vs_nMaxNvr> m_nCamCount {};
};
