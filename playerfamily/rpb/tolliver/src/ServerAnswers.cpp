// The server role's answers: each command is answered from the recording roots on the receive
// thread and queued for the send thread.

#include <tolliver/CRPBProc.h>

#include <drumlet/CRecordFn.h>
#include <oskavel/MyFunc.h>
#include <oskavel/MyReg.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace MyLib {

namespace fs = std::filesystem;
namespace rpb = dud::tolliver;
using dud::drumlet::getU16;
using dud::drumlet::getU32;
using dud::drumlet::getU64;
using dud::drumlet::putU16;
using dud::drumlet::putU32;
using dud::drumlet::putU64;

namespace {

// Date and period requests over more days than this are answered empty.
constexpr uint64_t kMaxSpanDays = 400;
// Kept in 64 bits because the limit built from it, 400 * 86,400,000 = 34,560,000,000 ms, does not
// fit in 32.
constexpr uint64_t kDayMs = 86'400'000;

// Turns type numbers into five '0'/'1' characters, one per type: {0, 2} gives "10100". Numbers
// from 5 up are ignored and duplicates change nothing. Callers keep the result in a local because
// the search holds only a pointer into it.
std::string typeMask(const std::vector<uint16_t>& types) {
    std::string mask = "00000";
    for (uint16_t t : types)
        if (t < 5)
            mask[t] = '1';
    return mask;
}

void appendBytes(std::vector<uint8_t>& v, const uint8_t* p, size_t n) { v.insert(v.end(), p, p + n); }

// A table of the loader converted to its wire form: count, rows, one spare row.
std::vector<uint8_t> wireTable(const uint8_t* table, size_t rowSize, size_t wireSize,
                               void (*convert)(const uint8_t* row, uint8_t* out)) {
    // A null table counts as empty and still gives a message: a zero count and one zeroed row.
    // With two rows of 10 wire bytes the size is 4 + 3 * 10 = 34. The count is widened before 1 is
    // added so that the sum cannot wrap in 32 bits.
    const uint32_t count = table ? getU32(table) : 0;
    std::vector<uint8_t> out(4 + (static_cast<size_t>(count) + 1) * wireSize, 0);
    putU32(out.data(), count);
    for (uint32_t i = 0; i < count; ++i)
        convert(table + 4 + i * rowSize, out.data() + 4 + i * wireSize);
    return out;
}

// Fills 33 + 66 + 4 = 103 bytes; bytes 33 to 302 of the loader's row are not sent. The last byte
// of the name is forced to zero, so the receiver finds a terminated string even when the name
// fills its field.
void videoRow(const uint8_t* r, uint8_t* o) {
    std::memcpy(o, r, 33);                     // start, end, codec, size, mode, stream value
    std::memcpy(o + 33, r + 303, 66);          // camera name
    o[33 + 65] = 0;
    std::memcpy(o + 99, r + 369, 4);           // width, height
}
void audioRow(const uint8_t* r, uint8_t* o) {
    std::memcpy(o, r, 33);
    std::memcpy(o + 33, r + 303, 4);           // channels, bits, rate
}
void textRow(const uint8_t* r, uint8_t* o) { std::memcpy(o, r, 33); }
// Shrinks an 18-byte index row to 10 bytes. The length at byte 14 is not sent, and m_S_GetGOP
// reads it from the loader's own row when the client asks for that index.
void indexRow(const uint8_t* r, uint8_t* o) {
    std::memcpy(o, r, 8);                      // time
    std::memcpy(o + 8, r + 12, 2);             // profile index; offsets and lengths stay here
}

} // namespace

