/*
 * Plays one slot: it reads recorded GOPs into a queue per stream and hands the picture, text and
 * sound due at the engine's play time to the slot's output. While playing, a loader thread fills
 * the queues ahead of the play time, and the presenter pass, called through the engine's pacer,
 * consumes them. The two wake each other: loaded GOPs wake the slot in the pacer, and a pass that
 * finds the queues short wakes the loader. Positioning and single steps use the same queues
 * directly. The loader must have ended before the source, queues or output are released.
 */
#include "CPlayBackChild.h"

#include <drumlet/RecordFormats.h>
#include <murrowell/CFfmpegDecA.h>
#include <murrowell/CFfmpegDec_G711.h>
#include <murrowell/CFfmpegDec_G726.h>
#include <oskavel/AudioCodecSettings.h>
#include <oskavel/MyFunc.h>
#include <sarnoth/ShareRecords.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace MyLib {

using namespace dud::corvanel;
using dud::drumlet::fourCC;

namespace {
constexpr uint64_t kNone = CPlayBack::kNone;

// Goes through a signed difference, so the order of the two times does not matter: 7000 and 9000
// are 2000 apart either way.
int64_t distance(uint64_t a, uint64_t b) {
    const int64_t d = static_cast<int64_t>(a - b);
    return d < 0 ? -d : d;
}
} // namespace

CPlayBackChild::CPlayBackChild() = default;

CPlayBackChild::~CPlayBackChild() { m_S_Clear(); }

// Runs on a builder thread of its own while other slots do the same, so it should change nothing
// beyond this child. The second stream is searched under the camera number plus 1000, for example
// 1003 for camera 3, while m_nCamera keeps the plain number.
void CPlayBackChild::m_S_SetPlayInfo(int slot, std::unique_ptr<SlotOutput> output, CPlayBack* engine, uint64_t start,
                                     uint64_t end, char* typeMask) {
    m_nSlot = slot;
    m_pOutput = std::move(output);
    m_nCamera = m_pOutput ? m_pOutput->channel() : -1;
    m_pEngine = engine;
    MyDef::st_PB_SearchInfo search {start, end, typeMask,
                                    m_nCamera + (m_pOutput && m_pOutput->secondStream() ? 1000 : 0)};
    m_pSource = std::make_unique<CPlayBackSource>(engine->m_F_r_Sources(), engine->m_F_p_GetPathInfo());
    m_pSource->m_S_Load(search);
    m_oDecoder.m_S_SetOutput(m_pOutput.get());
}

// Returns false once a stop is requested, which cuts the wait short. Without a token it returns
// true at once.
bool CPlayBackChild::pause(uint32_t ms) { return !(m_pStop && m_pStop->waitFor(ms)); }

// The GOPs are queued before the counters change and the pacer is woken, so the pass that follows
// finds them. The last number asked for is remembered because text leaves the queue when shown,
// and the queue alone could not tell how far reading has come.
void CPlayBackChild::load(int stream, const std::vector<int>& gops) {
    if (gops.empty() || !m_pSource)
        return;
    m_pSource->m_S_LoadGOPs(stream, gops, m_aQueues[stream]);
    {
        std::lock_guard lock(m_csLoaded);
        m_aLoaded[stream].count += gops.size();
        m_aLoaded[stream].last = gops.back();
    }
    // New GOPs may hold what the slot waits to show.
    if (m_bPresenting && m_pEngine)
        m_pEngine->m_S_WakeSlot(m_nSlot);
    pause(1);
}

int CPlayBackChild::lastLoaded(int stream) {
    std::lock_guard lock(m_csLoaded);
    return m_aLoaded[stream].last;
}

// Null means that the recording declares a picture size the decoder refuses. Callers pass the null
// on to the frame lookup, and showFound then reports that there is no picture. The log line is
// written once per refused size, not for each frame.
CFrameDecoder* CPlayBackChild::decoderFor(const CGOPBuffer* gop) {
    if (!gop || !m_pSource)
        return &m_oDecoder;
    const int w = m_pSource->m_F_n_Width(gop->m_nGOP), h = m_pSource->m_F_n_Height(gop->m_nGOP);
    if (CFrameDecoder::s_F_b_DeclaredSizeAccepted(w, h))
        return &m_oDecoder;
    if (w != m_nRefusedWidth || h != m_nRefusedHeight)
        g_S_Debug("Playback: slot %d: the recording declares a %dx%d picture, beyond the pictures decoded; no video",
                  m_nSlot, w, h);
    m_nRefusedWidth = w;
    m_nRefusedHeight = h;
    return nullptr;
}

