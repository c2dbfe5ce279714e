#pragma once
// Makes recording trees at test time (and the demo recorder's recordings): synthetic pictures and sound encoded with libavcodec's real
// encoders (H.264 through libx264, MPEG-4 part 2, Motion-JPEG, G.711 both laws, G.726 in both
// bit packings), written through the recording writers, driven through the shared records
// SYS_INFO_S and CAM_INFO_S exactly as a recorder drives them. Each picture is one flat colour
// (colourOf), so a decoded frame tells which one it was.
//
// One fixture per test: its environment opens the records in a scope of this process alone.

#include <drumlet/RecordFormats.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MyLib {
class CEnvObj;
struct CAM_INFO_S;
struct SYS_INFO_S;
}

namespace dud::test {

enum class VideoCodec { H264, Mpeg4, Mjpeg };
enum class AudioCodec { G711ALaw, G711ULaw, G726Rtp, G726BigEndian };

// The flat colour of picture `index` (Y, U, V), from a table of eight well-apart colours.
struct Yuv {
    uint8_t y, u, v;
};
Yuv colourOf(int index);

// Encoded frames of one synthetic stream: one frame per entry, key frames marked.
struct EncodedFrame {
    std::vector<uint8_t> bytes;
    bool key = false;
};
// `count` pictures of 320x240 (or the size given), a key frame every `gop` pictures; picture i
// has colourOf(i / colourEvery).
std::vector<EncodedFrame> encodeVideo(VideoCodec codec, int count, int gop, int colourEvery, int width = 320,
                                      int height = 240);
// The three planes of one 4:2:0 picture to paint.
struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int yStride, uStride, vStride;
};
// `count` pictures painted by `paint(index, planes)`, a key frame every `gop` pictures; H.264 at a
// constant quality when `bitRate` is 0.
std::vector<EncodedFrame> encodeVideo(VideoCodec codec, int count, int gop, int width, int height,
                                      const std::function<void(int, const Planes&)>& paint, int bitRate = 400'000);
// `count` blocks of `blockMs` of a 400 Hz tone.
std::vector<EncodedFrame> encodeAudio(AudioCodec codec, int count, int blockMs);
uint32_t fourCCOf(VideoCodec codec);
uint32_t fourCCOf(AudioCodec codec);

struct VideoPlan {
    int channel = 0;
    VideoCodec codec = VideoCodec::H264;
    uint64_t startMs = 0;
    int seconds = 4;
    int fps = 5;
    int gopFrames = 5;          // 1-second groups at 5 fps
    int colourEverySeconds = 1;
    std::string camName = "Cam";
    uint16_t streamId = 0;
    int width = 320;
    int height = 240;
};

struct AudioPlan {
    int channel = 0;
    AudioCodec codec = AudioCodec::G711ULaw;
    uint64_t startMs = 0;
    int seconds = 4;
    int blockMs = 200;
    int fileSeconds = 60;       // the caller of the audio writer opens a file this often
};

class RecFixture {
public:
    // Records under `roots[0]` (more roots are for the test to switch to); recording enabled,
    // 10-minute files, 64 MB, 20-second pre-alarm files; every camera continuous (mode 1).
    explicit RecFixture(std::vector<std::string> roots);
    ~RecFixture();
    RecFixture(const RecFixture&) = delete;
    RecFixture& operator=(const RecFixture&) = delete;

    MyLib::CEnvObj& env() { return *m_env; }
    MyLib::SYS_INFO_S& system();
    MyLib::CAM_INFO_S& camera(int channel);
    std::vector<std::string>& roots() { return m_roots; }
    void setRoot(const std::string& root);

    // Writes the plan's stream through one video writer, closed at the end; the frames' times
    // are start + i * 1000 / fps. `eachFrame` (may be empty) runs before every frame with its
    // index, so a test can change the records mid-stream.
    void writeVideo(const VideoPlan& plan, const std::function<void(int)>& eachFrame = {});
    // Writes the plan's `seconds * fps` frames from `frames`, begun again from the first (a key
    // frame) whenever they run out: a recorder recording a loop.
    void writeFrames(const VideoPlan& plan, const std::vector<EncodedFrame>& frames,
                     const std::function<void(int)>& eachFrame = {});
    // Audio through the audio and text writer, one file per `fileSeconds`, of the camera's
    // record mode as its video is.
    void writeAudio(const AudioPlan& plan);
    // Text lines, one a second, through the audio and text writer.
    void writeText(int channel, uint64_t startMs, int seconds);
    // The header a recorder gives the writers for this plan.
    static MyLib::FILE_HEADER videoHeader(const VideoPlan& plan);

    // Moves every day folder "<yyyymmdd>UTC" of `root` to the older name without "UTC".
    static void toOldDayFolders(const std::string& root);
    // Rewrites a plain index as the versioned form (version 1), lengths from the data file.
    static bool toVersionedIndex(const std::string& dataPath);
    // A "file.db" listing every closed video file of the roots (names below `root`).
    static void writeFileDb(const std::string& dbPath, const std::string& root);

private:
    std::unique_ptr<MyLib::CEnvObj> m_env;
    std::vector<std::string> m_roots;
};

// Every file below `folder` with the extension (".img", ".img1", ...), sorted.
std::vector<std::string> filesWithExtension(const std::string& folder, const std::string& extension);
// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> readFileBytes(const std::string& path);

} // namespace dud::test