void CRPBProc::m_S_Command(const uint8_t* content, size_t length) {
    // The null and length tests come first because content[0] is read below. A command that
    // m_F_b_OwnCommand takes is finished here and never reaches the switch.
    if (!content || length == 0 || m_F_b_OwnCommand(content, length))
        return;
    switch (content[0]) {
    case RPBDef::CMD_REC_DATES: m_S_GetRecDates(content, length); break;
    case RPBDef::CMD_REC_PERIODS: m_S_GetRecPeriodsList(content, length); break;
    case RPBDef::CMD_INDEX: case RPBDef::CMD_INDEX_SUB: m_S_GetIndex(content, length); break;
    case RPBDef::CMD_GOP_V: case RPBDef::CMD_GOP_A: case RPBDef::CMD_GOP_T: m_S_GetGOP(content, length); break;
    case RPBDef::CMD_BACKUP_INFO: m_S_GetBackupInfo(content, length); break;
    case RPBDef::CMD_FILE: m_S_GetFile(content, length); break;
    case RPBDef::CMD_PLAYER_EXE: m_S_GetPlayerExe(content, length); break;
    case RPBDef::CMD_DROP_BUFFER: m_S_Drop_Out_Buffer(); break;
    default: break;   // keep-alive, drop done, and 17 and 18, which this server leaves alone
    }
}

void CRPBProc::m_S_GetRecDates(const uint8_t* content, size_t length) {
    rpb::DatesRequest r {};
    // A request that cannot be parsed is only logged and gets no reply, here as in the other
    // handlers; a well-formed one with nothing to report still gets an empty message.
    if (!rpb::parseRecDates(content, length, r)) {
        g_S_Debug("Remote playback: record-date request of %zu bytes not understood", length);
        return;
    }
    dud::drumlet::Ymd from {r.startYear, r.startMonth, r.startDay}, to {r.endYear, r.endMonth, r.endDay};
    // Reversed dates are put in order here, whereas the period and table handlers refuse a range
    // that ends before it starts.
    if (from.number() > to.number())
        std::swap(from, to);
    std::vector<uint8_t> dates;
    uint64_t walked = 0;
    for (dud::drumlet::Ymd d = from; d.number() <= to.number(); d = dud::drumlet::nextWalkDay(d)) {
        // The limit is 400 * 31 / 30 + 1 = 414 in integer arithmetic, so the 415th step ends the
        // walk. The dates found up to then are still sent.
        if (++walked > kMaxSpanDays * 31 / 30 + 1) {
            g_S_Debug("Remote playback: record dates asked beyond %llu days, the rest left out",
                      static_cast<unsigned long long>(kMaxSpanDays));
            break;
        }
        SYSTEMTIME day {};
        day.wYear = static_cast<uint16_t>(d.year);
        day.wMonth = static_cast<uint16_t>(d.month);
        day.wDay = static_cast<uint16_t>(d.day);
        std::vector<uint32_t> hours;
        uint64_t start = 0, end = 0;
        // The length of the day comes from this call rather than from a fixed 24 hours. A day
        // without hours, or with an empty range, is skipped before end - 1 is formed.
        g_S_CalDayHours(nullptr, &day, &hours, &start, &end);
        if (hours.empty() || end <= start)
            continue;
        // end is the first instant after the day, so end - 1 keeps a recording that begins exactly
        // there from marking this day. Camera -1 and a null mask leave the search without a
        // particular camera or type.
        MyDef::st_PB_SearchInfo search {start, end - 1, nullptr, -1};
        if (!m_oLoader.m_F_b_IsFindRecordByTimeRange(&search))
            continue;
        SYSTEMTIME noon {};
        noon.wYear = day.wYear;
        noon.wMonth = day.wMonth;
        noon.wDay = day.wDay;
        // The year takes the low 12 bits and the month the top 4: July 2014 is 0x7DE | 0x7000 =
        // 0x77DE. The day goes alone into the second field and the third stays 0.
        const RPBDef::struct_TIME packed {static_cast<uint16_t>((noon.wYear & 0xFFF) | noon.wMonth << 12),
                                          static_cast<uint16_t>(noon.wDay), 0};
        appendBytes(dates, reinterpret_cast<const uint8_t*>(&packed), sizeof packed);
    }
    m_S_Queue(RPBDef::MSG_REC_DATES, dates);
}