// Leaves the queue with GOP g alone. From 4, 5, 6 with g = 5, the queued 5 goes back in without
// being read again; if g was not queued, it is loaded.
void CPlayBackChild::keepOnly(int stream, int g) {
    GopQueue& queue = m_aQueues[stream];
    std::unique_ptr<CGOPBuffer> kept;
    while (std::unique_ptr<CGOPBuffer> gop = queue.popHead())
        if (gop->m_nGOP == g)
            kept = std::move(gop);
    if (kept)
        queue.pushTail(std::move(kept));
    else
        load(stream, {g});
}

// Trims the range to the GOPs that exist, so callers may overshoot: with 10 GOPs, 7 to 13 loads 7,
// 8, 9, or 9, 8, 7 when descending. The order loaded is the order queued, and reverse play relies
// on the later GOP coming first.
void CPlayBackChild::loadRange(int stream, int first, int last, bool descending) {
    const int count = m_pSource->m_F_n_GOPCount(stream);
    std::vector<int> gops;
    if (descending) {
        for (int i = last; i >= std::max(first, 0); --i)
            if (i < count)
                gops.push_back(i);
    } else {
        for (int i = std::max(first, 0); i <= last && i < count; ++i)
            gops.push_back(i);
    }
    load(stream, gops);
}

std::vector<int> CPlayBackChild::m_F_v_QueuedGOPs(int stream) {
    return m_aQueues[stream].gops();
}

uint64_t CPlayBackChild::m_F_n_LoadedGOPs(int stream) {
    std::lock_guard lock(m_csLoaded);
    return m_aLoaded[stream].count;
}

// ---- presentation

void CPlayBackChild::showFound(const CGOPBuffer::Frame& frame, const CGOPBuffer& gop, bool outside) {
    // A GOP in a codec without a decoder, or of a refused size, shows no picture: the slot says so.
    const bool noPicture = outside || !CFrameDecoder::s_F_b_HasDecoder(gop.m_nCodec) || !decoderFor(&gop);
    m_pOutput->showFrame(frame.time, frame.flags & 0x7F, noPicture);
    showName(gop.m_nGOP);
}

void CPlayBackChild::showName(int gop) {
    // The name is looked up and written when the GOP changes, not for each frame. m_S_Reposition
    // sets m_nNameGop to -1 to force a write.
    if (gop == m_nNameGop)
        return;
    m_nNameGop = gop;
    m_pOutput->setCamName(m_pSource->m_F_s_GetCamNameOfGOP(gop));
}

// Brings the slot to the engine's play time, with one video GOP queued and the matching text
// shown. It leaves the slot in sequential mode, in which the loader goes on with the next GOP;
// m_S_StartThreads clears the flag again for fast play.
void CPlayBackChild::m_S_Reposition() {
    if (!m_pEngine || !m_pSource || m_pSource->m_F_n_ProfileCount(kVideo) == CPlayBackSource::kNotBuilt)
        return;
    m_bSequential = true;
    const uint64_t t = m_pEngine->m_F_n_GetPlayTime();
    const int g = m_pSource->m_F_n_FindGOP(kVideo, t, 0);
    if (g == -1) {
        m_pOutput->showBlank(t);
        m_F_b_LoadText(0);
        return;
    }
    keepOnly(kVideo, g);
    CGOPBuffer* first = m_F_p_FirstVideo();
    CFrameDecoder* decoder = decoderFor(first);
    const CGOPBuffer::Frame* f = first ? first->m_F_p_GetFrameAt(t, decoder) : nullptr;
    m_nNameGop = -1;   // repositioning always writes the name
    if (f) {
        showFound(*f, *first, false);
    } else {
        // The GOP found need not cover the time. If it spans 5000 to 8000 and the time is 9000,
        // the frame at 8000 is looked up and passed on as outside, so it is reported as no
        // picture.
        if (first && t < first->m_nFirstTime)
            f = first->m_F_p_GetFrameAt(first->m_nFirstTime, decoder);
        else if (first && t > first->m_nEndTime)
            f = first->m_F_p_GetFrameAt(first->m_nEndTime, decoder);
        if (f)
            showFound(*f, *first, true);
        else
            m_pOutput->setNoVideo(true);
    }
    // Covers the paths on which no frame was shown; after showFound for this GOP it does nothing.
    showName(g);
    m_F_b_LoadText(0);
}

