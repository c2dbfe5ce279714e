/*
 * Copies one camera's recorded video between two times into AVI files, with the sound decoded
 * beside it, using two threads. The search is loaded and the GOP ranges are fixed first; then a
 * feeder thread fills a bounded queue per stream while the calling thread pops GOPs and writes
 * them. Once the thread runs, the feeder alone moves m_nFeed and the writer alone moves m_nNext,
 * so the source, the queues and the stop token are what the two share. The AVI writer's video,
 * audio and text clocks decide where empty frames, silence and cues go. After a video GOP is
 * written, the sound is brought up to the video clock.
 */
#include "AviExport.h"

#include <corvanel/PlaybackNotify.h>

#include <murrowell/CFfmpegDecA.h>
#include <murrowell/CFfmpegDec_G711.h>
#include <murrowell/CFfmpegDec_G726.h>
#include <oskavel/AudioCodecSettings.h>
#include <oskavel/MyFunc.h>
#include <sarnoth/ShareRecords.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace MyLib {

using namespace dud::corvanel;
using dud::drumlet::fourCC;
using dud::drumlet::getU16;
using dud::drumlet::getU32;
using dud::drumlet::getU64;

namespace {
// Milliseconds, compared with a strict "more than": a gap of exactly 5000 is still filled.
constexpr uint64_t kLongGap = 5000;
// GOPs the feeder keeps queued, indexed by stream number: 5 of video, 25 of audio. This bounds the
// memory held when writing is slower than loading.
constexpr int kQuota[4] = {0, 5, 25, 0};
constexpr int kFps = 40;
const char kUtf8Mark[] = "\xEF\xBB\xBF";

// A recorded time on the writer's clock; times past the clock's range read as its end.
int64_t onClock(uint64_t ms) {
    return ms > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(ms);
}

// `time` lies more than the long gap after `clock` (no sum that could overflow).
bool pastLongGap(int64_t time, int64_t clock) {
    // The order is tested first because the unsigned difference would wrap for a time before the
    // clock. With the clock at 7000, 12000 gives 5000 and is no long gap; 12001 is one.
    return time > clock && uint64_t(time) - uint64_t(clock) > kLongGap;
}
} // namespace

CAviExportJob::CAviExportJob(const CPlayBack& engine, const Order& order)
    : m_oEngine(engine),
      m_stOrder(order),
      m_pSystem(engine.m_F_p_GetSysInfo()),
      m_oSource(engine.m_F_r_Sources(), engine.m_F_p_GetPathInfo()),
      m_nStart(order.start),
      m_nEnd(order.end) {
    // The template is taken apart here into strings the job owns. The cancel link comes last, as
    // its callback reaches into this object.
    parseTemplate(order.nameTemplate);
    if (order.cancel)
        m_oCancelLink.emplace(*order.cancel, [this] { m_oStop.cancel(); });
}

// The order matters: the link goes first so that the order's token no longer calls into a dying
// job, and the feeder is stopped and joined before the queues it fills are cleared. A thread still
// joinable when its member is destroyed would terminate the program.
CAviExportJob::~CAviExportJob() {
    m_oCancelLink.reset();
    m_oStop.cancel();
    if (m_thFeeder.joinable())
        m_thFeeder.join();
    for (GopQueue& queue : m_aQueues)
        queue.clear();
    if (m_pAudioDecoder)
        m_pAudioDecoder->m_S_DeleteSelf(&m_pAudioDecoder);
}

// An empty template leaves the prefix empty, which makes fileName build names from camera and
// time. With the marker, the text before it becomes the tag of such a name and the text after it
// is dropped. Otherwise the last dot splits the name: "gate.east.avi" gives prefix "gate.east" and
// extension ".avi".
void CAviExportJob::parseTemplate(const char* text) {
    const std::string t = text ? text : "";
    const auto original = t.find("<OriginalName>");
    if (t.empty()) {
        m_strExtension = ".avi";
    } else if (original != std::string::npos) {
        m_strTag = t.substr(0, original);
    } else if (const auto dot = t.rfind('.'); dot != std::string::npos) {
        m_strPrefix = t.substr(0, dot);
        m_strExtension = t.substr(dot);
    } else {
        m_strPrefix = t;
    }
    // The names stay inside the folder: no separators from the template.
    for (std::string* part : {&m_strPrefix, &m_strExtension, &m_strTag})
        std::replace(part->begin(), part->end(), '/', '_');
}