void CRPBProc::m_S_GetRecPeriodsList(const uint8_t* content, size_t length) {
    rpb::SearchRequest r;
    if (!rpb::parseSearch(content, length, r)) {
        g_S_Debug("Remote playback: period request of %zu bytes not understood", length);
        return;
    }
    std::vector<uint8_t> answer;
    // The order test must come first, since the unsigned difference of a reversed range would wrap
    // to a huge value. A span of exactly 400 days is still answered.
    if (r.nEnd < r.nStart || r.nEnd - r.nStart > kMaxSpanDays * kDayMs) {
        g_S_Debug("Remote playback: periods asked over more than %llu days, answered empty",
                  static_cast<unsigned long long>(kMaxSpanDays));
        m_S_Queue(RPBDef::MSG_REC_PERIODS, answer);
        return;
    }
    std::string mask = typeMask(r.types);
    std::list<RPBDef::struct_REC_INFO> periods;
    for (int camera = 0; camera < 64; ++camera) {
        // 0xFFFF asks for all 64 cameras. Any other number above 63 matches no pass of the loop,
        // and the answer is then empty.
        if (r.nChannel != 0xFFFF && r.nChannel != camera)
            continue;
        MyDef::st_PB_SearchInfo search {r.nStart, r.nEnd, mask.data(), camera};
        m_oLoader.m_S_LoadOnlyVideoProfile(&search, periods);
    }
    for (const RPBDef::struct_REC_INFO& p : periods)
        appendBytes(answer, reinterpret_cast<const uint8_t*>(&p), sizeof p);
    m_S_Queue(RPBDef::MSG_REC_PERIODS, answer);
}

void CRPBProc::m_S_GetIndex(const uint8_t* content, size_t length) {
    rpb::SearchRequest r;
    if (!rpb::parseSearch(content, length, r)) {
        g_S_Debug("Remote playback: table request of %zu bytes not understood", length);
        return;
    }
    // The division drops the fraction, so a range up to 999 ms over the limit still passes. A
    // refused range gets a single video profile message with the count 0xFFFFFFFF and one zeroed
    // row; the other five tables are not sent.
    if (r.nEnd < r.nStart || (r.nEnd - r.nStart) / 1000 > RPBDef::kMaxTableSeconds) {
        std::vector<uint8_t> tooLong(4 + RPBDef::kVideoProfileSize, 0);
        putU32(tooLong.data(), 0xFFFFFFFFu);
        m_S_Queue(RPBDef::MSG_PROFILE_V, tooLong);
        return;
    }
    int channel = r.nChannel;
    // A second-stream request (channel + 1000) is served from the main stream's recordings:
    // only the main stream is recorded here, and codes 4 and 16 are answered alike.
    if (channel > 999)
        channel -= 1000;
    std::string mask = typeMask(r.types);
    MyDef::st_PB_SearchInfo search {r.nStart, r.nEnd, mask.data(), channel};
    // Fills the loader's six tables, which are then sent as profile and index for video, audio and
    // text in turn. They stay in m_oLoader, and m_S_GetGOP looks up its indices in them, so an
    // index means something only against the tables loaded there.
    m_oLoader.m_S_LoadIndex(&search);
    m_S_Queue(RPBDef::MSG_PROFILE_V, wireTable(m_oLoader.m_F_p_GetProfileTable_V(), dud::drumlet::kVideoRecordSize,
                                               RPBDef::kVideoProfileSize, videoRow));
    m_S_Queue(RPBDef::MSG_INDEX_V, wireTable(m_oLoader.m_F_p_GetIndexTable_V(), 18, RPBDef::kIndexEntrySize, indexRow));
    m_S_Queue(RPBDef::MSG_PROFILE_A, wireTable(m_oLoader.m_F_p_GetProfileTable_A(), dud::drumlet::kAudioRecordSize,
                                               RPBDef::kAudioProfileSize, audioRow));
    m_S_Queue(RPBDef::MSG_INDEX_A, wireTable(m_oLoader.m_F_p_GetIndexTable_A(), 18, RPBDef::kIndexEntrySize, indexRow));
    m_S_Queue(RPBDef::MSG_PROFILE_T, wireTable(m_oLoader.m_F_p_GetProfileTable_T(), dud::drumlet::kTextRecordSize,
                                               RPBDef::kTextProfileSize, textRow));
    m_S_Queue(RPBDef::MSG_INDEX_T, wireTable(m_oLoader.m_F_p_GetIndexTable_T(), 18, RPBDef::kIndexEntrySize, indexRow));
}