// A slot without a queued video GOP starts no thread and does not take part in presenting. The
// engine must have set speed, state and steps before this call.
void CPlayBackChild::m_S_StartThreads() {
    if (!m_pEngine || !m_F_p_FirstVideo())
        return;
    const double speed = m_pEngine->m_F_n_GetSpeed();
    if (m_pEngine->m_F_n_GetCurState() == CPlayBack::PBC_PLAY) {
        // The limit must agree with m_S_CalPlayFrame: above 2.0 the loader reads just the GOPs the
        // steps fall in, and below it there are no steps to follow.
        if (speed > 2.0) {
            if (!(m_fSetupSpeed == speed && m_nDirection == 1 && !m_bSequential)) {
                m_fSetupSpeed = speed;
                m_nDirection = 1;
                m_S_Reposition();
                m_bSequential = false;
            }
        } else {
            m_fSetupSpeed = speed;
            m_nDirection = 1;
            if (!m_bSequential)
                m_S_Reposition();
            // Sound is loaded at normal speed alone; the loader makes the same test before it
            // reads more.
            if (speed == 1.0)
                m_S_LoadAudio(true);
        }
        // This has to happen before the loader starts. While the mark is kNone, m_F_b_NeedVideo
        // answers false and no video would be read ahead.
        if (CGOPBuffer* first = m_F_p_FirstVideo())
            m_pEngine->m_S_SetBufferedUntil(m_nSlot, first->m_nEndTime);
    } else {
        if (!(m_nDirection == 0 && m_fSetupSpeed == speed)) {
            m_fSetupSpeed = speed;
            m_nDirection = 0;
            m_bSequential = false;
            m_S_Reposition();
        }
        // In reverse the queue runs from later to earlier, so the start of its last GOP is how far
        // back the slot is loaded.
        if (const auto last = m_F_st_LastVideo())
            m_pEngine->m_S_SetBufferedUntil(m_nSlot, last->firstTime);
    }
    // The token and m_bRun are set before the thread starts, because the loader reads both in its
    // first turn.
    m_pStop = std::make_unique<dud::platform::CancelToken>();
    m_bRun = true;
    m_thLoader = std::thread(s_F_n_LoaderThread, this);
    // The engine's pacer runs the presenter passes from now on.
    m_bPresenting = true;
}

// Ends both kinds of wait the loader can be in: the token breaks pause, and the notification
// breaks waitLoaderWake. May be called again when nothing runs.
void CPlayBackChild::m_S_StopThreads() {
    m_bRun = false;
    if (m_pStop)
        m_pStop->cancel();
    {
        // m_bRun is already false here. Taking the mutex closes the gap between the loader's test
        // of the flag and its sleep, where the notification would otherwise be lost.
        std::lock_guard lock(m_csLoaderWake);
        m_cvLoaderWake.notify_all();
    }
    if (m_bPresenting && m_pEngine)
        m_pEngine->m_S_LeavePacer(m_nSlot);
    m_bPresenting = false;
    if (m_thLoader.joinable())
        m_thLoader.join();
    if (m_thMotion.joinable())
        m_thMotion.join();
}

// Each turn reads the state once and then loads whatever stream is short. In play and reverse it
// sleeps until loaderHasWork finds something; in motion search it polls, keeping up to about four
// GOPs queued. Any other state ends the loop.
void CPlayBackChild::s_F_n_LoaderThread(CPlayBackChild* self) {
    char name[16];
    std::snprintf(name, sizeof name, "pb-load-%d", self->m_nSlot);
    dud::platform::setThreadName(name);
    CPlayBack* engine = self->m_pEngine;
    while (self->m_bRun) {
        const int state = engine->m_F_n_GetCurState();
        // Playing, the loader sleeps while enough is queued; a presenter pass that finds the
        // read-ahead short wakes it.
        if ((state == CPlayBack::PBC_PLAY || state == CPlayBack::PBC_BACK) && !self->loaderHasWork(state)) {
            if (!self->waitLoaderWake())
                break;
            continue;
        }
        if (!self->pause(1))
            break;
        const double speed = engine->m_F_n_GetSpeed();
        switch (state) {
        case CPlayBack::PBC_PLAY:
            if (self->textShort(true))
                self->m_F_b_LoadText(1);
            if (speed == 1.0 && self->audioShort())
                self->m_S_LoadAudio(false);
            if (self->m_F_b_NeedVideo()) {
                // In sequential mode each following GOP is needed, in fast play just those the
                // steps touch.
                if (self->m_bSequential)
                    self->m_S_LoadVideoNext();
                else
                    self->m_S_LoadVideoSteps();
            }
            break;
        case CPlayBack::PBC_BACK:
            if (self->textShort(false))
                self->m_F_b_LoadText(2);
            if (self->m_F_b_NeedVideo())
                self->m_S_LoadVideoBack();
            break;
        case CPlayBack::PBC_MOTION:
            if (self->m_aQueues[kVideo].count() < 4)
                self->m_S_LoadMotionGOPs();
            break;
        default:
            self->m_bRun = false;
            break;
        }
    }
}