// The token wakes a wait at once, while the flag is merely polled, so clearing the flag takes
// effect at the next check.
bool CAviExportJob::goingOn() const {
    return !m_oStop.isCancelled() && (!m_stOrder.keepGoing || m_stOrder.keepGoing->load());
}

void CAviExportJob::setProgress(int value) {
    if (m_stOrder.progress)
        m_stOrder.progress->store(value);
}

// Fixes the GOP ranges of both streams and must finish before the feeder starts, since both
// threads read what it sets. False means there is no video to export.
bool CAviExportJob::prepare() {
    MyDef::st_PB_SearchInfo search {m_nStart, m_nEnd, m_stOrder.typeMask, m_stOrder.camera};
    m_oSource.m_S_Load(search);
    const int profiles = m_oSource.m_F_n_ProfileCount(kVideo);
    // This report is a blocking call, so the receiver has handled it before the export returns.
    if (profiles == CPlayBackSource::kNoRecording) {
        if (Notifier* notifier = m_oEngine.m_F_p_Notifier())
            notifier->send(kPlaybackNoRecording, -1);
        return false;
    }
    if (profiles == 0 || m_oSource.m_F_n_GOPCount(kVideo) == 0)
        return false;
    const int first = m_oSource.m_F_n_FindGOP(kVideo, m_nStart, 0);
    const int last = m_oSource.m_F_n_FindGOP(kVideo, m_nEnd, 0);
    if (first < 0 || last < first || m_oSource.m_F_n_GOPTime(kVideo, first) > m_nEnd)
        return false;
    m_nTotal = last - first + 1;
    // The range is widened to whole GOPs: it starts at the first GOP's time and ends 1 ms before
    // the GOP after the last one. If that next GOP starts at 90000, the end becomes 89999. With no
    // GOP after it, the ordered end stays.
    m_nStart = m_oSource.m_F_n_GOPTime(kVideo, first);
    if (last < m_oSource.m_F_n_GOPCount(kVideo) - 1)
        m_nEnd = m_oSource.m_F_n_GOPTime(kVideo, last + 1) - 1;
    m_nNext[kVideo] = m_nFeed[kVideo] = first;
    m_nLast[kVideo] = last;
    if (m_stOrder.audio && m_oSource.m_F_n_ProfileCount(kAudio) > 0 && m_oSource.m_F_n_GOPCount(kAudio) > 0) {
        // The sound is looked up with the adjusted times, so it covers the same span as the chosen
        // video GOPs. If nothing is found the indexes stay -1 and the export goes on without
        // sound.
        const int a = m_oSource.m_F_n_FindGOP(kAudio, m_nStart, 0);
        const int b = m_oSource.m_F_n_FindGOP(kAudio, m_nEnd, 0);
        if (a >= 0 && b >= a) {
            m_nNext[kAudio] = m_nFeed[kAudio] = a;
            m_nLast[kAudio] = b;
        }
    }
    return true;
}

// One job serves one run, because the stop token stays cancelled afterwards.
bool CAviExportJob::m_F_b_Run() {
    if (!m_stOrder.folder || !prepare())
        return false;
    m_thFeeder = std::thread([this] {
        dud::platform::setThreadName("avi-feed");
        feeder();
    });
    m_oStop.waitFor(10);
    const bool written = m_F_b_Write();
    // The feeder may still be waiting for room in a full queue when the writer ends early; without
    // the cancel the join would not return.
    m_oStop.cancel();
    m_thFeeder.join();
    return written;
}

