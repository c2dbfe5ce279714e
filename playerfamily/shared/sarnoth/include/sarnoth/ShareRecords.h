#pragma once
// The shared records of the player family: one plain record per named mapping, laid out for
// 32-bit processes (little-endian, window handles as 32-bit tokens). No lock guards them: each
// field has its writing party (named beside it) and readers poll. Bytes not named are reserved,
// zero in a fresh mapping and touched by nobody. Times are ms since 1970-01-01 UTC; texts are
// zero-terminated.
//
// Mapping names and sizes: "SYS_INFO" 1984, "CAM_INFO%03d" 1480, "VD%03d" and "VP%03d" 7,558,328,
// "VE%03d" 30,236,984, "AE%03d" 17,072, "T%03d" and "PT%03d" 1040, "PB_INFO%03d" 516, "AD"
// 16,032, "BMP_%03d" 307,240, "SW_WDT" 5896.

#include <brasko/CAM_FISHEYE_INFO_S.h>
#include <common/SharedPicture.h>
#include <common/WinRecords.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace MyLib {

// The system record of the installation ("SYS_INFO").
struct SYS_INFO_S {
    uint8_t reserved0[2];
    uint8_t AudioMode;          // 0, 1, 2; the engine plays slot AudioSlot only at 2 (player writes)
    uint8_t reserved3[2];
    uint8_t RecordEnable;       // 0: recording off (read by the writers)
    uint8_t ShowEvent;          // non-zero: the event overlay shows alarm texts
    uint8_t reserved7[13];
    char RecordRoot[660];       // root of the recording tree; "" = no recording
    char ResetLayoutAllowed;    // '0' disables the reset-layout command, anything else enables it
    uint8_t reserved681[72];
    char CamMask[64];           // '1' per camera 0..63 the search pages may offer (player)
    uint8_t reserved817[31];
    char RegSubName[28];
    int32_t MaxFileSize;        // bytes after which a recording data file is closed
    int32_t FileSpanMs;         // longest normal data file
    int32_t PreAlarmFileSpanMs; // longest pre-alarm temporary file
    uint8_t reserved888[182];
    uint8_t FullScreen;         // 1 while the player's video fills the monitor (player)
    uint8_t reserved1071;
    int32_t PlayCount;          // play slots in use (engine at set-up, player at start and exit)
    int32_t AudioSlot;          // slot whose sound is heard (player)
    uint32_t MainWnd;           // the standalone player's window token; 0 when none (player)
    uint8_t reserved1084[4];    // high half of the player's window id (see windowToken)
    double PlaySpeed;           // +forward, -backward, 0.0 after pause, stop, steps (engine)
    TIME_ZONE_INFORMATION TimeZone;   // zone the played recordings were made in (player)
    uint8_t reserved1268[20];
    int32_t MaxPlaySecs[3];     // longest span one search may play, per search mode (player)
    char ProgramFolder[260];    // folder of the language file, ends with its separator; "" = none
    uint8_t ViewByScale;        // 1: keep proportions, 0: stretch (player)
    uint8_t reserved1561[15];
    uint64_t DeviceId;          // this PC's device id (player)
    char HostName[400];         // this PC's name (player)
};
static_assert(sizeof(SYS_INFO_S) == 1984);
static_assert(offsetof(SYS_INFO_S, AudioMode) == 2);
static_assert(offsetof(SYS_INFO_S, RecordEnable) == 5);
static_assert(offsetof(SYS_INFO_S, ShowEvent) == 6);
static_assert(offsetof(SYS_INFO_S, RecordRoot) == 20);
static_assert(offsetof(SYS_INFO_S, ResetLayoutAllowed) == 680);
static_assert(offsetof(SYS_INFO_S, CamMask) == 753);
static_assert(offsetof(SYS_INFO_S, RegSubName) == 848);
static_assert(offsetof(SYS_INFO_S, MaxFileSize) == 876);
static_assert(offsetof(SYS_INFO_S, FileSpanMs) == 880);
static_assert(offsetof(SYS_INFO_S, PreAlarmFileSpanMs) == 884);
static_assert(offsetof(SYS_INFO_S, FullScreen) == 1070);
static_assert(offsetof(SYS_INFO_S, PlayCount) == 1072);
static_assert(offsetof(SYS_INFO_S, AudioSlot) == 1076);
static_assert(offsetof(SYS_INFO_S, MainWnd) == 1080);
static_assert(offsetof(SYS_INFO_S, PlaySpeed) == 1088);
static_assert(offsetof(SYS_INFO_S, TimeZone) == 1096);
static_assert(offsetof(SYS_INFO_S, MaxPlaySecs) == 1288);
static_assert(offsetof(SYS_INFO_S, ProgramFolder) == 1300);
static_assert(offsetof(SYS_INFO_S, ViewByScale) == 1560);
static_assert(offsetof(SYS_INFO_S, DeviceId) == 1576);
static_assert(offsetof(SYS_INFO_S, HostName) == 1584);

