/*
 * Runs the ffmpeg program to make sample streams, reads the resulting files and cuts them into
 * single frames for the decoder tests. The H.264 and MPEG-4 cutters first list the start codes,
 * then walk from unit to unit and close a frame once its picture has been seen; the JPEG cutter
 * needs only the picture markers. Frames are copies, so the stream may go away after the cut. No
 * state is kept between calls.
 */
#include "MediaSamples.h"

#include <testsupport/ChildProcess.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace dud::test {

namespace {

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    // An empty name tells runFfmpeg that there is no such program.
    return {};
}

// Start codes of the stream: the position of the byte after each 00 00 01.
std::vector<size_t> unitStarts(const Bytes& s) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)
            starts.push_back(i + 3);
    return starts;
}

// Where the unit that begins at `payload` really begins: its start code, with the fourth zero of a
// four-byte one.
size_t unitBegin(const Bytes& s, size_t payload) {
    // The payload position comes from unitStarts and is therefore at least 3. For 00 00 00 01 65
    // it is 4: b becomes 1, and the zero before it moves it to 0.
    size_t b = payload - 3;
    if (b > 0 && s[b - 1] == 0)
        --b;
    return b;
}

} // namespace

bool runFfmpeg(const std::vector<std::string>& args, int timeoutMs) {
    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty())
        return false;
    // With -nostdin ffmpeg leaves the test's own input alone, and -y lets it replace a file left
    // by an earlier run instead of refusing.
    std::vector<std::string> all = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    dud::test::ChildProcess child;
    if (!child.start(ffmpeg, all))
        return false;
    return child.waitExit(timeoutMs) == 0;
}

// A file that cannot be opened gives the same empty result as an empty file.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// For SPS, PPS, IDR, P the result is two frames, the IDR marked as key and the P not, with both
// sets held apart.
H264Frames splitH264(const Bytes& s) {
    H264Frames out;
    const std::vector<size_t> starts = unitStarts(s);
    Bytes frame;
    bool frameHasSlice = false;
    bool frameIsKey = false;
    // Units gathered without a slice are dropped, so data at the end of the stream that belongs to
    // no picture makes no frame. Both lists grow together, which keeps isKey in step with frames.
    auto closeFrame = [&] {
        if (frameHasSlice) {
            out.frames.push_back(frame);
            out.isKey.push_back(frameIsKey);
        }
        frame.clear();
        frameHasSlice = frameIsKey = false;
    };
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = unitBegin(s, starts[k]);
        const size_t end = k + 1 < starts.size() ? unitBegin(s, starts[k + 1]) : s.size();
        const uint8_t type = s[starts[k]] & 0x1f;
        // Types 1 to 5 carry slice data, and type 5 is the IDR slice that makes a key frame.
        const bool slice = type >= 1 && type <= 5;
        // One slice a picture: a slice, or anything but a slice after one, opens the next frame.
        if (frameHasSlice)
            closeFrame();
        const Bytes unit(s.begin() + long(begin), s.begin() + long(end));
        if (type == 7)
            out.sps = unit;
        else if (type == 8)
            out.pps = unit;
        else
            frame.insert(frame.end(), unit.begin(), unit.end());
        frameHasSlice = slice;
        frameIsKey = frameIsKey || type == 5;
    }
    // No further unit follows to close the last frame, so it is closed here.
    closeFrame();
    return out;
}

std::vector<Bytes> splitMpeg4(const Bytes& s) {
    std::vector<Bytes> frames;
    const std::vector<size_t> starts = unitStarts(s);
    // Bytes ahead of the first start code belong to no frame.
    size_t frameBegin = starts.empty() ? 0 : unitBegin(s, starts[0]);
    bool frameHasVop = false;
    for (size_t k = 0; k < starts.size(); ++k) {
        // B6 is the start code of a coded picture (VOP). Headers, VOP, VOP give two frames, the
        // first with the headers in front.
        const bool vop = s[starts[k]] == 0xB6;
        const size_t begin = unitBegin(s, starts[k]);
        if (frameHasVop) { // anything after a picture starts the next frame
            frames.emplace_back(s.begin() + long(frameBegin), s.begin() + long(begin));
            frameBegin = begin;
        }
        frameHasVop = vop;
    }
    // Headers at the end with no picture behind them are dropped.
    if (frameHasVop)
        frames.emplace_back(s.begin() + long(frameBegin), s.end());
    return frames;
}

std::vector<Bytes> splitJpeg(const Bytes& s) {
    std::vector<size_t> soi;
    // Inside JPEG scan data an FF byte is followed by a stuffed 00 or a restart marker, so FF D8
    // does not turn up there by chance.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] == 0xD8)
            soi.push_back(i);
    std::vector<Bytes> frames;
    for (size_t k = 0; k < soi.size(); ++k) {
        const size_t end = k + 1 < soi.size() ? soi[k + 1] : s.size();
        frames.emplace_back(s.begin() + long(soi[k]), s.begin() + long(end));
    }
    return frames;
}

} // namespace dud::test