// Tops up the queues in turn, video then audio, until both ranges have been requested. The 1 ms
// wait before a stream is looked at paces the loop and notices a stop.
void CAviExportJob::feeder() {
    for (;;) {
        bool done = true;
        for (int stream = kVideo; stream <= kAudio; ++stream) {
            if (m_oStop.waitFor(1) || !goingOn())
                return;
            int& next = m_nFeed[stream];
            if (next < 0 || next > m_nLast[stream])
                continue;
            done = false;
            std::vector<int> gops;
            // Requests just enough to reach the quota: with 3 video GOPs queued, room is 2 and the
            // next two are asked for. A full queue gives an empty list.
            for (int room = kQuota[stream] - m_aQueues[stream].count(); room > 0 && next <= m_nLast[stream];
                 --room)
                gops.push_back(next++);
            m_oSource.m_S_LoadGOPs(stream, gops, m_aQueues[stream]);
        }
        if (done)
            return;
    }
}

// The head is released once another GOP stands behind it. The last GOP of the range has no
// successor, so it is recognised by its number; otherwise the writer would wait for it for ever.
// False means the export was stopped.
bool CAviExportJob::waitForGop(int stream, int last) {
    GopQueue& queue = m_aQueues[stream];
    while (goingOn()) {
        if (queue.count() >= 2)
            return true;
        const CGOPBuffer* head = queue.head();
        if (head && head->m_nGOP == last)
            return true;
        m_oStop.waitFor(1);
    }
    return false;
}

// With a prefix the files are numbered from 1, as in "gate_1.avi", because openFile raises the
// number first. Without one the name carries the tag, the camera counted from 1 (camera 0 gives
// CH001) and the GOP's time in the system record's time zone.
std::string CAviExportJob::fileName(uint64_t gopTime) {
    char name[512];
    if (!m_strPrefix.empty()) {
        std::snprintf(name, sizeof name, "%s/%s_%d", m_stOrder.folder, m_strPrefix.c_str(), m_nFileNo);
    } else {
        SYSTEMTIME t;
        g_S_ChangeTimeType(gopTime, t, m_pSystem ? &m_pSystem->TimeZone : nullptr);
        std::snprintf(name, sizeof name, "%s/%sCH%03d%04d%02d%02d%02d%02d%02d%03d", m_stOrder.folder, m_strTag.c_str(),
                      m_stOrder.camera + 1, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    }
    return name + m_strExtension;
}

// Starts a file in the format of this GOP. m_stFormat stays filled afterwards, since m_F_b_Write
// compares later GOPs with it to detect a format change.
bool CAviExportJob::openFile(int gop) {
    const uint8_t* profile = m_oSource.m_F_p_Profile(kVideo, gop);
    const uint64_t time = m_oSource.m_F_n_GOPTime(kVideo, gop);
    BITMAPINFOHEADER& h = m_stFormat.bmiHeader;
    h = BITMAPINFOHEADER {};
    h.biSize = 40;
    h.biPlanes = 1;
    h.biBitCount = 12;
    h.biCompression = m_oSource.m_F_n_FourCC(kVideo, gop);
    h.biWidth = m_oSource.m_F_n_Width(gop);
    h.biHeight = m_oSource.m_F_n_Height(gop);
    h.biSizeImage = static_cast<uint32_t>(h.biWidth) * static_cast<uint32_t>(h.biHeight) * 3;
    ++m_nFileNo;
    const std::string name = fileName(time);
    const bool utf8 = profile && getU64(profile + 25) == 24;
    if (!m_oAvi.m_F_n_CreateAviFile(name.c_str(), &m_stFormat, kFps, utf8 ? kUtf8Mark : nullptr)) {
        g_S_Debug("Export: %s cannot be created", name.c_str());
        m_bFailed = true;
        return false;
    }
    // The file's clock starts at the GOP's recorded time, so later frame times can be compared
    // with it directly.
    m_oAvi.m_S_SetStartTime(static_cast<int64_t>(time));
    // Zero means that no sound format has been declared for this file; writeSound declares it with
    // the first sound GOP.
    m_nChannels = 0;
    return true;
}

void CAviExportJob::closeFile() {
    if (m_oAvi.m_F_b_Create())
        endFile(false);
}

void CAviExportJob::discardFile() {
    if (m_oAvi.m_F_b_Create())
        endFile(true);
}

// The name is read before closing because the removal needs it. The failure is asked for after
// closing, so an error while the file is being finished counts too.
void CAviExportJob::endFile(bool discard) {
    const std::string name = m_oAvi.m_F_s_GetFileName();
    m_oAvi.m_S_CloseAviFile();
    if (m_oAvi.m_F_b_Failed()) {
        // A failed write is no export: it ends here, and its partial files go.
        g_S_Debug("Export: writing %s failed; the export ends", name.c_str());
        m_bFailed = true;
        discard = true;
    }
    if (!discard)
        return;
    std::error_code ec;
    std::filesystem::remove(name, ec);
    // The cue file's name is the AVI name with its last three characters replaced: "gate_1.avi"
    // gives "gate_1.srt". The error code keeps a file that does not exist from throwing.
    std::filesystem::remove(name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + "srt", ec);
}

// Writes a cue when the text clock has fallen behind the video clock, so it can be called after
// any frame, empty or real.
void CAviExportJob::cue() {
    if (m_oAvi.m_F_n_GetNextTextTime() >= m_oAvi.m_F_n_GetNextVideoTime())
        return;
    SYSTEMTIME t;
    g_S_ChangeTimeType(static_cast<uint64_t>(m_oAvi.m_F_n_GetNextVideoTime()), t,
                       m_pSystem ? &m_pSystem->TimeZone : nullptr);
    char text[256];
    const int n = std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d\n%s", t.wYear, t.wMonth, t.wDay,
                                t.wHour, t.wMinute, t.wSecond, m_strHeaderText.c_str());
    // snprintf returns the length it wanted, hence the limit; the 1 added takes in the closing
    // zero. Usually there is ample room: 19 characters of time, a line break and at most 66 bytes
    // of name make 86.
    m_oAvi.m_S_WriteText(reinterpret_cast<const BYTE*>(text), std::min<int>(n, sizeof text - 1) + 1);
}