// Live information of one camera ("CAM_INFO%03d"), written by a recorder-side program.
struct CAM_INFO_S {
    int32_t CamNo;              // negative: no camera
    uint8_t CamEnabled;
    uint8_t reserved5;
    uint8_t RecordMode;         // 1 continuous, 2 and 3 event-driven, else not recording
    uint8_t EventActive;        // 1: the event modes 2 and 3 wait for is on
    uint8_t reserved8[928];
    uint64_t PreAlarmMs;
    uint8_t reserved944[422];
    uint8_t AlarmFlags[17];     // one per alarm kind, non-zero = active
    char VideoStreamTag[7];     // at most 6 characters; a change means a new stream
    uint8_t reserved1390[14];
    uint32_t StreamParamA;      // non-zero while the live stream runs; a change: a new stream
    uint32_t StreamParamB;
    char AudioStreamTag[20];    // at most 19 characters
    uint8_t reserved1432[48];
};
static_assert(sizeof(CAM_INFO_S) == 1480);
static_assert(offsetof(CAM_INFO_S, CamEnabled) == 4);
static_assert(offsetof(CAM_INFO_S, RecordMode) == 6);
static_assert(offsetof(CAM_INFO_S, EventActive) == 7);
static_assert(offsetof(CAM_INFO_S, PreAlarmMs) == 936);
static_assert(offsetof(CAM_INFO_S, AlarmFlags) == 1366);
static_assert(offsetof(CAM_INFO_S, VideoStreamTag) == 1383);
static_assert(offsetof(CAM_INFO_S, StreamParamA) == 1404);
static_assert(offsetof(CAM_INFO_S, StreamParamB) == 1408);
static_assert(offsetof(CAM_INFO_S, AudioStreamTag) == 1412);

// Play state of one play slot ("PB_INFO%03d").
struct PB_INFO_S {
    uint8_t FrameType;          // 1 continuous, 2 motion, 3 alarm, 4 event (engine)
    uint8_t ShowDate;           // on-screen date, time, caption, text overlay (player)
    uint8_t ShowTime;
    uint8_t ShowTitle;
    uint8_t ShowText;
    uint8_t NoVideo;            // 1: the play time lies outside the slot's recordings (engine)
    uint8_t reserved6[2];
    int32_t Channel;            // camera number played (player)
    char CamName[65];           // camera name stored in the recording (engine)
    uint8_t SecondStream;       // 1: the camera's second stream (player)
    uint8_t reserved78[394];
    Yqx_Def::CAM_FISHEYE_INFO_S Fisheye;
};
static_assert(sizeof(PB_INFO_S) == 516);
static_assert(offsetof(PB_INFO_S, ShowDate) == 1);
static_assert(offsetof(PB_INFO_S, ShowText) == 4);
static_assert(offsetof(PB_INFO_S, NoVideo) == 5);
static_assert(offsetof(PB_INFO_S, Channel) == 8);
static_assert(offsetof(PB_INFO_S, CamName) == 12);
static_assert(offsetof(PB_INFO_S, SecondStream) == 77);
static_assert(offsetof(PB_INFO_S, Fisheye) == 472);

