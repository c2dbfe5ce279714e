/*
 * Plays several camera slots together along one shared play time. Setup builds a child per slot on
 * parallel threads, narrows the requested range to what the recordings cover and shows the first
 * position. A control pauses the engine before it starts another mode: the children's loaders
 * start first, then the pacer, then the clock. The clock thread moves m_nPlayTime on and ticks the
 * pacer, whose callback has each child present what is due at that time. When a slot has too
 * little loaded ahead, the clock holds the play time for the whole engine, so the slots stay in
 * step.
 */
#include <corvanel/CPlayBack.h>
#include <corvanel/PlaybackNotify.h>

#include "AviExport.h"
#include "CPlayBackChild.h"
#include "SharedSlotOutput.h"
#include "SlotPacer.h"

#include <drumlet/PathSnapshot.h>
#include <oskavel/MyFunc.h>
#include <platform/CancelToken.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <algorithm>
#include <cstdio>

namespace MyLib {

using namespace dud::corvanel;

namespace {
// A slot's recording reaches this far past its last video GOP's time.
constexpr uint64_t kLastGopSpanMs = 10000;
} // namespace

CPlayBack::CPlayBack() : m_pPacer(std::make_unique<internal::SlotPacer>()), m_pClock(systemClock()) {}

// Joins the clock, the pacer and the slots' threads while the members they use still exist;
// destroying a std::thread that is still joinable would terminate the process.
CPlayBack::~CPlayBack() { m_S_DelChild(); }

// A null env leaves the shared records null, and the code here tests m_pSystem before it writes to
// it. The token notifier is made just when none is set, so one given earlier through m_S_SetPorts
// stays.
void CPlayBack::m_S_SetSysInfo(CEnvObj* env, MyDef::st_PB_PathInfo* paths) {
    m_pEnv = env;
    m_pSystem = env ? env->m_F_p_GetShmSystem() : nullptr;
    m_pAudio = env ? env->m_F_p_GetShmAudioDec(true) : nullptr;
    m_S_SetPaths(dud::drumlet::PathSnapshot::copyOf(paths));
    if (!m_pNotifier)
        m_pNotifier = makeTokenNotifier(m_pSystem);
}

void CPlayBack::m_S_SetPaths(std::shared_ptr<const dud::drumlet::PathSnapshot> paths) {
    std::lock_guard lock(m_csPaths);
    m_pPaths = std::move(paths);
}

// The caller shares ownership of the snapshot, so a later m_S_SetPaths cannot pull it away while a
// slot is still loading from it. The lock guards the pointer alone.
std::shared_ptr<const dud::drumlet::PathSnapshot> CPlayBack::m_F_p_GetPathInfo() const {
    std::lock_guard lock(m_csPaths);
    return m_pPaths;
}

void CPlayBack::m_S_SetPorts(SourceFactory sources, std::shared_ptr<Notifier> notifier,
                             std::shared_ptr<EngineClock> clock) {
    // The source factory is replaced even by an empty one, while a null notifier or clock keeps
    // what is already there.
    m_fnSources = std::move(sources);
    if (notifier)
        m_pNotifier = std::move(notifier);
    if (clock)
        m_pClock = std::move(clock);
}

// m_S_DelChild zeroes both ends, so after a refused or cancelled setup the controls and
// m_S_SetPlayTime do nothing.
bool CPlayBack::m_F_b_Ready() const { return m_nStart != 0 && m_nEnd != 0 && !m_vChildren.empty(); }

void CPlayBack::m_S_SetPlayInfo(int n, PB_INFO_S** info, VIDEO_D_S** video, TEXT_S** text, uint64_t start,
                                uint64_t end, char* typeMask, const std::atomic<bool>* keepGoing) {
    std::vector<std::unique_ptr<SlotOutput>> outputs;
    // The loop may go one past kMaxSlots on purpose of the count: setUp then sees more than
    // kMaxSlots outputs and refuses the request, instead of playing the first ones and dropping
    // the rest unnoticed.
    for (int i = 0; info && video && text && i < n && i <= kMaxSlots; ++i)
        outputs.push_back(std::make_unique<internal::SharedSlotOutput>(info[i], video[i], text[i], m_pAudio));
    setUp(std::move(outputs), start, end, typeMask, keepGoing);
}

void CPlayBack::m_S_SetPlayInfo(std::vector<std::unique_ptr<SlotOutput>> outputs, uint64_t start, uint64_t end,
                                char* typeMask, const std::atomic<bool>* keepGoing) {
    setUp(std::move(outputs), start, end, typeMask, keepGoing);
}

// The old slots go first, so a return on bad arguments leaves the engine empty and not half
// replaced. A start of 0 is accepted, because the range is later raised to the earliest recording,
// which is never 0.
void CPlayBack::setUp(std::vector<std::unique_ptr<SlotOutput>> outputs, uint64_t start, uint64_t end, char* typeMask,
                      const std::atomic<bool>* keepGoing) {
    m_S_DelChild();
    const int n = static_cast<int>(outputs.size());
    if (n <= 0 || n > kMaxSlots || start >= end)
        return;
    m_nStart = start;
    m_nEnd = end;
    if (m_pSystem)
        m_pSystem->PlayCount = n;
    // The array and the children must be complete before the first builder starts: the builders
    // index m_vChildren, and growing the vector under them would move its elements.
    m_pBufferedUntil = std::make_unique<std::atomic<uint64_t>[]>(n);
    for (int i = 0; i < n; ++i) {
        m_pBufferedUntil[i] = kNone;
        m_vChildren.push_back(std::make_unique<CPlayBackChild>());
    }
    // Every slot builds its tables on a thread of its own; they are joined in slot order.
    std::vector<std::thread> builders;
    for (int i = 0; i < n; ++i) {
        // The index is captured by value because the loop variable changes while the thread
        // starts. The output is moved in and on to the child, hence the mutable lambda.
        builders.emplace_back([this, i, output = std::move(outputs[i]), typeMask]() mutable {
            char name[16];
            std::snprintf(name, sizeof name, "pb-index-%d", i);
            dud::platform::setThreadName(name);
            m_vChildren[i]->m_S_SetPlayInfo(i, std::move(output), this, m_nStart, m_nEnd, typeMask);
        });
    }
    const auto goingOn = [keepGoing] { return !keepGoing || keepGoing->load(); };
    for (int i = 0; i < n; ++i) {
        // The join comes before the test of keepGoing, so a cancelled setup still waits for each
        // builder; m_S_DelChild may then destroy the children they worked on. After a cancel no
        // further notice is sent.
        builders[i].join();
        if (goingOn() && m_vChildren[i]->m_F_p_Source()->m_F_n_ProfileCount(kVideo) == CPlayBackSource::kNoRecording &&
            m_pNotifier)
            m_pNotifier->send(kPlaybackNoRecording, i);
    }
    if (!goingOn()) {
        m_S_DelChild();
        return;
    }
    // The playable range is the union of the slots' recordings cut to the request. For a request
    // of 100000 to 200000 with GOP times 120000 to 150000 in one slot and 110000 to 170000 in
    // another, earliest is 110000 and latest 180000, so playback runs from 110000 to 180000.
    uint64_t earliest = kNone, latest = 0;
    bool any = false;
    for (const auto& child : m_vChildren) {
        const CPlayBackSource* source = child->m_F_p_Source();
        const int profiles = source->m_F_n_ProfileCount(kVideo);
        const int gops = source->m_F_n_GOPCount(kVideo);
        if (profiles == CPlayBackSource::kNotBuilt || profiles == CPlayBackSource::kNoRecording || gops == 0)
            continue;
        const uint64_t first = source->m_F_n_GOPTime(kVideo, 0);
        const uint64_t last = source->m_F_n_GOPTime(kVideo, gops - 1);
        // A first time of 0 would make m_nStart look unset to m_F_b_Ready, and a last time this
        // close to kNone would pass it once the span is added.
        if (first == 0 || last >= kNone - kLastGopSpanMs)
            continue;
        earliest = std::min(earliest, first);
        latest = std::max(latest, last + kLastGopSpanMs);
        any = true;
    }
    if (!any) {
        m_S_DelChild();
        return;
    }
    m_nStart = std::max(m_nStart, earliest);
    m_nEnd = std::min(m_nEnd, latest);
    // Reached when the recordings found lie wholly outside the requested range.
    if (m_nStart >= m_nEnd) {
        m_S_DelChild();
        return;
    }
    m_S_SetPlayTime(m_nStart, true);
}

// The order matters: the clock thread ticks the pacer and looks into the children, and the pacer
// calls into the children, so each is stopped before what it uses. Calling this on an empty engine
// does no harm.
void CPlayBack::m_S_DelChild() {
    stopClock();
    m_pPacer->stop();
    // Every slot's threads end before any slot goes: they ask the engine about the slot array.
    for (auto& child : m_vChildren)
        child->m_S_StopThreads();
    m_vChildren.clear();
    m_pBufferedUntil.reset();
    m_nStart = m_nEnd = 0;
    m_nPlayTime = 0;
    if (m_pSystem)
        m_pSystem->PlayCount = 0;
}

// Maps the play time onto 0 to m_nSliderMax, rounding down: 15000 ms into a range of 60000 ms with
// a maximum of 1000 gives 15000 * 1000 / 60000 = 250.
void CPlayBack::updateSlider() {
    if (m_nEnd <= m_nStart)
        return;
    const int64_t product = static_cast<int64_t>(m_nPlayTime.load() - m_nStart) * m_nSliderMax;
    m_nSliderPos = static_cast<int>(static_cast<uint64_t>(product) / (m_nEnd - m_nStart));
}

// Clamps to the playable range, so callers may pass 0 for the start. With reload false the slots
// keep their pictures; a frame step uses this because it has already found the picture and only
// has to report its time.
void CPlayBack::m_S_SetPlayTime(uint64_t time, bool reload) {
    if (!m_F_b_Ready())
        return;
    m_nPlayTime = std::clamp(time, m_nStart, m_nEnd);
    updateSlider();
    if (reload)
        for (auto& child : m_vChildren)
            child->m_S_Reposition();
}

// The inverse of updateSlider: position 250 of 1000 in a range of 60000 ms is m_nStart + 15000. A
// slider without a maximum gives the start instead of dividing by zero.
uint64_t CPlayBack::m_F_n_GetTmFormSliderPos(int position) const {
    if (m_nSliderMax <= 0)
        return m_nStart;
    const int64_t product = static_cast<int64_t>(m_nEnd - m_nStart) * position;
    return m_nStart + static_cast<uint64_t>(product) / static_cast<uint64_t>(m_nSliderMax);
}

void CPlayBack::m_S_SetSliderPos(int position) {
    m_nSliderPos = position;
    m_S_SetPlayTime(m_F_n_GetTmFormSliderPos(position), true);
}

int CPlayBack::m_F_n_GetCamID(int slot) const {
    if (slot < 0 || slot >= m_F_n_SlotCount())
        return -1;
    return m_vChildren[slot]->m_F_n_CamID();
}

// Leaves both results untouched for an unknown slot or one without video GOPs, so the caller must
// set them beforehand. The end includes the same span past the last GOP that setUp allows for.
void CPlayBack::m_S_GetSelFileTime(int slot, int64_t* first, int64_t* last) const {
    if (slot < 0 || slot >= m_F_n_SlotCount() || !m_vChildren[slot]->m_F_p_Source())
        return;
    const CPlayBackSource* source = m_vChildren[slot]->m_F_p_Source();
    const int gops = source->m_F_n_GOPCount(kVideo);
    if (gops == 0)
        return;
    if (first)
        *first = static_cast<int64_t>(source->m_F_n_GOPTime(kVideo, 0));
    if (last)
        *last = static_cast<int64_t>(source->m_F_n_GOPTime(kVideo, gops - 1) + kLastGopSpanMs);
}

bool CPlayBack::m_F_b_NoData(int slot) const {
    if (slot < 0 || slot >= m_F_n_SlotCount() || !m_vChildren[slot]->m_F_p_Source())
        return true;
    return m_vChildren[slot]->m_F_p_Source()->m_F_n_GOPCount(kVideo) == 0;
}

// kNone means that nobody should wait for this slot: it is unknown, has not started, or has no
// more video to read. Both m_F_b_CheckBufForStop and the child's m_F_b_NeedVideo then answer
// false.
uint64_t CPlayBack::m_F_n_GetBufferedUntil(int slot) const {
    if (!m_pBufferedUntil || slot < 0 || slot >= m_F_n_SlotCount())
        return kNone;
    return m_pBufferedUntil[slot].load();
}

void CPlayBack::m_S_SetBufferedUntil(int slot, uint64_t time) {
    if (m_pBufferedUntil && slot >= 0 && slot < m_F_n_SlotCount())
        m_pBufferedUntil[slot] = time;
}

// Returns a copy, because the clock thread removes steps from the list while a loader is still
// walking through them.
std::vector<int64_t> CPlayBack::m_F_v_GetSteps() const {
    std::lock_guard lock(m_csSteps);
    return {m_listSteps.begin(), m_listSteps.end()};
}

void CPlayBack::setPlaySpeed(double value) {
    if (m_pSystem)
        dud::sarnoth::setPlaySpeed(*m_pSystem, value);
}

// ---- controls

void CPlayBack::m_S_SetControl(PLAYBACK_CONTROL code, void* argument) {
    if (!m_F_b_Ready())
        return;
    switch (code) {
    case PBC_BACK:
    case PBC_PLAY: {
        if (!argument)
            return;
        const double speed = *static_cast<const double*>(argument);
        // The shared record carries the direction as the sign of the speed. m_fSpeed itself stays
        // as given, and m_nState holds the direction.
        setPlaySpeed(code == PBC_PLAY ? speed : -speed);
        if (code == PBC_PLAY)
            m_S_Play(speed);
        else
            m_S_Back(speed);
        return;
    }
    case PBC_PAUSE: m_S_Pause(); break;
    case PBC_STOP: m_S_Stop(); break;
    case PBC_PRE: m_S_Pre(); break;
    case PBC_NEXT: m_S_Next(); break;
    case PBC_MOTION: m_S_PlayMotionSearch(static_cast<struct_MOTION_SEARCH*>(argument)); return;
    default: return;
    }
    // Reached by pause, stop and the two single steps, which all leave the picture standing. Play,
    // reverse and motion search return before it.
    setPlaySpeed(0.0);
}

// The state changes first, so the clock loop ends by itself even before its token is seen. Once
// the threads have ended, the text for the time where playback stopped is put back, since reading
// ahead may have moved past it.
void CPlayBack::m_S_Pause() {
    m_nState = PBC_PAUSE;
    stopClock();
    m_pPacer->stop();
    for (auto& child : m_vChildren) {
        child->m_S_StopThreads();
        child->m_S_CloseWave();
        child->m_F_b_LoadText(0);
    }
}

// Speed and state must be set before m_S_CalPlayFrame, which reads both, and the steps must exist
// before the loaders start, since fast play chooses its GOPs from them. Dropping the queued video
// makes m_S_Reposition read the current GOP afresh.
void CPlayBack::m_S_Play(double speed) {
    m_S_Pause();
    for (auto& child : m_vChildren)
        child->m_S_ClearVideo();
    m_fSpeed = speed;
    m_nState = PBC_PLAY;
    m_S_CalPlayFrame();
    for (auto& child : m_vChildren) {
        child->m_S_Reposition();
        child->m_S_StartThreads();
    }
    stopClock();
    startPacer(true);
    startClock();
}

// Queued video is kept here; m_S_StartThreads repositions a slot by itself when its direction or
// speed has changed.
void CPlayBack::m_S_Back(double speed) {
    m_S_Pause();
    m_fSpeed = speed;
    m_nState = PBC_BACK;
    m_S_CalPlayFrame();
    for (auto& child : m_vChildren)
        child->m_S_StartThreads();
    startPacer(false);
    startClock();
}

void CPlayBack::m_S_Stop() {
    m_S_Pause();
    m_nState = PBC_STOP;
    m_S_SetPlayTime(0, true);
}

void CPlayBack::m_S_Pre() { stepBy(false); }

void CPlayBack::m_S_Next() { stepBy(true); }

void CPlayBack::stepBy(bool forward) {
    // Steps start from a whole second. With several slots 12345 becomes 12000 and then 13000
    // forward or 11000 back. A single slot moves by one frame instead and takes the play time from
    // that frame.
    m_nPlayTime = m_nPlayTime.load() / 1000 * 1000;
    m_S_Pause();
    if (m_vChildren.size() == 1) {
        if (forward)
            m_vChildren[0]->m_S_NextFrame();
        else
            m_vChildren[0]->m_S_PrevFrame();
    } else {
        m_S_SetPlayTime(forward ? m_nPlayTime.load() + 1000 : m_nPlayTime.load() - 1000, true);
    }
}

// Empties the first slot that shows the camera but leaves the child in the array, so the other
// slots keep their numbers. Setting kNone stops the clock from waiting for it, and the lock keeps
// m_F_b_CheckBufForStop away from the source while it goes.
void CPlayBack::m_S_Handle_Connect_Close(int camera) {
    for (int i = 0; i < m_F_n_SlotCount(); ++i) {
        if (m_vChildren[i]->m_F_n_CamID() != camera)
            continue;
        m_S_SetBufferedUntil(i, kNone);
        std::lock_guard lock(m_csChildren);
        m_vChildren[i]->m_S_Clear();
        return;
    }
}

// Lists the times that stepped playback visits, 200 ms of real time apart. Speed 4 gives a stride
// of 800, so from 10000 to an end of 12000 the steps are 10000, 10800, 11600 and 12000. Forward
// play up to speed 2.0 leaves the list empty and the clock runs smoothly; reverse uses steps at
// any speed.
void CPlayBack::m_S_CalPlayFrame() {
    std::lock_guard lock(m_csSteps);
    m_listSteps.clear();
    const double speed = m_fSpeed.load();
    const int64_t stride = static_cast<int64_t>(speed * 200);
    const int64_t start = static_cast<int64_t>(m_nStart), end = static_cast<int64_t>(m_nEnd);
    // A speed below 0.005 truncates to a stride of 0, with which the loops below would never end.
    if (stride <= 0)
        return;
    if (m_nState == PBC_PLAY && speed > 2.0) {
        for (int64_t t = static_cast<int64_t>(m_nPlayTime.load()); t < end; t += stride)
            m_listSteps.push_back(t);
        m_listSteps.push_back(end);
    } else if (m_nState == PBC_BACK) {
        for (int64_t t = static_cast<int64_t>(m_nPlayTime.load()); t > start; t -= stride)
            m_listSteps.push_back(t);
        m_listSteps.push_back(start);
    }
}

// True when the slot has less than one second of real time loaded beyond the play time. At speed 4
// that is 4000 ms, so 3500 ms ahead counts as short. The signed difference turns negative once the
// play time has passed the loaded part, which counts as short too.
bool CPlayBack::m_F_b_CheckBufForStop(int slot) {
    if (!m_F_b_Ready() || m_F_n_GetBufferedUntil(slot) == kNone)
        return false;
    std::lock_guard lock(m_csChildren);
    CPlayBackChild& child = *m_vChildren[slot];
    if (!child.m_F_p_Source() || child.m_F_p_Source()->m_F_n_GOPCount(kVideo) == 0)
        return false;
    const auto last = child.m_F_st_LastVideo();
    if (!last) {
        g_S_Debug("m_F_n_GetLastFrameTime, No any frame");
        return false;
    }
    const uint64_t t = m_nPlayTime.load();
    const int64_t ahead = m_nState == PBC_PLAY ? static_cast<int64_t>(last->endTime - t)
                                               : static_cast<int64_t>(t - last->firstTime);
    return m_fSpeed.load() * 1000 > static_cast<double>(ahead);
}

bool CPlayBack::m_F_b_ConvertToAvi(const char* folder, uint64_t start, uint64_t end, PB_INFO_S* camera, char* typeMask,
                                   bool audio, unsigned long maxFileSize, std::atomic<int>* progress,
                                   const std::atomic<bool>* keepGoing, const char* nameTemplate) {
    if (!camera)
        return false;
    CAviExportJob job(*this, {folder, start, end, camera->Channel, typeMask, audio, maxFileSize, progress, keepGoing,
                              nullptr, nameTemplate});
    return job.m_F_b_Run();
}

bool CPlayBack::m_F_b_ConvertToAvi(const char* folder, uint64_t start, uint64_t end, PB_INFO_S* camera, char* typeMask,
                                   bool audio, unsigned long maxFileSize, std::atomic<int>* progress,
                                   const dud::platform::CancelToken& cancel, const char* nameTemplate) {
    if (!camera)
        return false;
    CAviExportJob job(*this, {folder, start, end, camera->Channel, typeMask, audio, maxFileSize, progress, nullptr,
                              &cancel, nameTemplate});
    return job.m_F_b_Run();
}

// ---- the presenter passes

void CPlayBack::startPacer(bool forward) {
    std::vector<bool> active;
    for (const auto& child : m_vChildren)
        active.push_back(child->m_F_b_Presenting());
    // The active flags are in slot order, because the pacer hands the same index back to the
    // callback. m_S_DelChild stops the pacer before it empties the array, so the index stays
    // valid.
    m_pPacer->start(active, forward, m_nPlayTime.load(),
                    [this](int slot) { return m_vChildren[slot]->m_F_n_PresentPass(); });
}

void CPlayBack::m_S_WakeSlot(int slot) { m_pPacer->wake(slot); }

void CPlayBack::m_S_LeavePacer(int slot) { m_pPacer->leave(slot); }

uint64_t CPlayBack::m_F_n_PresentPasses() const { return m_pPacer->passes(); }

uint64_t CPlayBack::m_F_n_PacerWakeUps() const { return m_pPacer->wakeUps(); }

uint64_t CPlayBack::m_F_n_PicturesDecoded() const {
    uint64_t n = 0;
    for (const auto& child : m_vChildren)
        n += static_cast<uint64_t>(child->m_F_n_Decoded());
    return n;
}

// ---- the play clock

void CPlayBack::startClock() {
    // Each run gets a fresh token, since the last one may be cancelled, and it must exist before
    // the thread that refers to it. The previous thread has to be joined already: assigning over a
    // joinable std::thread terminates the process.
    m_pClockStop = std::make_unique<dud::platform::CancelToken>();
    m_thClock = std::thread(m_S_CalVideoTmThread, this);
}

void CPlayBack::stopClock() {
    if (m_pClockStop)
        m_pClockStop->cancel();
    if (m_thClock.joinable())
        m_thClock.join();
}

// The play time is worked out anew each turn as base plus or minus the real time since tick0 times
// the speed, so the error of single sleeps does not add up.
void CPlayBack::m_S_CalVideoTmThread(CPlayBack* self) {
    dud::platform::setThreadName("pb-clock");
    EngineClock& clock = *self->m_pClock;
    const dud::platform::CancelToken& stop = *self->m_pClockStop;
    uint64_t base = self->m_nPlayTime.load();
    uint32_t tick0 = clock.tick();
    internal::SlotPacer& pacer = *self->m_pPacer;
    // The tick lets the slots present the edge itself before the end is announced. If playback is
    // stopped within the 100 ms, no end is posted.
    const auto reachEnd = [&](uint64_t at) {
        self->m_nPlayTime = at;
        pacer.tick(at);
        self->updateSlider();
        if (clock.sleep(100, stop) && self->m_pNotifier)
            self->m_pNotifier->post(kPlaybackEnded, 0);
    };
    while (!stop.isCancelled()) {
        const int state = self->m_nState.load();
        if (state != PBC_PLAY && state != PBC_BACK)
            return;
        int shortSlot = -1;
        for (int i = 0; i < self->m_F_n_SlotCount() && shortSlot < 0; ++i)
            if (self->m_F_b_CheckBufForStop(i))
                shortSlot = i;
        // One short slot holds the time for everyone. Its loader may be asleep, so it is woken,
        // and base and tick0 are taken again after the wait so that the pause does not count as
        // played time.
        if (shortSlot >= 0) {
            self->m_vChildren[shortSlot]->m_S_WakeLoader();
            if (!clock.sleep(1000, stop))
                return;
            g_S_Debug("wait_%d", shortSlot);
            base = self->m_nPlayTime.load();
            tick0 = clock.tick();
            continue;
        }
        self->updateSlider();
        // The 32-bit subtraction stays right when the tick counter wraps: from 4294967290 to 5 is
        // 11 ticks.
        const uint64_t delta = static_cast<uint64_t>(static_cast<uint32_t>(clock.tick() - tick0) * self->m_fSpeed.load());
        if (state == PBC_PLAY) {
            std::unique_lock lock(self->m_csSteps);
            if (!self->m_listSteps.empty()) {
                // Jumps to the latest step already passed. With base 10000, speed 4 and 300 ms
                // gone, the target is 11200, so 10000 and 10800 are taken and the time becomes
                // 10800. After the last step the list is empty and the branch below finds the end.
                while (!self->m_listSteps.empty() && static_cast<uint64_t>(self->m_listSteps.front()) < base + delta) {
                    self->m_nPlayTime = static_cast<uint64_t>(self->m_listSteps.front());
                    self->m_listSteps.pop_front();
                }
            } else {
                // reachEnd sleeps, and the loaders need this lock to read the steps.
                lock.unlock();
                if (base + delta > self->m_nEnd) {
                    reachEnd(self->m_nEnd);
                    return;
                }
                self->m_nPlayTime = base + delta;
            }
        } else {
            std::unique_lock lock(self->m_csSteps);
            // The comparison is signed because base - delta can fall below zero near the start of
            // the time scale. The last step is m_nStart, so an empty list means reverse play has
            // arrived there.
            while (!self->m_listSteps.empty() &&
                   static_cast<int64_t>(self->m_listSteps.front()) > static_cast<int64_t>(base - delta)) {
                self->m_nPlayTime = static_cast<uint64_t>(self->m_listSteps.front());
                self->m_listSteps.pop_front();
            }
            if (self->m_listSteps.empty()) {
                lock.unlock();
                reachEnd(self->m_nStart);
                return;
            }
        }
        pacer.tick(self->m_nPlayTime.load());
        if (!clock.sleep(1, stop))
            return;
    }
}

} // namespace MyLib