// False covers both a stop and a failed load, but m_bFailed is set for the latter alone, and that
// decides the result of the export.
bool CAviExportJob::arrived(const CGOPBuffer& gop) {
    if (gop.m_bLoaded)
        return true;
    // A cancel also ends the waits for GOPs, which then come empty: no failure.
    if (!goingOn())
        return false;
    g_S_Debug("Export: GOP %d did not load; the export ends", gop.m_nGOP);
    m_bFailed = true;
    return false;
}

bool CAviExportJob::writing() const {
    return goingOn() && !m_oAvi.m_F_b_Failed();
}

bool CAviExportJob::emptyFrame() {
    if (!writing())
        return false;
    m_oAvi.m_S_WriteVideo(nullptr, 0, false);
    cue();
    return true;
}

// Works in blocks of at most 16000 bytes, the size of the shared zero buffer. At one channel, 250
// ms behind gives 250 * 16000 / 1000 = 4000 bytes. The guard ends the loop even if the audio clock
// does not move.
void CAviExportJob::writeSilenceUntil(int64_t time) {
    static const std::vector<uint8_t> silence(16000, 0);
    for (int guard = 0; guard < 100'000 && writing() && m_oAvi.m_F_n_GetNextAudioTime() < time; ++guard) {
        // A second of sound is at least as long as the largest block.
        const uint64_t behindMs = std::min<uint64_t>(uint64_t(time) - uint64_t(m_oAvi.m_F_n_GetNextAudioTime()), 1000);
        const uint64_t bytes = std::min<uint64_t>(behindMs * m_nByteRate / 1000, 16000);
        if (bytes < 2)
            break;
        m_oAvi.m_S_WriteAudio(silence.data(), static_cast<int>(bytes));
    }
}

