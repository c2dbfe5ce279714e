/*
 * Sets up the shared records for a test and writes streams through the recording writers, which
 * work on the same environment object. The constructor must bring up that environment before any
 * record can be reached, and the root and camera settings in force during a write are those last
 * put in the records. Video goes from plan to encoder to writeFrames; sound and text open their
 * files explicitly. The static helpers work afterwards on finished files, reading the data files
 * back to rename folders or to build another index or a database.
 */
#include <recfixture/RecFixture.h>

#include <drumlet/CRecord.h>
#include <lumbrith/Lumbrith.h>
#include <oskavel/MyFunc.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CRecFunc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace dud::test {

// The extension is compared whole, so ".img" doesn't match ".img1". A missing folder gives an
// empty list, and an error during the walk ends it with what was found so far. Sorting is needed
// because directory order is unspecified.
std::vector<std::string> filesWithExtension(const std::string& folder, const std::string& extension) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return out;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == extension)
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An unreadable file and an empty one look the same to the caller, so callers check the size
// before they read fields.
std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Init has to succeed before system() or camera() is used, as both reach through the environment.
// With no roots given the record root is left empty.
RecFixture::RecFixture(std::vector<std::string> roots) : m_env(std::make_unique<MyLib::CEnvObj>()), m_roots(std::move(roots)) {
    if (!m_env->m_F_n_Init(true))
        throw std::runtime_error("recording fixture: no system record");
    MyLib::SYS_INFO_S& sys = system();
    sys.RecordEnable = 1;
    sys.MaxFileSize = 64 << 20;
    sys.FileSpanMs = 600'000;
    sys.PreAlarmFileSpanMs = 20'000;
    setRoot(m_roots.empty() ? std::string() : m_roots.front());
    // Channels 0 to 64 inclusive, 65 records; camera() throws if one can't be had, which fails the
    // whole construction.
    for (int ch = 0; ch <= 64; ++ch) {
        MyLib::CAM_INFO_S& cam = camera(ch);
        cam.CamNo = ch;
        cam.CamEnabled = 1;
        cam.RecordMode = 1;
        cam.EventActive = 0;
        cam.PreAlarmMs = 5'000;
    }
}

// Defined here because the header only declares CEnvObj, and unique_ptr needs the full type to
// delete it.
RecFixture::~RecFixture() = default;

MyLib::SYS_INFO_S& RecFixture::system() { return *m_env->m_F_p_GetShmSystem(); }

// Gives the shared record itself, not a copy, so a change made through the reference is what a
// writer on this environment finds.
MyLib::CAM_INFO_S& RecFixture::camera(int channel) {
    MyLib::CAM_INFO_S* cam = m_env->m_F_p_GetShmCamInfo(channel, true);
    if (!cam)
        throw std::runtime_error("recording fixture: no camera record for channel " + std::to_string(channel));
    return *cam;
}

// Clearing the whole field first leaves no tail of a longer earlier root. A root that doesn't fit
// is cut, still ending in a zero.
void RecFixture::setRoot(const std::string& root) {
    MyLib::SYS_INFO_S& sys = system();
    std::memset(sys.RecordRoot, 0, sizeof sys.RecordRoot);
    std::snprintf(sys.RecordRoot, sizeof sys.RecordRoot, "%s", root.c_str());
}

// Fields not set here, the times and the record mode among them, stay zero.
MyLib::FILE_HEADER RecFixture::videoHeader(const VideoPlan& plan) {
    MyLib::FILE_HEADER h {};
    std::snprintf(h.szCamName, sizeof h.szCamName, "%s", plan.camName.c_str());
    h.nChannel = static_cast<uint8_t>(plan.channel);
    h.nStreamId = plan.streamId;
    h.nWidth = static_cast<uint16_t>(plan.width);
    h.nHeight = static_cast<uint16_t>(plan.height);
    h.nEncoding = 24;
    h.nFourCC = fourCCOf(plan.codec);
    return h;
}

// The colour period is turned from seconds into frames: the defaults give 20 pictures, a new
// colour every 5, each starting on a key frame.
void RecFixture::writeVideo(const VideoPlan& plan, const std::function<void(int)>& eachFrame) {
    const int count = plan.seconds * plan.fps;
    const auto frames = encodeVideo(plan.codec, count, plan.gopFrames, plan.colourEverySeconds * plan.fps,
                                    plan.width, plan.height);
    writeFrames(plan, frames, eachFrame);
}