// The flag keeps a wake that arrives before the wait begins. The time limit makes the loader look
// again even without a wake, and the result is false when the thread has to end.
bool CPlayBackChild::waitLoaderWake() {
    std::unique_lock lock(m_csLoaderWake);
    m_cvLoaderWake.wait_for(lock, kLoaderIdle, [&] { return m_bLoaderWake || !m_bRun; });
    m_bLoaderWake = false;
    return m_bRun;
}

// Further wakes are dropped until the loader has taken the first, so passes may call this as often
// as they like.
void CPlayBackChild::m_S_WakeLoader() {
    std::lock_guard lock(m_csLoaderWake);
    if (m_bLoaderWake)
        return;
    m_bLoaderWake = true;
    m_cvLoaderWake.notify_one();
}

// Enough means six seconds of real time: at speed 2 and play time 50000 the last queued GOP must
// reach 62000. An empty queue or an end of kNone never counts as enough.
bool CPlayBackChild::queuedFar(int stream) {
    // Enough is queued ahead: the read-ahead waits instead of running to the stream's end.
    const uint64_t now = m_pEngine->m_F_n_GetPlayTime();
    const double speed = m_pEngine->m_F_n_GetSpeed();
    const auto last = m_aQueues[stream].tailSpan();
    return last && last->endTime != kNone && last->endTime >= now + static_cast<uint64_t>(speed * 6000);
}

bool CPlayBackChild::textShort(bool forward) {
    if (!m_pSource || m_pSource->m_F_n_ProfileCount(kText) <= 0)
        return false;
    const int count = m_pSource->m_F_n_GOPCount(kText);
    if (count == 0)
        return false;
    const auto tail = m_aQueues[kText].tailSpan();
    // Forward, shown text has left the queue, so an empty queue is normal even when the stream is
    // read to its end; lastLoaded tells the two apart. Reverse keeps its current text queued and
    // can judge by the tail.
    if (forward)
        return lastLoaded(kText) < count - 1 && !queuedFar(kText);
    if (!tail)
        return true;
    const uint64_t w = static_cast<uint64_t>(m_pEngine->m_F_n_GetSpeed() * 6000);
    return tail->gop > 0 && distance(tail->firstTime, m_pEngine->m_F_n_GetPlayTime()) < static_cast<int64_t>(w);
}

// Further sound is loaded behind the tail, so without a tail there is nothing to continue from and
// the answer is false.
bool CPlayBackChild::audioShort() {
    if (!m_pSource)
        return false;
    const auto tail = m_aQueues[kAudio].tailSpan();
    return tail && tail->gop < m_pSource->m_F_n_GOPCount(kAudio) - 1 && !queuedFar(kAudio);
}

// Must match the conditions in the loader's switch. If this said yes where the switch loads
// nothing, the loader would turn every millisecond instead of sleeping.
bool CPlayBackChild::loaderHasWork(int state) {
    if (!m_pEngine || !m_pSource)
        return false;
    if (state == CPlayBack::PBC_PLAY)
        return textShort(true) || (m_pEngine->m_F_n_GetSpeed() == 1.0 && audioShort()) || m_F_b_NeedVideo();
    return textShort(false) || m_F_b_NeedVideo();
}

// Presents what is due and returns the play time at which the next forward pass is needed, or
// kNone when no time can be named. Showing comes first because it takes GOPs out of the queues,
// and the test for loader work has to see what is left.
uint64_t CPlayBackChild::m_F_n_PresentPass() {
    if (!m_pEngine || !m_bPresenting)
        return kNone;
    const int state = m_pEngine->m_F_n_GetCurState();
    if (state == CPlayBack::PBC_PLAY)
        m_S_ShowForward();
    else if (state == CPlayBack::PBC_BACK)
        m_S_ShowReverse();
    else
        return kNone;
    if (m_bRun && loaderHasWork(state))
        m_S_WakeLoader();
    return state == CPlayBack::PBC_PLAY ? nextForwardDue() : kNone;
}