// Brings both tracks to the same time by extending whichever is behind: silence for the sound,
// empty frames for the picture. A frame may overshoot the audio clock, so the two can take turns
// until they meet.
void CAviExportJob::levelAudioWithVideo() {
    for (int guard = 0; guard < 100'000 && writing(); ++guard) {
        const int64_t video = m_oAvi.m_F_n_GetNextVideoTime(), audio = m_oAvi.m_F_n_GetNextAudioTime();
        if (video == audio)
            return;
        if (audio < video) {
            const int64_t before = audio;
            writeSilenceUntil(video);
            if (m_oAvi.m_F_n_GetNextAudioTime() == before)
                return;   // less than a sample apart
        } else if (!emptyFrame()) {
            return;
        }
    }
}

void CAviExportJob::leaveOutLongGap(int64_t time) {
    if (!pastLongGap(time, m_oAvi.m_F_n_GetNextVideoTime()))
        return;
    // The tracks are levelled before the clock jumps, so that a lag between them is not carried
    // across the cut. A file without declared sound has nothing to level.
    if (m_nChannels > 0)
        levelAudioWithVideo();
    m_oAvi.m_S_SetStartTime(time);
}

bool CAviExportJob::fillUntil(int64_t time) {
    // A frame stamped past the range's end is damaged: it follows the frame before it, and the
    // file never runs on to where its stamp points.
    if (time > onClock(m_nEnd))
        return writing();
    leaveOutLongGap(time);
    // A clock already at or past the time adds no frame, so a late or repeated stamp simply
    // follows on.
    while (m_oAvi.m_F_n_GetNextVideoTime() < time)
        if (!emptyFrame())
            return false;
    return writing();
}

// Handles one video GOP per round, then the sound due by then. Format and size are checked between
// GOPs, so a new file begins with a whole GOP and a file may pass the size limit by what its last
// round adds.
bool CAviExportJob::m_F_b_Write() {
    setProgress(0);
    m_vPcm.resize(CFfmpegDecA::vs_nMaxOutSize);
    while (goingOn() && !m_bFailed) {
        const int a = m_nNext[kVideo];
        if (a == -1) {
            closeFile();
            return !m_bFailed;
        }
        const uint8_t* profile = m_oSource.m_F_p_Profile(kVideo, a);
        // The profile pointer serves as the identity of the profile: the name and format are read
        // again when it changes. In the first round no file is open, so closeFile does nothing.
        if (profile != m_pVideoProfile) {
            m_pVideoProfile = profile;
            const char* name = profile ? reinterpret_cast<const char*>(profile + 303) : "";
            m_strHeaderText.assign(name, strnlen(name, 66));
            const BITMAPINFOHEADER& h = m_stFormat.bmiHeader;
            if (m_oSource.m_F_n_FourCC(kVideo, a) != h.biCompression || m_oSource.m_F_n_Width(a) != h.biWidth ||
                m_oSource.m_F_n_Height(a) != h.biHeight)
                closeFile();
        }
        if (m_oAvi.m_F_b_Create() && m_oAvi.m_F_n_GetWriteSzie() >= m_stOrder.maxFileSize)
            closeFile();
        // m_bFailed is tested again because closing the previous file above may have set it.
        if (m_bFailed || (!m_oAvi.m_F_b_Create() && !openFile(a)))
            break;
        leaveOutLongGap(onClock(m_oSource.m_F_n_GOPTime(kVideo, a)));
        if (!waitForGop(kVideo, m_nLast[kVideo]))
            break;
        // The writer owns the GOP from here and frees it at the end of the round.
        const std::unique_ptr<CGOPBuffer> gop = m_aQueues[kVideo].popHead();
        m_nNext[kVideo] = a + 1 > m_nLast[kVideo] ? -1 : a + 1;
        if (!arrived(*gop))
            break;
        bool whole = true;
        // The gap before a frame is filled before the frame is written. The first frame of the GOP
        // is the one flagged for the writer.
        for (int i = 0; i < gop->m_F_n_FrameCount() && whole; ++i) {
            const CGOPBuffer::Frame& f = gop->m_F_r_Frame(i);
            whole = fillUntil(onClock(f.time));
            if (whole) {
                m_oAvi.m_S_WriteVideo(f.payload(), static_cast<int>(f.length()), i == 0);
                cue();
            }
        }
        if (!whole || !writing())
            break;
        ++m_nDone;
        // Progress counts video GOPs, rounded down: 3 of 8 gives 37.
        setProgress(m_nDone * 100 / m_nTotal);
        if (!writeSound())
            break;
    }
    // Cancelled, a failed write, or sound that cannot be decoded: the file being written goes;
    // files completed before stay.
    discardFile();
    return !m_bFailed;
}