// fps must not be zero. No file is opened explicitly: the header goes along with every write. An
// empty frame list writes nothing.
void RecFixture::writeFrames(const VideoPlan& plan, const std::vector<EncodedFrame>& frames,
                             const std::function<void(int)>& eachFrame) {
    if (frames.empty())
        return;
    const MyLib::FILE_HEADER header = videoHeader(plan);
    MyLib::CRecord writer(m_env.get());
    const int count = plan.seconds * plan.fps;
    for (int i = 0; i < count; ++i) {
        // Runs before the write, so a record changed at index i is already in place for frame i.
        if (eachFrame)
            eachFrame(i);
        const EncodedFrame& frame = frames[static_cast<size_t>(i) % frames.size()];
        // Multiplying before dividing keeps rounding from adding up: at 30 fps frames 1, 2 and 3
        // fall at 33, 66 and 100 ms.
        const uint64_t t = plan.startMs + static_cast<uint64_t>(i) * 1000 / plan.fps;
        writer.m_S_Write(MyLib::RECORD_VIDEO, &header, t, frame.bytes.data(), static_cast<unsigned>(frame.bytes.size()),
                         frame.key, 0, 0);
    }
}

// blockMs must not be zero. The camera's record mode is read once, before the first file, so set
// it before the call. The defaults make 20 blocks of 200 ms.
void RecFixture::writeAudio(const AudioPlan& plan) {
    const int count = plan.seconds * 1000 / plan.blockMs;
    const auto blocks = encodeAudio(plan.codec, count, plan.blockMs);
    MyLib::FILE_HEADER h {};
    std::snprintf(h.szCamName, sizeof h.szCamName, "Audio %d", plan.channel);
    h.nChannel = static_cast<uint8_t>(plan.channel);
    const bool g726 = plan.codec == AudioCodec::G726Rtp || plan.codec == AudioCodec::G726BigEndian;
    h.nWidth = g726 ? 32 : 64;   // kbit/s; over the 8 kHz below the catalogue keeps bits a sample
    h.nHeight = 8;
    h.nEncoding = 1;
    h.nFourCC = fourCCOf(plan.codec);
    // The codec's enum value, 0 to 3, tells apart the two laws and the two packings that share a
    // fourCC.
    h.nStreamId = static_cast<uint16_t>(plan.codec);
    // The sound of a recording is of its video's record type (the video writer takes the camera's):
    // a search by type finds both.
    h.nRecordMode = camera(plan.channel).RecordMode;
    MyLib::CRecordAT writer(m_env.get());
    // 60 seconds of 200 ms blocks is 300 a file. At least 1, since the loop takes the index modulo
    // this.
    const int perFile = std::max(1, plan.fileSeconds * 1000 / plan.blockMs);
    for (int i = 0; i < static_cast<int>(blocks.size()); ++i) {
        const uint64_t t = plan.startMs + static_cast<uint64_t>(i) * plan.blockMs;
        // Block 0 opens the first file, so each write has one to go to. Later files are begun by
        // another open; the explicit close comes only after the last block.
        if (i % perFile == 0)
            writer.m_S_OpenFile(MyLib::RECORD_AUDIO, &h, t, false, 0);
        writer.m_S_Write(t, blocks[i].bytes.data(), static_cast<unsigned>(blocks[i].bytes.size()), true, 1, 0);
    }
    writer.m_S_CloseFile();
}

// All lines go into one file, however many seconds are asked for.
void RecFixture::writeText(int channel, uint64_t startMs, int seconds) {
    MyLib::FILE_HEADER h {};
    std::snprintf(h.szCamName, sizeof h.szCamName, "Text %d", channel);
    h.nChannel = static_cast<uint8_t>(channel);
    h.nFourCC = 7;   // the text stream's value, copied to the catalogue
    MyLib::CRecordAT writer(m_env.get());
    writer.m_S_OpenFile(MyLib::RECORD_TEXT, &h, startMs, false, 0);
    for (int i = 0; i < seconds; ++i) {
        const std::string line = "POS line " + std::to_string(i);
        writer.m_S_Write(startMs + static_cast<uint64_t>(i) * 1000,
                         reinterpret_cast<const unsigned char*>(line.c_str()), static_cast<unsigned>(line.size() + 1),
                         true, 1, 0);
    }
    writer.m_S_CloseFile();
}