uint64_t CPlayBackChild::nextForwardDue() {
    const uint64_t t = m_pEngine->m_F_n_GetPlayTime();
    uint64_t due = kNone;
    // What is already late is due at the next tick, but for a passed GOP with nothing behind it
    // yet: that waits for the loader's wake.
    const auto consider = [&](uint64_t at, bool waitsForLoader) {
        if (at == kNone)
            return;
        if (at <= t) {
            if (waitsForLoader)
                return;
            at = t + 1;
        }
        due = std::min(due, at);
    };
    if (CGOPBuffer* first = m_F_p_FirstVideo()) {
        const int next = first->m_nCursor + 1;
        // After the last frame the next event is one millisecond past the GOP's end, which is
        // exactly when showVideo treats the GOP as passed and moves on. At play time 5000, a frame
        // at 5040 is due at 5040, and one at 4990 that was missed is due at 5001.
        const uint64_t at = next < first->m_F_n_FrameCount() ? first->m_F_r_Frame(next).time : first->m_nEndTime + 1;
        consider(at, at > first->m_nEndTime && m_aQueues[kVideo].count() <= 1);
    }
    for (const int stream : {kText, kAudio})
        if (const CGOPBuffer* head = m_aQueues[stream].head())
            consider(head->m_nFirstTime, false);
    return due;
}

// A GOP without frames stands for no text and clears the display. The GOP's first time is passed
// along as the text's time, which m_S_ShowReverse later compares to see whether the text has
// changed.
void CPlayBackChild::showTextOf(CGOPBuffer* gop) {
    if (!gop->m_F_b_HasFrames()) {
        m_pOutput->clearText();
        return;
    }
    const CGOPBuffer::Frame& f = gop->m_F_r_Frame(0);
    // Bounded by the frame: the stored text may lack its terminator.
    m_pOutput->setText(gop->m_nFirstTime, reinterpret_cast<const char*>(f.payload()), f.length());
}

void CPlayBackChild::m_S_ShowForward() {
    const uint64_t t = m_pEngine->m_F_n_GetPlayTime();
    GopQueue& text = m_aQueues[kText];
    if (const CGOPBuffer* head = text.head(); head && head->m_nFirstTime <= t)
        if (const std::unique_ptr<CGOPBuffer> shown = text.popHead())
            showTextOf(shown.get());
    GopQueue& audio = m_aQueues[kAudio];
    std::unique_ptr<CGOPBuffer> a;
    // Due sound is taken out even when this slot is not the one heard. The queue so keeps pace
    // with the play time, and no old sound is waiting when the player switches to this slot.
    if (const CGOPBuffer* head = audio.head(); head && head->m_nFirstTime <= t)
        a = audio.popHead();
    // The player changes the sound's slot and mode while the slots play.
    SYS_INFO_S* system = m_pEngine->m_F_p_GetSysInfo();
    const bool heard = system && dud::sarnoth::audioSlot(*system) == m_nSlot && dud::sarnoth::audioMode(*system) == 2;
    if (heard) {
        if (a)
            playSound(a.get());
    } else {
        m_S_CloseWave();
    }
    showVideo(true);
}

void CPlayBackChild::m_S_ShowReverse() {
    const uint64_t t = m_pEngine->m_F_n_GetPlayTime();
    GopQueue& text = m_aQueues[kText];
    CGOPBuffer* head = text.head();
    // The text queue runs from later to earlier here. A head that lies after the play time is
    // dropped only if an earlier one stands behind it, so the loader keeps a tail to go on from.
    if (head && head->m_nFirstTime > t && text.count() > 1) {
        text.popHead();
        head = text.head();
    }
    if (head && head->m_nFirstTime != m_pOutput->textTime())
        showTextOf(head);
    // Text whose time still lies ahead had not appeared yet at this moment of the recording, so it
    // is taken away.
    if (m_pOutput->textTime() > t)
        m_pOutput->clearText();
    showVideo(false);
}

void CPlayBackChild::showVideo(bool forward) {
    const uint64_t t = m_pEngine->m_F_n_GetPlayTime();
    GopQueue& queue = m_aQueues[kVideo];
    CGOPBuffer* first = m_F_p_FirstVideo();
    if (!first)
        return;
    const CGOPBuffer::Frame* f = first->m_F_p_GetFrameAt(t, decoderFor(first));
    const auto passed = [&](CGOPBuffer* g) { return forward ? t > g->m_nEndTime : t < g->m_nFirstTime; };
    if (!f && passed(first)) {
        // Drops passed GOPs but keeps the last one, since the loader continues from the queue's
        // tail. Forward at 6500 with GOPs ending at 5000, 6000 and 7000, the first two go and the
        // third is searched for a frame.
        while (queue.count() > 1 && passed(m_F_p_FirstVideo()))
            queue.popHead();
        first = m_F_p_FirstVideo();
        f = first->m_F_p_GetFrameAt(t, decoderFor(first));
    }
    if (f)
        showFound(*f, *first);
    else
        m_pOutput->setNoVideo(true);
}