// Writes sound GOPs until the next one starts after the video clock; that one is left for a later
// call. False makes m_F_b_Write end and discard the open file.
bool CAviExportJob::writeSound() {
    while (m_nNext[kAudio] != -1 && goingOn()) {
        const int n = m_nNext[kAudio];
        const uint64_t time = m_oSource.m_F_n_GOPTime(kAudio, n);
        if (m_oAvi.m_F_n_GetNextVideoTime() < onClock(time))
            return true;
        const uint8_t* profile = m_oSource.m_F_p_Profile(kAudio, n);
        if (profile != m_pAudioProfile) {
            m_pAudioProfile = profile;
            if (m_pAudioDecoder)
                m_pAudioDecoder->m_S_DeleteSelf(&m_pAudioDecoder);
            m_pAudioDecoder = nullptr;
            const uint32_t codec = m_oSource.m_F_n_FourCC(kAudio, n);
            // The G726 bit rate is the product of sample bits and sample rate: 4 and 8000 give
            // 32000.
            if (codec == fourCC("G726"))
                m_pAudioDecoder = new CFfmpegDec_G726(m_oSource.m_F_n_AudioBits(n) * m_oSource.m_F_n_AudioRate(n),
                                                      dud::oskavel::recordingG726Packing());
            else if (codec == fourCC("G711"))
                m_pAudioDecoder = new CFfmpegDec_G711(dud::oskavel::recordingG711Law());
            const int channels = profile ? std::max<int>(profile[303], 1) : 1;
            // A file holds one channel count. The GOP is not taken from the queue here, so it is
            // still next when the new file is open and m_nChannels is back at 0.
            if (m_nChannels > 0 && channels != m_nChannels) {
                // The sound waits for the next file, which the next video GOP opens.
                closeFile();
                return true;
            }
        }
        if (!m_oAvi.m_F_b_Create())
            return true;
        if (m_nChannels == 0) {
            m_nChannels = profile ? std::max<int>(profile[303], 1) : 1;
            // 8000 samples of 2 bytes make 16000 bytes a second per channel; writeSilenceUntil
            // relies on this rate.
            m_nByteRate = static_cast<uint32_t>(m_nChannels) * 16000;
            WAVEFORMATEX format {};
            format.wFormatTag = WAVE_FORMAT_PCM;
            format.nChannels = static_cast<uint16_t>(m_nChannels);
            format.nSamplesPerSec = 8000;
            format.nAvgBytesPerSec = m_nByteRate;
            format.nBlockAlign = 2;
            format.wBitsPerSample = 16;
            m_oAvi.m_S_SetAudioInfo(&format);
        }
        // Shorter gaps in the sound are not filled: the next GOP follows straight on. Silence goes
        // in when the sound is more than 5 s behind its recorded time.
        if (pastLongGap(onClock(time), m_oAvi.m_F_n_GetNextAudioTime()))
            writeSilenceUntil(onClock(time));
        if (!waitForGop(kAudio, m_nLast[kAudio]))
            return true;
        const std::unique_ptr<CGOPBuffer> gop = m_aQueues[kAudio].popHead();
        m_nNext[kAudio] = n + 1 > m_nLast[kAudio] ? -1 : n + 1;
        if (!arrived(*gop))
            return false;
        if (!m_pAudioDecoder)
            return false;
        for (int i = 0; i < gop->m_F_n_FrameCount() && writing(); ++i) {
            const CGOPBuffer::Frame& f = gop->m_F_r_Frame(i);
            const int32_t bytes =
                m_pAudioDecoder->m_F_n_Decoder(f.payload(), static_cast<int32_t>(f.length()), m_vPcm.data());
            m_oAvi.m_S_WriteAudio(m_vPcm.data(), bytes);
        }
    }
    return true;
}

} // namespace MyLib
