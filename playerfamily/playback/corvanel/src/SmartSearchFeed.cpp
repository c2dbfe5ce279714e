// The engine's side of the smart search: the motion search on one slot (check times, their GOPs,
// one tested frame per check time) and the frame feed of the sequential and per-second dialogs.
// The dialogs are reached only through the smart-search call set.

#include "CPlayBackChild.h"
#include "SlotPacer.h"

#include <fennick/SmartSearch.h>
#include <oskavel/MyFunc.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/GlobalFunc.h>
#include <sarnoth/ShareRecords.h>

#include <platform/LeadingNumber.h>

#include <cstdio>
#include <cstring>

namespace MyLib {

using namespace dud::corvanel;

namespace {

// Describes the picture as YV12 at 12 bits per pixel, so 640 x 480 gives 460800 bytes. The height
// may be negative in a bitmap header, hence the absolute value for the size.
SearchPictureHeader searchHeader(const BITMAPINFOHEADER& decoded) {
    SearchPictureHeader h;
    h.bmi = decoded;
    h.bmi.biSize = 40;
    h.bmi.biPlanes = 1;
    h.bmi.biBitCount = 12;
    h.bmi.biCompression = dud::drumlet::fourCC("YV12");
    h.bmi.biSizeImage = static_cast<uint32_t>(decoded.biWidth) * static_cast<uint32_t>(std::abs(decoded.biHeight)) * 12 / 8;
    return h;
}
} // namespace

// ---- motion search

void CPlayBackChild::m_S_StartMotion(CPlayBack::struct_MOTION_SEARCH* search) {
    // The old threads must be gone before the search record and the check times are replaced,
    // since both are used by the motion thread.
    m_S_Reposition();
    m_bRun = false;
    m_S_StopThreads();
    m_pMotion = search;
    {
        std::lock_guard lock(m_csCheckTimes);
        m_listCheckTimes.clear();
        const uint64_t end = m_pEngine->m_F_n_GetEndTime();
        int interval = gLib_F_n_GetIntervalTime(search->dialog);
        // A dialog without an interval gets the range end alone.
        for (uint64_t t = search->start + static_cast<uint64_t>(std::max(interval, 0)); interval > 0 && t < end;) {
            // Times up to the last tested frame are left out, so a continued search goes on after
            // it. With start 1000, a steady interval of 500, current 1500 and end 3000, the list
            // is 2000, 2500, 3000.
            if (t > search->current)
                m_listCheckTimes.push_back(static_cast<int64_t>(t));
            // The interval is asked for anew at each step, so the steps may differ; zero or less
            // ends the loop.
            interval = gLib_F_n_GetIntervalTime(search->dialog);
            t += static_cast<uint64_t>(std::max(interval, 0));
        }
        m_listCheckTimes.push_back(static_cast<int64_t>(end));
    }
    m_pStop = std::make_unique<dud::platform::CancelToken>();
    // Set before the threads start, because m_S_LoadMotionGOPs gives up while it is false.
    m_bRun = true;
    m_thLoader = std::thread(s_F_n_LoaderThread, this);
    m_thMotion = std::thread(s_F_n_MotionThread, this);
}

std::vector<int64_t> CPlayBackChild::m_F_v_CheckTimes() {
    // Returns a copy, so the loader can search for GOPs without holding the lock the motion thread
    // needs to drop a time.
    std::lock_guard lock(m_csCheckTimes);
    return {m_listCheckTimes.begin(), m_listCheckTimes.end()};
}

// Queues only the GOPs that hold coming check times, at most three per call, and skips those
// between. If the last queued GOP is 4 and the times fall in 4, 6, 6, 9, 12 and 15, it loads 6, 9
// and 12. It needs a last video GOP to measure from and does nothing without one.
void CPlayBackChild::m_S_LoadMotionGOPs() {
    const auto last = m_F_st_LastVideo();
    if (!last)
        return;
    std::vector<int> gops;
    int previous = -1;
    for (const int64_t t : m_F_v_CheckTimes()) {
        if (!m_bRun)
            return;
        if (static_cast<uint64_t>(t) <= last->firstTime)
            continue;
        const int n = m_pSource->m_F_n_FindGOP(kVideo, static_cast<uint64_t>(t), 0);
        if (n == -1 || n == last->gop || n == previous)
            continue;
        gops.push_back(n);
        previous = n;
        if (gops.size() == 3)
            break;
    }
    if (!gops.empty()) {
        load(kVideo, gops);
        m_pEngine->m_S_SetBufferedUntil(m_nSlot, m_F_st_LastVideo()->endTime);
        return;
    }
    // No check time needs another GOP, so the one at the range end is added unless it is already
    // the last; after that the slot is reported as buffered without limit.
    const int n = m_pSource->m_F_n_FindGOP(kVideo, m_pEngine->m_F_n_GetEndTime(), 0);
    if (n != last->gop)
        load(kVideo, {n});
    m_bRun = false;
    m_pEngine->m_S_SetBufferedUntil(m_nSlot, CPlayBack::kNone);
}

void CPlayBackChild::s_F_n_MotionThread(CPlayBackChild* self) {
    char name[16];
    std::snprintf(name, sizeof name, "pb-motion-%d", self->m_nSlot);
    dud::platform::setThreadName(name);
    while (self->m_pEngine->m_F_n_GetCurState() == CPlayBack::PBC_MOTION) {
        if (!self->pause(1) || !self->motionPass())
            return;
    }
}

// Tests at most one new frame per call. True means call again, either after a frame without a find
// or because the loader is behind; false ends the thread, after the dialog was told to stop (no
// times left) or to pause (motion found).
bool CPlayBackChild::motionPass() {
    CPlayBack::struct_MOTION_SEARCH& search = *m_pMotion;
    GopQueue& queue = m_aQueues[kVideo];
    for (;;) {
        int64_t t;
        {
            std::lock_guard lock(m_csCheckTimes);
            if (m_listCheckTimes.empty()) {
                gLib_S_Stop(search.dialog);
                return false;
            }
            // The time is only read here and stays in the list until a later look finds its frame
            // already tested, or finds that no frame can answer it.
            t = m_listCheckTimes.front();
        }
        const auto nextCheck = [this] {
            std::lock_guard lock(m_csCheckTimes);
            m_listCheckTimes.pop_front();
        };
        CGOPBuffer* gop = m_F_p_FirstVideo();
        if (!gop)
            return true;   // the loader is behind
        const CGOPBuffer::Frame* f = gop->m_F_p_GetFrameAt(static_cast<uint64_t>(t), &m_oDecoder);
        if (f) {
            std::atomic_ref<uint64_t> current(search.current);
            // This frame was the last one tested. If check time 5000 yields a frame stamped 4980,
            // the first pass tests it and the next one drops 5000 here; a second check time that
            // yields the same frame is dropped too.
            if (f->time == current.load()) {
                nextCheck();
                continue;
            }
            current.store(f->time);
            showFound(*f, *gop);
            const uint8_t* pixels = m_oDecoder.m_F_p_Shown();
            if (pixels && gLib_F_b_Detect(search.dialog, pixels, m_oDecoder.m_F_r_Header(), f->time)) {
                // Stored before the dialog is paused, so the time of the find is in place when the
                // dialog reacts.
                std::atomic_ref<uint64_t>(search.found).store(f->time);
                gLib_S_Pause(search.dialog);
                return false;
            }
            return true;
        }
        // The check time lies before this GOP, in a stretch without recording, so no later GOP can
        // answer it either.
        if (static_cast<uint64_t>(t) < gop->m_nFirstTime) {
            nextCheck();
            continue;
        }
        // The time lies past the only queued GOP. If that is the stream's last (index 9 of 10),
        // the time is dropped; otherwise the pass waits for the loader. The only GOP is never
        // taken, as the loader measures from the last one queued.
        if (queue.count() == 1) {
            if (gop->m_nGOP >= m_pSource->m_F_n_GOPCount(kVideo) - 1) {
                nextCheck();
                continue;
            }
            return true;
        }
        // Frees the GOP, so the pointer is fetched again on the next round.
        queue.popHead();
    }
}

// Switches the whole engine to the motion search on one slot. A requested single step is made
// first, while the previous state still holds.
void CPlayBack::m_S_PlayMotionSearch(struct_MOTION_SEARCH* search) {
    if (!m_F_b_Ready() || !search || search->slot < 0 || search->slot >= m_F_n_SlotCount())
        return;
    CPlayBackChild& child = *m_vChildren[search->slot];
    if (search->stepFirst)
        child.m_S_NextFrame();
    // Must come before the motion thread starts, because its loop ends as soon as the state is
    // anything else.
    m_nState = PBC_MOTION;
    stopClock();
    // Once this returns no presenter pass is running, which leaves the motion thread as the only
    // consumer of the slot's queue and decoder.
    m_pPacer->stop();
    child.m_S_StartMotion(search);
}

// ---- the frame feed of the sequential and per-second searches

namespace {

// The slot camera's fisheye settings from the registry into its play record.
void readFisheye(int camera, Yqx_Def::CAM_FISHEYE_INFO_S& fish) {
    CMyRegKey reg;
    char key[64];
    // Camera 7 reads from Main\Camera\Cam007.
    std::snprintf(key, sizeof key, "Main\\Camera\\Cam%03d", camera);
    const int vendor = static_cast<int>(reg.m_F_n_ReadDWORD(key, "VendorID", 0));
    const std::string support = reg.m_F_s_ReadSZ("System", "SupportVendor", "");
    // Off first, so that either early return leaves dewarping off; the other fields then keep
    // their old values.
    fish.mode = Yqx_Def::kFisheyeModeOff;
    if (!g_F_n_IsDefaultVendor(vendor, support))
        return;
    const std::string cap = reg.m_F_s_ReadSZ(key, "Cap", "");
    // The 23rd character of the capability string must be 1; a shorter string counts as no.
    if (cap.size() <= 22 || cap[22] != '1')
        return;
    fish.mode = Yqx_Def::kFisheyeModePlayer;
    fish.CenterX = float(dud::platform::leadingDecimal(reg.m_F_s_ReadSZ(key, "CenterX", "0.0")));
    fish.CenterY = float(dud::platform::leadingDecimal(reg.m_F_s_ReadSZ(key, "CenterY", "0.0")));
    fish.P1 = float(dud::platform::leadingDecimal(reg.m_F_s_ReadSZ(key, "P1", "0.0")));
    fish.P2 = float(dud::platform::leadingDecimal(reg.m_F_s_ReadSZ(key, "P2", "0.0")));
    fish.P3 = float(dud::platform::leadingDecimal(reg.m_F_s_ReadSZ(key, "P3", "0.0")));
    fish.P4 = float(dud::platform::leadingDecimal(reg.m_F_s_ReadSZ(key, "P4", "0.0")));
}

} // namespace

// Feeds the dialog in the calling thread: picks the first slot with the dialog's camera and a
// source, works out the GOPs needed, loads them all, then decodes and hands over the pictures. The
// slot's own queue and decoder are not used.
void CPlayBack::m_S_GetFastSeachGOP(void* dialog) {
    if (!m_F_b_Ready())
        return;
    const int camera = gLib_F_n_GetCamID(dialog);
    CPlayBackChild* child = nullptr;
    for (const auto& c : m_vChildren)
        if (c->m_F_n_CamID() == camera && c->m_F_p_Source()) {
            child = c.get();
            break;
        }
    const SearchTimeArray* array = child ? gLib_F_p_GetTimeArray(dialog) : nullptr;
    if (!array || array->empty())
        return;
    const std::vector<int64_t> times = *array;
    const bool perSecond = gLib_F_b_FastSecSearch(dialog);
    CPlayBackSource& source = *child->m_F_p_Source();
    const int count = source.m_F_n_GOPCount(kVideo);
    const auto gopOf = [&](int64_t t, int from) { return source.m_F_n_FindGOP(kVideo, static_cast<uint64_t>(t), from); };

    std::vector<int> gops;
    int added = -1;
    // Drops indices outside the stream, including the -1 of a failed search, and an index equal to
    // the one added just before.
    const auto add = [&](int g) {
        if (g >= 0 && g != added && g < count) {
            gops.push_back(g);
            added = g;
        }
    };
    if (perSecond) {
        // The per-second search takes exactly two times, the first and last of its range, and
        // loads every GOP from one to the other.
        if (times.size() != 2)
            return;
        const int last = gopOf(times[1], 0);
        for (int g = gopOf(times[0], 0); g >= 0 && g <= last; ++g)
            add(g);
    } else {
        // Each time but the last brings its own GOP and the following one, because the first frame
        // at or after the time may lie there. Times in GOPs 3, 7 and 12 load 3, 4, 7, 8 and 12.
        int i = gopOf(times[0], 0);
        for (size_t k = 0; k + 1 < times.size(); ++k) {
            const int j = gopOf(times[k], i);
            add(j);
            i = j + 1;
            add(i);
        }
        add(gopOf(times.back(), i));
    }
    GopQueue feed;
    source.m_S_LoadGOPs(kVideo, gops, feed);
    if (!feed.count())
        return;

    SlotOutput* output = child->m_F_p_Output();
    Yqx_Def::CAM_FISHEYE_INFO_S* fish = output ? output->fisheye() : nullptr;
    if (fish)
        readFisheye(camera, *fish);
    // Has no output, so it decodes into a private picture and leaves the slot's picture alone.
    CFrameDecoder decoder(nullptr);
    decoder.m_S_SetFisheye(fish);
    const auto hand = [&](int index, uint64_t time) {
        const uint8_t* pixels = decoder.m_F_p_Shown();
        const SearchPictureHeader header = searchHeader(decoder.m_F_r_Header());
        // Before the first decoded picture the dialog gets null for both header and pixels.
        gLib_S_SetPicture(dialog, index, time, pixels ? &header : nullptr, pixels);
    };

    if (perSecond) {
        while (const std::unique_ptr<CGOPBuffer> gop = feed.popHead()) {
            while (const CGOPBuffer::Frame* f = gop->m_F_p_GetNextFrame(&decoder)) {
                if (static_cast<int64_t>(f->time) > times[1])
                    break;
                // Earlier frames of the GOP are decoded but not handed over, since later frames
                // may build on them. Index -1 is used because these pictures belong to no entry of
                // the time list.
                if (static_cast<int64_t>(f->time) >= times[0])
                    hand(-1, f->time);
            }
        }
        return;
    }
    const size_t n = times.size();
    size_t k = 0;
    // Walks times and frames side by side, both ascending; each round moves on the frame, the time
    // or both.
    while (k < n) {
        const std::unique_ptr<CGOPBuffer> gop = feed.popHead();
        if (!gop)
            break;
        for (int i = 0; i < gop->m_F_n_FrameCount() && k < n;) {
            const uint64_t time = gop->m_F_r_Frame(i).time;
            const int64_t from = times[k];
            // A time may be answered up to just before the next one, and the last up to 1000
            // later. With times 1000 and 2000, a frame at 960 is skipped, one at 1040 answers the
            // first and one at 2040 the second.
            const int64_t to = k + 1 < n ? times[k + 1] - 1 : times[k] + 1000;
            if (static_cast<int64_t>(time) < from) {
                ++i;
            } else if (static_cast<int64_t>(time) <= to) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Called for the decoding alone: it leaves the picture in the decoder, where hand
                // picks it up.
                gop->m_F_p_GetFrameAt(time, &decoder);
                hand(static_cast<int>(k), time);
                ++k;
                ++i;
            } else {
                // No frame fell into this time's span, so it gets an empty picture, and the same
                // frame is tried against the next time.
                gLib_S_SetPicture(dialog, static_cast<int>(k), static_cast<uint64_t>(times[k]), nullptr, nullptr);
                ++k;
            }
        }
    }
    // Times beyond the last loaded frame get empty pictures too, so each index receives exactly
    // one call.
    for (; k < n; ++k)
        gLib_S_SetPicture(dialog, static_cast<int>(k), static_cast<uint64_t>(times[k]), nullptr, nullptr);
}

} // namespace MyLib