// One decoded YV12 picture, live ("VD%03d") or played ("VP%03d"); room for 2592 x 1944.
struct VIDEO_D_S {
    uint64_t Time;
    BITMAPINFOHEADER Bih;       // size 40, planes 1, 12 bits, "YV12" written at every open
    uint8_t Pixels[7'558'280];
};
static_assert(sizeof(VIDEO_D_S) == 7'558'328);
static_assert(offsetof(VIDEO_D_S, Bih) == 8);
static_assert(offsetof(VIDEO_D_S, Bih) + offsetof(BITMAPINFOHEADER, biWidth) == 12);
static_assert(offsetof(VIDEO_D_S, Bih) + offsetof(BITMAPINFOHEADER, biHeight) == 16);
static_assert(offsetof(VIDEO_D_S, Bih) + offsetof(BITMAPINFOHEADER, biSizeImage) == 28);
static_assert(offsetof(VIDEO_D_S, Pixels) == 48);

// The encoded frame ring of one camera ("VE%03d"); its layout belongs to the ring classes.
struct VIDEO_E_S {
    uint8_t Bytes[30'236'984];
};
static_assert(sizeof(VIDEO_E_S) == 30'236'984);

// The encoded audio ring of one camera ("AE%03d").
struct AUDIO_E_S {
    uint8_t Bytes[17'072];
};
static_assert(sizeof(AUDIO_E_S) == 17'072);

// The one decoded-audio block ("AD"), written by the engine.
struct AUDIO_D_S {
    uint64_t Time;
    WAVEFORMATEX Format;        // PCM, mono, 8000 Hz, 16 bits, written at every open
    uint8_t reserved26[2];
    uint32_t Length;            // bytes of PCM in Data
    uint8_t Data[16'000];
};
static_assert(sizeof(AUDIO_D_S) == 16'032);
static_assert(offsetof(AUDIO_D_S, Format) == 8);
static_assert(offsetof(AUDIO_D_S, Length) == 28);
static_assert(offsetof(AUDIO_D_S, Data) == 32);

// One text overlay, live ("T%03d") or played ("PT%03d").
struct TEXT_S {
    uint64_t Time;
    uint8_t reserved8[8];
    char Text[1024];            // "" = none
};
static_assert(sizeof(TEXT_S) == 1040);
static_assert(offsetof(TEXT_S, Text) == 16);

// One uncompressed picture ("BMP_%03d").
struct BMP_INFO_S {
    BITMAPINFOHEADER Bih;       // size 40, planes 1, BI_RGB written at every open
    uint8_t Pixels[307'200];
};
static_assert(sizeof(BMP_INFO_S) == 307'240);
static_assert(offsetof(BMP_INFO_S, Pixels) == 40);

// The watchdog record ("SW_WDT"); nothing here reads or writes its fields.
struct SW_WDT_S {
    uint8_t Bytes[5896];
};
static_assert(sizeof(SW_WDT_S) == 5896);

} // namespace MyLib

// Accessors of the fields that a reader polls while their writer runs, in another thread or
// process. Each is one atomic access, so nobody sees half a value. A time is stored after the
// bytes it dates (sequentially consistent): a reader that loads the new time sees the picture,
// text or sound it dates. Flag bytes and the player's choices date nothing and are relaxed.
// Every party that touches these fields while others may run goes through here.
namespace dud::sarnoth {

namespace internal {
template <class T>
T loadField(const T& field, std::memory_order order = std::memory_order_seq_cst) {
    // atomic_ref needs a non-const object; a load never writes through it.
    return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
}
template <class T>
void storeField(T& field, T value, std::memory_order order = std::memory_order_seq_cst) {
    std::atomic_ref<T>(field).store(value, order);
}
} // namespace internal

// VIDEO_D_S: the shared picture's protocol (common/SharedPicture.h). The engine clears the time
// before it rewrites the header or the pixels (beginPicture) and sets it after (setPictureTime);
// readers read the picture through livePicture, never field by field.
inline dud::common::LivePicture livePicture(MyLib::VIDEO_D_S& r) {
    return dud::common::LivePicture::ofRecord(&r, sizeof r.Pixels);
}
inline uint64_t pictureTime(const MyLib::VIDEO_D_S& r) {
    return livePicture(const_cast<MyLib::VIDEO_D_S&>(r)).frameTime();
}
inline void beginPicture(MyLib::VIDEO_D_S& r) { livePicture(r).beginRewrite(); }
// The time and header of one picture, taken whole (an empty head unless Whole); NoPicture for null.
inline dud::common::PictureRead pictureHead(MyLib::VIDEO_D_S* r, dud::common::PictureHead& head) {
    head = {};
    return r ? dud::common::readHead(livePicture(*r), head) : dud::common::PictureRead::NoPicture;
}
inline void setPictureTime(MyLib::VIDEO_D_S& r, uint64_t time) { livePicture(r).publish(time); }

// TEXT_S: the text's time, written after the text (engine); a cleared text is "" at once.
inline uint64_t textTime(const MyLib::TEXT_S& r) { return internal::loadField(r.Time); }
inline void setTextTime(MyLib::TEXT_S& r, uint64_t time) { internal::storeField(r.Time, time); }
inline void clearText(MyLib::TEXT_S& r) { internal::storeField(r.Text[0], '\0', std::memory_order_relaxed); }

// AUDIO_D_S: the sound block's time, written after its PCM and length (engine).
inline uint64_t soundTime(const MyLib::AUDIO_D_S& r) { return internal::loadField(r.Time); }
inline void setSoundTime(MyLib::AUDIO_D_S& r, uint64_t time) { internal::storeField(r.Time, time); }

// PB_INFO_S: the record kind and the no-video flag of the picture on show (engine).
inline uint8_t frameType(const MyLib::PB_INFO_S& r) {
    return internal::loadField(r.FrameType, std::memory_order_relaxed);
}
inline void setFrameType(MyLib::PB_INFO_S& r, uint8_t type) {
    internal::storeField(r.FrameType, type, std::memory_order_relaxed);
}
inline bool noVideo(const MyLib::PB_INFO_S& r) {
    return internal::loadField(r.NoVideo, std::memory_order_relaxed) != 0;
}
inline void setNoVideo(MyLib::PB_INFO_S& r, bool noVideo) {
    internal::storeField(r.NoVideo, uint8_t(noVideo ? 1 : 0), std::memory_order_relaxed);
}

// SYS_INFO_S: the play speed (engine); the heard slot, the sound mode and the window token
// (player), read by the engine's threads.
inline double playSpeed(const MyLib::SYS_INFO_S& r) { return internal::loadField(r.PlaySpeed); }
inline void setPlaySpeed(MyLib::SYS_INFO_S& r, double speed) { internal::storeField(r.PlaySpeed, speed); }
inline int32_t audioSlot(const MyLib::SYS_INFO_S& r) {
    return internal::loadField(r.AudioSlot, std::memory_order_relaxed);
}
inline void setAudioSlot(MyLib::SYS_INFO_S& r, int32_t slot) {
    internal::storeField(r.AudioSlot, slot, std::memory_order_relaxed);
}
inline uint8_t audioMode(const MyLib::SYS_INFO_S& r) {
    return internal::loadField(r.AudioMode, std::memory_order_relaxed);
}
inline void setAudioMode(MyLib::SYS_INFO_S& r, uint8_t mode) {
    internal::storeField(r.AudioMode, mode, std::memory_order_relaxed);
}
inline uint32_t mainWnd(const MyLib::SYS_INFO_S& r) { return internal::loadField(r.MainWnd); }
inline void setMainWnd(MyLib::SYS_INFO_S& r, uint32_t token) { internal::storeField(r.MainWnd, token); }

// The standalone player's whole window id (ours are 64-bit): MainWnd holds its low half, the four
// bytes after it the high half; 0 when none. A reader loads the low half first; a new id's low
// half is stored after its high half, and a cleared id's low half is cleared first.
inline uint64_t windowToken(const MyLib::SYS_INFO_S& r) {
    const uint32_t low = mainWnd(r);
    uint32_t high = 0;
    std::memcpy(&high, r.reserved1084, sizeof high);
    return (uint64_t(high) << 32) | low;
}
inline void setWindowToken(MyLib::SYS_INFO_S& r, uint64_t token) {
    const uint32_t high = uint32_t(token >> 32);
    if (token == 0)
        setMainWnd(r, 0);
    std::memcpy(r.reserved1084, &high, sizeof high);
    if (token != 0)
        setMainWnd(r, uint32_t(token));
}

} // namespace dud::sarnoth