// A day folder's name is 8 characters of date plus "UTC", 11 in all; other names are left alone.
// Only the top level of root is looked at, and a rename that fails is passed over.
void RecFixture::toOldDayFolders(const std::string& root) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 11 && name.compare(8, 3, "UTC") == 0)
            fs::rename(entry.path(), entry.path().parent_path() / name.substr(0, 8), ec);
    }
}

// Walks the records of the data file and writes a 16-byte header and one 16-byte entry for each
// key frame. A file shorter than its own header returns false before any index is touched.
bool RecFixture::toVersionedIndex(const std::string& dataPath) {
    const std::vector<uint8_t> data = readFileBytes(dataPath);
    if (data.size() < drumlet::kHeaderSize)
        return false;
    std::vector<std::pair<uint32_t, uint64_t>> keys;
    // Each record is 20 bytes followed by its payload, whose length stands in the first four: 100
    // bytes of payload put the next record 120 further on. A cut-off tail ends the walk.
    for (size_t p = drumlet::kHeaderSize; p + 20 <= data.size();) {
        if (data[p + 16] & drumlet::kKeyFrameBit)
            keys.emplace_back(static_cast<uint32_t>(p), drumlet::getU64(&data[p + 8]));
        p += 20 + drumlet::getU32(&data[p]);
    }
    std::vector<uint8_t> out(16, 0);
    MyLib::st_FILE_INFO info {};
    info.nVersion = 1;
    // Copies the nine letters without a terminating zero.
    std::memcpy(info.szName, "RecordDat", 9);
    info.cHash = '#';
    info.cDollar = '$';
    // The sum covers the first 14 bytes of the struct, so the fields above must be filled in
    // before it is taken.
    info.nChecksum = static_cast<uint16_t>(MyLib::g_F_n_CalChecksum(reinterpret_cast<const char*>(&info), 14));
    std::memcpy(out.data(), &info, 16);
    for (size_t i = 0; i < keys.size(); ++i) {
        uint8_t e[16];
        drumlet::putU64(e, keys[i].second);
        drumlet::putU32(e + 8, keys[i].first);
        // An entry's length reaches to the next key frame, taking in the frames between, and the
        // last one's to the end of the file. Keys at 1000 and 5000 in a file of 9000 bytes both
        // get 4000.
        const uint64_t next = i + 1 < keys.size() ? keys[i + 1].first : data.size();
        drumlet::putU32(e + 12, static_cast<uint32_t>(next - keys[i].first));
        out.insert(out.end(), e, e + 16);
    }
    // Replaces the ".dat" index that stands beside the data file under the same name.
    std::ofstream f(drumlet::replaceExtension(dataPath, "dat"), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// root must be given without a trailing slash: one character after it is dropped as the separator,
// and a slash already in root would cost the name its first letter.
void RecFixture::writeFileDb(const std::string& dbPath, const std::string& root) {
    MyLib::CRecordDB db;
    db.m_S_Open(dbPath.c_str(), true);
    for (const std::string& path : filesWithExtension(root, ".img")) {
        const std::string name = drumlet::fileNameOf(path);
        // Other streams share the ".img" extension, so the name's first letter picks the files to
        // list.
        if (name.empty() || name[0] != 'V')
            continue;
        const std::vector<uint8_t> bytes = readFileBytes(path);
        if (bytes.size() < sizeof(MyLib::FILE_HEADER))
            continue;
        MyLib::FILE_HEADER h;
        // Copied into a struct rather than cast in place, as the byte buffer promises no alignment
        // for it. The channel, times and record mode listed come from this header, not from the
        // file's name.
        std::memcpy(&h, bytes.data(), sizeof h);
        SYSTEMTIME start, end;
        MyLib::g_S_ChangeTimeType(h.nStartTm, start, nullptr);
        MyLib::g_S_ChangeTimeType(h.nEndTm, end, nullptr);
        db.m_S_AddRecord(path.substr(root.size() + 1).c_str(), h.nChannel, start, end, h.nRecordMode);
    }
}

} // namespace dud::test