void CPlayBackChild::playSound(CGOPBuffer* gop) {
    const uint8_t* bytes = gop->m_F_p_GetMemPoint();
    const uint32_t size = gop->m_F_n_GetMemSize();
    // A GOP that holds no more than the header has no sound in it.
    if (!bytes || size <= sizeof(dud::drumlet::FrameHeader))
        return;
    const uint8_t* data = bytes + sizeof(dud::drumlet::FrameHeader);
    const int32_t length = static_cast<int32_t>(size - sizeof(dud::drumlet::FrameHeader));
    // The decoder is kept from one GOP to the next and rebuilt just when the codec changes. A
    // codec other than the two below gets no decoder, and its bytes are later played as they are.
    if (gop->m_nCodec != m_nAudioCodec) {
        if (m_pAudioDecoder)
            m_pAudioDecoder->m_S_DeleteSelf(&m_pAudioDecoder);
        m_pAudioDecoder = nullptr;
        if (gop->m_nCodec == fourCC("G726")) {
            // Bits per sample times sample rate: 4 bits at 8000 samples per second make 32000 bits
            // per second.
            const int bitRate = m_pSource->m_F_n_AudioBits(gop->m_nGOP) * m_pSource->m_F_n_AudioRate(gop->m_nGOP);
            m_pAudioDecoder = new CFfmpegDec_G726(bitRate, dud::oskavel::recordingG726Packing());
        } else if (gop->m_nCodec == fourCC("G711")) {
            m_pAudioDecoder = new CFfmpegDec_G711(dud::oskavel::recordingG711Law());
        }
        m_nAudioCodec = gop->m_nCodec;
    }
    m_vPcm.resize(CFfmpegDecA::vs_nMaxOutSize);
    size_t produced;
    if (m_pAudioDecoder) {
        produced = static_cast<size_t>(m_pAudioDecoder->m_F_n_Decoder(data, length, m_vPcm.data()));
    } else {
        // Raw sound is cut to the size of the buffer, so a long GOP cannot write past its end.
        produced = std::min<size_t>(static_cast<size_t>(length), m_vPcm.size());
        std::memcpy(m_vPcm.data(), data, produced);
    }
    m_pOutput->setSound(gop->m_nFirstTime, m_vPcm.data(), produced);
    // The device is opened with the first sound, because m_S_ShowForward closes it whenever the
    // slot is not heard. One channel of 16-bit samples at 8000 per second gives blocks of 2 bytes
    // and 16000 bytes per second.
    if (!m_oWave.m_F_n_IsOpen()) {
        WAVEFORMATEX format {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = 8000;
        format.nAvgBytesPerSec = 16000;
        format.nBlockAlign = 2;
        format.wBitsPerSample = 16;
        m_bWaveOpen = m_oWave.m_F_n_WaveOpen(&format, 0);
    }
    m_oWave.m_S_WavePlay(m_vPcm.data(), static_cast<int>(produced));
}

// Moves one frame on or back and crosses into the neighbouring GOP when the current one has no
// more. At the first or last GOP of the recording it returns without changing anything.
void CPlayBackChild::step(bool forward) {
    if (!m_pEngine || !m_pSource)
        return;
    // After fast play the queue may hold GOPs that are not neighbours, so the slot is first
    // positioned anew at the play time.
    if (!m_bSequential)
        m_S_Reposition();
    CGOPBuffer* head = m_F_p_FirstVideo();
    if (!head)
        return;
    const CGOPBuffer::Frame* f = forward ? head->m_F_p_GetNextFrame(decoderFor(head)) : head->m_F_p_GetPrevFrame(decoderFor(head));
    if (!f) {
        const int g = head->m_nGOP;
        if (forward ? g >= m_pSource->m_F_n_GOPCount(kVideo) - 1 : g <= 0)
            return;
        m_S_ClearVideo();
        load(kVideo, {forward ? g + 1 : g - 1});
        head = m_F_p_FirstVideo();
        if (!head)
            return;
        f = forward ? head->m_F_p_GetNextFrame(decoderFor(head)) : head->m_F_p_GetPrevFrame(decoderFor(head));
        if (!f)
            return;
    }
    // No reload here: repositioning would look the frame up a second time, and this slot already
    // has it.
    m_pEngine->m_S_SetPlayTime(f->time, false);
    showFound(*f, *head);
}

// The threads end first, while the engine pointer is still there to leave the pacer with. The
// decoder lets go of the output before the output is destroyed. Afterwards engine and source are
// null, and the other methods test for that and return early.
void CPlayBackChild::m_S_Clear() {
    m_S_StopThreads();
    m_nSlot = -1;
    m_nCamera = -1;
    m_pEngine = nullptr;
    m_oDecoder.m_S_SetOutput(nullptr);
    m_pSource.reset();
    for (GopQueue& queue : m_aQueues)
        queue.clear();
    if (m_pAudioDecoder)
        m_pAudioDecoder->m_S_DeleteSelf(&m_pAudioDecoder);
    m_pAudioDecoder = nullptr;
    m_nAudioCodec = 0;
    m_S_CloseWave();
    m_pOutput.reset();
}

// ---- read-ahead

bool CPlayBackChild::m_F_b_NeedVideo() {
    if (!m_pEngine || m_pEngine->m_F_n_GetBufferedUntil(m_nSlot) == kNone)
        return false;
    const auto last = m_F_st_LastVideo();
    uint64_t lastFirst = kNone, lastEnd = kNone;
    if (!last)
        g_S_Debug("m_F_n_GetLastFrameTime, No any frame");
    if (last && m_pSource->m_F_n_GOPCount(kVideo) > 0) {
        lastFirst = last->firstTime;
        lastEnd = last->endTime;
    }
    const uint64_t t = m_pEngine->m_F_n_GetPlayTime();
    const int64_t ahead = m_pEngine->m_F_n_GetCurState() == CPlayBack::PBC_PLAY ? static_cast<int64_t>(lastEnd - t)
                                                                                  : static_cast<int64_t>(t - lastFirst);
    return m_pEngine->m_F_n_GetSpeed() * 6000 > static_cast<double>(ahead);
}

void CPlayBackChild::m_S_LoadVideoNext() {
    const auto last = m_F_st_LastVideo();
    if (!last || !m_bRun)
        return;
    // Reads on until a GOP starts more than six seconds after the loaded end, and takes that one
    // too. With the end at 20000 the limit is 26000: GOPs at 20000, 23000, 26000 and 29000 are all
    // loaded, and the last one ends the loop.
    const uint64_t limit = last->endTime + 6000;
    const int count = m_pSource->m_F_n_GOPCount(kVideo);
    std::vector<int> gops;
    for (int i = last->gop; i < count - 1;) {
        ++i;
        gops.push_back(i);
        if (m_pSource->m_F_n_GOPTime(kVideo, i) > limit)
            break;
        if (!m_bRun)
            return;
    }
    if (!gops.empty()) {
        load(kVideo, gops);
        m_pEngine->m_S_SetBufferedUntil(m_nSlot, m_F_st_LastVideo()->endTime);
    } else {
        // The stream has no further GOP. The loader ends, and kNone keeps the clock from halting
        // for video that will not come.
        m_bRun = false;
        m_pEngine->m_S_SetBufferedUntil(m_nSlot, kNone);
    }
}

void CPlayBackChild::m_S_LoadVideoSteps() { loadVideoByStep(true); }

void CPlayBackChild::m_S_LoadVideoBack() { loadVideoByStep(false); }

// Loads the GOPs that the coming steps fall in and skips those in between. At speed 4 the reach is
// 24000 ms, so forward from an edge of 30000 it stops after the first GOP that starts past 54000.
// Reverse does the same towards earlier times.
void CPlayBackChild::loadVideoByStep(bool forward) {
    const auto last = m_F_st_LastVideo();
    if (!last)
        return;
    // Forward the steps run later from the last GOP's end; reverse earlier from its start.
    const int64_t reach = static_cast<int64_t>(m_pEngine->m_F_n_GetSpeed() * 6000);
    const int64_t edge = static_cast<int64_t>(forward ? last->endTime : last->firstTime);
    const int64_t limit = forward ? edge + reach : edge - reach;
    std::vector<int> gops;
    int previous = -1;
    for (const int64_t step : m_pEngine->m_F_v_GetSteps()) {
        if (!m_bRun)
            return;
        // Steps up to the edge are covered by what is already queued.
        if (forward ? step <= edge : step >= edge)
            continue;
        const int n = m_pSource->m_F_n_FindGOP(kVideo, static_cast<uint64_t>(step), 0);
        if (n == -1)
            continue;
        // Neighbouring steps often lie in the same GOP, which must be queued once.
        if (n != last->gop && n != previous) {
            gops.push_back(n);
            previous = n;
        }
        const int64_t time = static_cast<int64_t>(m_pSource->m_F_n_GOPTime(kVideo, n));
        if (forward ? time > limit : time < limit)
            break;
    }
    if (!gops.empty()) {
        load(kVideo, gops);
        const auto now = m_F_st_LastVideo();
        m_pEngine->m_S_SetBufferedUntil(m_nSlot, forward ? now->endTime : now->firstTime);
        return;
    }
    // No step leads to a new GOP: the one holding the range's far end, once, then no more.
    const uint64_t far = forward ? m_pEngine->m_F_n_GetEndTime() : m_pEngine->m_F_n_GetStartTime();
    const int n = m_pSource->m_F_n_FindGOP(kVideo, far, 0);
    if (n != last->gop)
        load(kVideo, {n});
    m_bRun = false;
    m_pEngine->m_S_SetBufferedUntil(m_nSlot, kNone);
}

void CPlayBackChild::m_S_LoadAudio(bool reset) {
    if (!m_pSource || m_pSource->m_F_n_GOPCount(kAudio) == 0)
        return;
    const uint64_t t = m_pEngine->m_F_n_GetPlayTime();
    int first, last;
    // A reset drops the queued sound and starts at the play time, for a new start of playback.
    // Otherwise loading goes on behind the queue's tail, so that no GOP is played twice.
    if (reset) {
        m_aQueues[kAudio].clear();
        first = m_pSource->m_F_n_FindGOP(kAudio, t, 0);
        last = m_pSource->m_F_n_FindGOP(kAudio, t + 6000, 0);
        if (first >= last)
            last = first + 6;
    } else {
        const auto a = m_aQueues[kAudio].tailSpan();
        if (!a)
            return;
        first = a->gop + 1;
        last = distance(a->endTime, t) < 6000 ? m_pSource->m_F_n_FindGOP(kAudio, a->endTime + 6000, 0) : first;
        // When the lookup finds no later GOP, a block of a few more is asked for instead;
        // loadRange cuts off what lies past the end.
        if (first >= last)
            last = first + 6;
    }
    loadRange(kAudio, first, last, false);
}

int CPlayBackChild::textGop(uint64_t t) const { return m_pSource->m_F_n_FindGOP(kText, t, 0); }

// Kind 0 shows the text valid at the play time and leaves at most that GOP queued, kind 1 reads
// ahead and any other kind reads backwards. False means that there is no engine or no built
// source, not that no text was found.
bool CPlayBackChild::m_F_b_LoadText(int kind) {
    if (!m_pSource || m_pSource->m_F_n_ProfileCount(kText) == CPlayBackSource::kNotBuilt || !m_pEngine)
        return false;
    const uint64_t t = m_pEngine->m_F_n_GetPlayTime();
    const uint64_t w = static_cast<uint64_t>(m_pEngine->m_F_n_GetSpeed() * 6000);
    const int span = static_cast<int>(w / 1000);
    GopQueue& queue = m_aQueues[kText];
    if (kind == 0) {
        const int g = textGop(t);
        if (g == -1) {
            m_pOutput->clearText();
            return true;
        }
        keepOnly(kText, g);
        CGOPBuffer* head = queue.head();
        // The GOP found may begin after the play time; its text is not valid yet, so the display
        // is cleared.
        if (head && head->m_F_b_HasFrames() && head->m_F_r_Frame(0).time <= t)
            showTextOf(head);
        else
            m_pOutput->clearText();
        return true;
    }
    const auto x = queue.tailSpan();
    int first, last;
    if (kind == 1) {
        if (x) {
            first = x->gop + 1;
            // Looks one window past the tail while the tail is near the play time. At speed 2 the
            // window is 12000 ms and the span 12, so if the lookup brings nothing later, GOPs
            // first to first + 12 are asked for.
            last = distance(x->endTime, t) < static_cast<int64_t>(w) ? textGop(x->endTime + w) : first;
            if (first >= last)
                last = first + span;
        } else {
            first = textGop(t);
            last = textGop(t + w);
            if (first >= last)
                last = first + span;
        }
        loadRange(kText, first, last, false);
        return true;
    }
    if (x) {
        // The first GOP of the stream is already queued, so nothing earlier remains to be read.
        if (x->gop == 0)
            return true;
        last = x->gop - 1;
        first = distance(x->firstTime, t) < static_cast<int64_t>(w) ? textGop(x->firstTime - w) : last;
    } else {
        last = textGop(t);
        first = textGop(t - w);
    }
    // Falls back to a fixed number of GOPs: with a span of 6, a last of 20 gives 14 to 20 and a
    // last of 4 gives 0 to 4.
    if (first >= last)
        first = last <= span ? 0 : last - span;
    // Loaded in descending order, because m_S_ShowReverse expects the text queue to run from later
    // to earlier.
    loadRange(kText, first, last, true);
    return true;
}

} // namespace MyLib