void CRPBProc::m_S_GetGOP(const uint8_t* content, size_t length) {
    std::vector<uint32_t> indices;
    if (!rpb::parseGOP(content, length, indices)) {
        g_S_Debug("Remote playback: GOP request of %zu bytes not understood", length);
        return;
    }
    const uint8_t code = content[0];
    const uint8_t type = code == RPBDef::CMD_GOP_V ? RPBDef::MSG_GOP_V : code == RPBDef::CMD_GOP_A ? RPBDef::MSG_GOP_A : RPBDef::MSG_GOP_T;
    const uint8_t* table = code == RPBDef::CMD_GOP_V   ? m_oLoader.m_F_p_GetIndexTable_V()
                           : code == RPBDef::CMD_GOP_A ? m_oLoader.m_F_p_GetIndexTable_A()
                                                       : m_oLoader.m_F_p_GetIndexTable_T();
    // Each index gets a message of its own, in the order asked, so an index out of range costs
    // only its own answer and the rest are still read.
    for (uint32_t index : indices) {
        if (m_F_b_Stopping())
            return;   // the peer is gone: the rest would be read for nobody
        // Before any table build or beyond the table: an empty answer, which the client marks.
        if (!table || index >= getU32(table)) {
            m_S_Queue(type, {});
            continue;
        }
        // Rows of 18 bytes follow the 4-byte count, and the length sits at byte 14 of a row: for
        // index 3 that is 4 + 54 + 14 = 72.
        const uint32_t gopLength = getU32(table + 4 + static_cast<size_t>(index) * 18 + 14);
        // The answer is index, length, then the data from byte 8. The buffer starts zeroed, so
        // bytes the loader does not fill go out as zeros and the size still agrees with the length
        // sent.
        std::vector<uint8_t> answer(8 + static_cast<size_t>(gopLength), 0);
        putU32(answer.data(), index);
        putU32(answer.data() + 4, gopLength);
        char* into = reinterpret_cast<char*>(answer.data() + 8);
        const int size = static_cast<int>(gopLength);
        if (code == RPBDef::CMD_GOP_V)
            m_oLoader.m_F_n_LoadVideoGOP(index, into, size);
        else if (code == RPBDef::CMD_GOP_A)
            m_oLoader.m_F_n_LoadAudioGOP(index, into, size);
        else
            m_oLoader.m_F_n_LoadTextGOP(index, into, size);
        m_S_Queue(type, answer);
    }
}

std::string CRPBProc::tempFolder() {
    // The folder is made on first use and then kept for later calls. After a failure the member
    // stays empty, so the next call tries again. An unset or empty TMPDIR means /tmp.
    if (m_strTempFolder.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/dud-rpb-XXXXXX";
        if (::mkdtemp(pattern.data()))   // 0700: nobody else can place or swap files in it
            m_strTempFolder = pattern;
        else
            g_S_Debug("Remote playback: no temporary folder: %s", std::strerror(errno));
    }
    return m_strTempFolder;
}

std::string CRPBProc::tempFile(const char* suffix) {
    const std::string folder = tempFolder();
    if (folder.empty())
        return {};
    std::string pattern = folder + "/rpbXXXXXX" + suffix;
    // mkstemps creates the file, which reserves the name; the suffix length tells it where the six
    // X characters end. Only the name is needed, so the descriptor is closed at once.
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0)
        return {};
    ::close(fd);
    std::lock_guard lock(m_muFiles);
    // Being in this set is what lets mayServe hand the file out and mark it for deletion. The set
    // is shared under m_muFiles.
    m_setTemporary.insert(pattern);
    return pattern;
}

void CRPBProc::m_S_GetBackupInfo(const uint8_t* content, size_t length) {
    rpb::BackupRequest r;
    if (!rpb::parseBackupInfo(content, length, r)) {
        g_S_Debug("Remote playback: backup request of %zu bytes not understood", length);
        return;
    }
    const std::string list = tempFile(".txt");
    std::string db = tempFile(".db");
    if (list.empty() || db.empty())
        return;
    // The database is made only when a row goes into it; its existence says so.
    std::remove(db.c_str());
    // One character per camera: cameras 0 and 3 give "1001" followed by 60 zeros. The search
    // itself carries camera -1, and the choice travels in this string.
    std::string cameras(64, '0');
    for (uint16_t c : r.cameras)
        if (c < 64)
            cameras[c] = '1';
    std::string mask = typeMask(r.types);
    MyDef::st_PB_SearchInfo search {r.nStart, r.nEnd, mask.data(), -1};
    std::vector<std::string> lines;
    const bool within = r.nEnd >= r.nStart && (r.nEnd - r.nStart) / 1000 <= RPBDef::kMaxTableSeconds;
    if (within)
        m_oLoader.m_S_GetBackupFile(&search, cameras.c_str(), db.c_str(), lines);
    else
        lines.push_back("OVER MAX_PB_BACKUP_SECONS");
    {
        // The inner block closes the stream before the list is queued, so the whole text is on
        // disk by then. The database path comes last and without a line end; the client can fetch
        // that file with a file request, because tempFile has registered its name.
        std::ofstream out(list, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << "\n";
        if (within && fs::exists(db))
            out << db;
    }
    m_S_QueueFile(list, r.destination, true);
}

bool CRPBProc::mayServe(const std::string& path, bool& temporary) {
    temporary = false;
    char resolved[PATH_MAX];
    // Comparing resolved paths makes ".." and symbolic links count by where they lead. A path that
    // does not exist cannot be resolved and is refused.
    if (!::realpath(path.c_str(), resolved))
        return false;
    const std::string real = resolved;
    {
        std::lock_guard lock(m_muFiles);
        if (m_setTemporary.count(real)) {
            temporary = true;
            return true;
        }
    }
    auto below = [&real](const std::string& folder) {
        char base[PATH_MAX];
        if (folder.empty() || !::realpath(folder.c_str(), base))
            return false;
        const std::string b = base;
        // The character after the prefix must be a slash: with the folder /rec/a, /rec/a/x passes
        // but /rec/ab/x does not. The folder "/" already ends in its slash and is let through
        // separately. The folder itself is not below itself.
        return real.size() > b.size() && real.compare(0, b.size(), b) == 0 && (real[b.size()] == '/' || b == "/");
    };
    INI package;
    g_S_GetINI("pbcopy", &package);
    if (below(package.m_strFile))
        return true;
    if (m_pPathInfo && m_pPathInfo->pFolders)
        for (const std::string& root : *m_pPathInfo->pFolders)
            if (below(root))
                return true;
    return false;
}

void CRPBProc::m_S_GetFile(const uint8_t* content, size_t length) {
    std::string remote, local;
    if (!rpb::parseFile(content, length, remote, local)) {
        g_S_Debug("Remote playback: file request of %zu bytes not understood", length);
        return;
    }
    // Clients may write paths with backslashes; they must become slashes before realpath sees
    // them.
    for (char& c : remote)
        if (c == '\\')
            c = '/';
    bool temporary = false;
    if (!mayServe(remote, temporary)) {
        g_S_Debug("Remote playback: %s is not ours to serve, sent as unreadable", remote.c_str());
        remote.clear();   // the protocol's unreadable file: no bytes
    }
    if (temporary) {
        std::lock_guard lock(m_muFiles);
        m_setTemporary.erase(remote);
    }
    // The delete flag is ours alone: only a temporary file of this connection goes after sending.
    m_S_QueueFile(remote, local, temporary);
}

void CRPBProc::m_S_GetPlayerExe(const uint8_t* content, size_t length) {
    std::string destination, language;
    if (!rpb::parsePlayerExe(content, length, destination, language)) {
        g_S_Debug("Remote playback: player package request of %zu bytes not understood", length);
        return;
    }
    const std::string folder = tempFile("");
    if (folder.empty())
        return;
    // tempFile leaves an ordinary file under this name, which has to go before the name can serve
    // as a folder for the copy.
    std::remove(folder.c_str());
    std::string listFile;
    CRecordFn::m_S_CopyPlayerExe(folder.c_str(), language.c_str(), &listFile);
    m_S_QueueFile(listFile, destination, true);
}

void CRPBProc::m_S_Drop_Out_Buffer() {
    // The queue is emptied before the confirmation goes in; the other way round, the confirmation
    // would be dropped with the rest.
    clearQueue();
    m_S_Queue(RPBDef::MSG_COMMAND, rpb::requestShort(RPBDef::CMD_DROP_DONE));
}

} // namespace MyLib
