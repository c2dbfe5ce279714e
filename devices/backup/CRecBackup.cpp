#include "CRecBackup.h"

#include <common/CSFunc.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <drumlet/RecordFormats.h>
#include <platform/AtomicFile.h>
#include <platform/BinaryFile.h>
#include <platform/Debug.h>
#include <platform/LeadingNumber.h>
#include <platform/Tick.h>
#include <tolliver/RpbPackets.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <iterator>
#include <unistd.h>
#include <consoleshared/ChannelLimits.h>


namespace dud::devices::internal {

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

std::vector<std::string> splitPath(const std::string& path, const char* separators) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t next = path.find_first_of(separators, at);
        const std::string part = path.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (!part.empty())
            out.push_back(part);
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    return out;
}

std::string flattenRoot(const std::string& root) {
    std::string r = root;
    static const std::string prefix = "/mnt/partRec/";
    if (r.compare(0, prefix.size(), prefix) == 0)
        r.erase(0, prefix.size());
    std::string out;
    for (char c : r)
        if (c == '/' || c == '\\')
            out += '_';
        else if (c != ':')
            out += c;
    return out;
}

bool RawFile::open(const std::string& path) { return m_file.open(path, dud::platform::BinaryFile::Mode::ReadWriteKept); }

void RawFile::close() { m_file.close(); }

uint64_t RawFile::size() {
    const int64_t end = m_file.seek(0, 2);
    return end > 0 ? static_cast<uint64_t>(end) : 0;
}

// One call each: a backup reads and writes a record and writes a GOP per request.
bool RawFile::read(uint64_t at, void* into, size_t n) { return m_file.readAt(at, into, n) == static_cast<int64_t>(n); }

bool RawFile::write(uint64_t at, const void* from, size_t n) { return m_file.writeAt(at, from, n); }

bool RawFile::empty() { return m_file.resize(0); }

bool RawFile::resize(uint64_t size) { return m_file.resize(size); }

namespace {

// A data file's head: our block, then the recorder's header; its groups follow.
constexpr uint64_t kDataHeadBytes = sizeof(CRecFunc::st_FileInfo) + dud::drumlet::kHeaderSize;

// Each backup reads its own list, so two backups into one folder never read each other's.
std::string listBase() {
    static std::atomic<uint64_t> lists {0};
    return "BackupInfo-" + std::to_string(::getpid()) + "-" + std::to_string(++lists);
}

// The "BackupInfo-<pid>-<n>" a file of a backup's list begins with (the list, its lock, the
// client's part of it), "" for any other name.
std::string listBaseOf(const std::string& name) {
    static const std::string head = "BackupInfo-";
    if (name.compare(0, head.size(), head) != 0)
        return {};
    size_t at = head.size();
    for (int number = 0; number < 2; ++number) {
        const size_t digits = name.find_first_not_of("0123456789", at);
        if (digits == std::string::npos || digits == at || name[digits] != (number == 0 ? '-' : '.'))
            return {};
        at = digits + 1;
    }
    return name.substr(0, at - 1);
}

// The files of lists whose backups no longer run: a backup holds its list's lock from before
// the list is asked for until it is read and gone, so a lock nobody holds marks a list that
// a backup killed meanwhile left behind (a process id can be reused, the folder shared).
void removeDeadLists(const std::string& folder, const std::string& own) {
    std::map<std::string, std::vector<std::string>> lists;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (const std::string base = listBaseOf(name); !base.empty() && base != own)
            lists[base].push_back(name);
    }
    for (const auto& [base, names] : lists) {
        dud::platform::BinaryFile lock;
        const std::string lockPath = folder + "/" + base + ".lock";
        if (!lock.open(lockPath, dud::platform::BinaryFile::Mode::ReadWriteKept))
            continue;
        for (const std::string& name : names)
            if (name != base + ".lock")
                std::remove((folder + "/" + name).c_str());
        // Still held while it goes: nobody takes the lock of a list being removed.
        std::remove(lockPath.c_str());
    }
}

// A catalogue path of an embedded recorder: below "/mnt/partRec/", a disk, day, channel and
// catalogue at least, no NUL.
bool isEmbeddedCatalogue(const std::string& line) {
    static const std::string prefix = "/mnt/partRec/";
    return line.compare(0, prefix.size(), prefix) == 0 && splitPath(line, "/").size() >= 6 &&
           line.find('\0') == std::string::npos;
}

using Cause = dud::devices::BackupOutcome::Cause;

// A failure of the backup's own disk, said as the failed call met it (after `what`, when given).
dud::devices::BackupOutcome diskFailure(dud::platform::DiskFault fault, const std::string& what = {}) {
    const std::string met = dud::platform::describe(fault);
    return {Cause::Disk, fault, what.empty() ? met : what + ": " + met};
}

// A failure of a local file a write to failed: what the failed call met.
dud::devices::BackupOutcome unwritten(const char* what, const RawFile& file) { return diskFailure(file.fault(), what); }

dud::devices::BackupOutcome cancelled() { return {Cause::Cancelled, dud::platform::DiskFault::None, "cancelled"}; }

// A line of the recorder's as a failure line can show it.
std::string printable(const std::string& line) {
    std::string out = line.substr(0, 300);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

std::string folderPart(const std::string& path, char separator);
std::string namePart(const std::string& path);

// The same path, longer by the places a start code that reads as a cut needs to move clear: in
// a file reply the name goes in front of the bytes, so each byte lies that much further on in the
// packets.
std::string movedName(const std::string& path) {
    static_assert(dud::tolliver::kCutReach % 2 == 0 && dud::tolliver::movesClear(dud::tolliver::kCutReach));
    std::string moved = folderPart(path, '/');
    for (uint32_t i = 0; i < dud::tolliver::kCutReach / 2; ++i)
        moved += "/.";
    return moved + "/" + namePart(path);
}

std::string folderPart(const std::string& path, char separator) {
    const size_t at = path.rfind(separator);
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string namePart(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// A version of the backup list, kept in 16 bits: a larger one stays too new instead of wrapping.
int16_t listVersion(std::string_view text) {
    return static_cast<int16_t>(std::clamp<int32_t>(dud::platform::leadingInt(text), INT16_MIN, INT16_MAX));
}

void removeWithFolders(const std::string& path) {
    std::remove(path.c_str());
    CSFunc::s_F_n_RemoveDirectorys(folderPart(path, '/'));
}

} // namespace
} // namespace dud::devices::internal

using namespace dud::devices::internal;

CRecBackup::CRecBackup() = default;

CRecBackup::~CRecBackup() {
    m_S_ReleaseClient();
    m_S_LetListGo();
}

void CRecBackup::m_S_ReleaseClient() {
    // The link first: no cancel reaches a client being destroyed.
    m_pCancelLink.reset();
    if (m_pClient)
        m_pClient->m_S_Uninit();
    m_pClient.reset();
}

void CRecBackup::m_S_SetProgress(const std::string& text) {
    if (m_pProgress)
        m_pProgress->set(text);
}

void CRecBackup::m_S_SetChannelMap(const std::vector<std::string>* entries) {
    m_vMapFrom.clear();
    m_vMapTo.clear();
    if (!entries)
        return;
    for (const std::string& entry : *entries) {
        const size_t under = entry.find('_');
        if (under == std::string::npos || under == 0)
            continue;
        const std::string a = entry.substr(0, under), b = entry.substr(under + 1);
        // Both sides become path elements: only plain names.
        if (a == b || !isPlainName(a) || !isPlainName(b))
            continue;
        m_vMapFrom.push_back("/" + a + "/");
        m_vMapTo.push_back("/" + b + "/");
    }
}

int CRecBackup::m_F_n_FindChannelMap(const std::string& path) const {
    for (size_t i = 0; i < m_vMapFrom.size(); ++i) {
        const size_t at = path.find(m_vMapFrom[i]);
        if (at != std::string::npos && at > 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::string CRecBackup::m_F_s_ApplyChannelMap(const std::string& path) const {
    const int pair = m_F_n_FindChannelMap(path);
    if (pair < 0)
        return path;
    const std::string& from = m_vMapFrom[static_cast<size_t>(pair)];
    const std::string& to = m_vMapTo[static_cast<size_t>(pair)];
    std::string out = path;
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
        out.replace(at, from.size(), to);
    return out;
}

bool CRecBackup::m_F_b_GetBackupInfo(const stDef_RecordBackupInfo& info) {
    m_sTarget = info.sTargetFolder;
    m_nStart = info.nStartTm;
    m_nEnd = info.nEndTm;
    m_sRecordType = info.pRecordType ? info.pRecordType : "";
    m_sChannel = info.pChannel ? std::string(info.pChannel, strnlen(info.pChannel, 64)) : "";
    m_pProgress = info.pProgress;
    m_pCancel = info.pCancel;
    m_listRollback.clear();
    m_vCatalogues.clear();
    m_S_SetChannelMap(info.pChannelMap);

    m_sBackupFolder = m_sTarget + "/" + info.sBackupName;
    // A folder, dots in its name or not; what stops it is said as the call that failed met it.
    static const std::string unmade = "cannot be made or written";
    dud::platform::DiskFault made = dud::platform::DiskFault::None;
    if (!CSFunc::s_F_n_CreateDirectorys(m_sBackupFolder + "/", &made))
        return m_F_b_Failed(m_sBackupFolder, diskFailure(made, unmade));

    m_sAddress = info.sAddress;
    m_nPort = info.nPort;
    if (!m_F_b_HoldList())
        return m_F_b_Failed(m_sBackupFolder, diskFailure(m_oListLock.fault(), unmade));
    removeDeadLists(m_sBackupFolder, namePart(m_sInfoFile.substr(0, m_sInfoFile.size() - std::strlen(".txt"))));
    // A connect that failed asks for nothing.
    if (m_F_e_Connect() != dud::platform::HttpSocket::Connect::Connected) {
        m_S_LetListGo();
        return m_F_b_Failed(m_sInfoFile, m_pClient->m_F_e_Ended());
    }
    // A cancel cuts the pause short as it ends every wait.
    m_pClient->m_F_b_Pause(500);
    m_listRollback.push_front(m_sInfoFile);
    CLoadDataByFile::st_PB_SearchInfo search {m_nStart, m_nEnd, m_sRecordType.data(), -1};
    const CRPBProc::DirectReply reply = m_F_e_AskFile(m_sInfoFile, [&](const std::string& local) {
        m_pClient->m_S_RequestBackupInfo(local.c_str(), &search, m_sChannel.c_str());
    });
    if (reply != CRPBProc::DirectReply::FileArrived) {
        // A folder of ours that cannot take the list is no fault of the recorder's.
        if (reply == CRPBProc::DirectReply::Unwritable)
            return m_F_b_Failed(m_sBackupFolder, diskFailure(m_pClient->m_F_e_WriteFault(), unmade));
        return m_F_b_Failed(m_sInfoFile, reply);
    }
    const bool read = m_F_b_ReadBackupInfo();
    m_S_LetListGo();
    return read;
}

bool CRecBackup::m_F_b_HoldList() {
    m_S_LetListGo();
    // A lock another holder took between its file's making and its locking is not ours: a new name.
    for (int tries = 0; tries < 8; ++tries) {
        const std::string base = m_sBackupFolder + "/" + listBase();
        if (m_oListLock.open(base + ".lock", dud::platform::BinaryFile::Mode::ReadWriteKept)) {
            m_sListLock = base + ".lock";
            m_sInfoFile = base + ".txt";
            return true;
        }
    }
    return false;
}

void CRecBackup::m_S_LetListGo() {
    if (m_sListLock.empty())
        return;
    std::remove(m_sListLock.c_str());
    m_oListLock.close();
    m_sListLock.clear();
}

bool CRecBackup::m_F_b_BackupFiles() {
    const std::string marker = m_sTarget + "/" + std::to_string(dud::platform::tickCountMs()) + ".tmp";
    std::ofstream(marker, std::ios::binary).close();

    std::string zoneHex(344, '0');
    if (const nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(false))
        zoneHex = CSFunc::s_F_s_ByteToHexStr(sys->byTimeZonePlayer, sizeof sys->byTimeZonePlayer);
    const std::string ini = "[TimeZone]\nInfo=" + zoneHex + "\n";
    dud::platform::writeFileAtomically(m_sBackupFolder + "/backup.ini", ini.data(), ini.size());

    if (m_F_b_BackupCatalogues()) {
        m_vCatalogues.clear();
        std::remove(marker.c_str());
        return true;
    }
    while (!m_listRollback.empty()) {
        removeWithFolders(m_listRollback.front());
        m_listRollback.pop_front();
    }
    std::remove(marker.c_str());
    return false;
}

bool CRecBackup::m_F_b_DownloadFile(const std::string& remote, const std::string& local) {
    // A file's folders: a data file named without an extension must not become a folder.
    CSFunc::s_F_n_CreateParentFolders(local);
    m_S_SetProgress(namePart(local));
    m_listRollback.push_front(local);
    const CRPBProc::DirectReply reply =
        m_F_e_AskFile(local, [&](const std::string& name) { m_pClient->m_S_RequestFile(remote.c_str(), name.c_str()); });
    // Only a file this reply wrote: one already at the path (an empty claim) is none.
    if (reply == CRPBProc::DirectReply::FileArrived) {
        m_listRollback.pop_front();
        if (m_F_b_RollbackCompleted())
            m_listRollback.push_back(local);
        return true;
    }
    m_F_b_Failed(local, reply);
    m_S_ReleaseClient();
    if (m_F_b_RollbackCompleted())
        std::remove(local.c_str());
    return false;
}

dud::platform::HttpSocket::Connect CRecBackup::m_F_e_Connect() {
    m_S_ReleaseClient();
    m_pClient = std::make_unique<CRPBProc>();
    if (m_pCancel)
        m_pCancelLink = std::make_unique<dud::platform::CancelToken::Subscription>(
            *m_pCancel, [client = m_pClient.get()] { client->m_S_Cancel(); });
    // The playback port is used as given and the playback protocol spoken on it; notices go nowhere.
    m_pClient->m_F_n_ConnectTo(nullptr, -1, m_sAddress.c_str(), m_nPort, 30000, 6);
    return m_pClient->m_F_e_ConnectOutcome();
}

CRPBProc::DirectReply CRecBackup::m_F_e_Ask(const std::string& file, const Asking& asking, char** data, int* length,
                                             bool newConnection) {
    using Reply = CRPBProc::DirectReply;
    using HeadIs = CRPBProc::HeadIs;
    // The keep-alive heads the replies held, each with its shape, its place of the bytes being
    // copied and the bytes that followed it.
    struct Met {
        int shape;
        int64_t place;
        CRPBProc::KeepAliveHead head;
    };
    std::vector<Met> met;
    const int shapes = std::max(asking.shapes, 1);
    m_sHeadMark.clear();
    Reply reply = Reply::OutOfStep;
    for (int round = 0; round < kMostAsks; ++round) {
        const int shape = round % shapes;
        // A new connection: what is left of a refused reply, and whatever it leaves the old
        // one in, stays behind.
        if ((round > 0 || newConnection) && m_F_e_Connect() != dud::platform::HttpSocket::Connect::Connected)
            return m_pClient->m_F_e_Ended();
        if (!m_pClient)
            return Reply::Closed;
        if (round > 0 || newConnection)
            dud::platform::debugLine("Backup: " + file + ": reply out of step, asked once more");
        // A head is judged against those other shapes showed at the same place of the bytes.
        // The reading thread judges: it holds its own copy of what was met.
        const auto others = [place = asking.place, shape, seen = std::make_shared<const std::vector<Met>>(met)](
                                uint32_t offset, uint32_t total) {
            const int64_t at = place(shape, offset, total);
            std::vector<const Met*> out;
            for (const Met& other : *seen)
                if (at >= 0 && other.shape != shape && other.place == at)
                    out.push_back(&other);
            return out;
        };
        m_pClient->m_S_TakeHeadsAsContent(
            [others](const CRPBProc::KeepAliveHead& head) {
                HeadIs is = HeadIs::Undecided;
                for (const Met* other : others(head.offset, head.total)) {
                    const HeadIs compared = s_F_e_CompareHeads(head, other->head);
                    if (compared == HeadIs::Content)
                        return compared;
                    if (compared == HeadIs::Tear)
                        is = compared;
                }
                return is;
            },
            [others](uint32_t offset, uint32_t total) { return !others(offset, total).empty(); });
        asking.ask(shape);
        reply = m_pClient->m_F_e_WaitDirect(data, length);
        const std::vector<CRPBProc::Head> heads = m_pClient->m_F_v_Heads();
        // What `asking` holds goes with this call.
        m_pClient->m_S_TakeHeadsAsContent({});
        if (reply != Reply::OutOfStep || !asking.again) {
            m_S_NoteHeadMark(reply, heads);
            return reply;
        }
        // Asked again while the reply shows a head no comparison decided at a place this shape
        // had not shown (the other shape may decide it).
        bool again = round == 0;
        for (const CRPBProc::Head& head : heads) {
            const int64_t place = asking.place(shape, head.seen.offset, head.seen.total);
            if (place < 0)
                continue;
            const bool known = std::any_of(met.begin(), met.end(),
                                           [&](const Met& m) { return m.shape == shape && m.place == place; });
            again = again || (head.is == HeadIs::Undecided && !known);
            if (!known)
                met.push_back({shape, place, head.seen});
        }
        if (!again) {
            m_S_NoteHeadMark(reply, heads);
            return reply;
        }
    }
    return reply;
}

void CRecBackup::m_S_NoteHeadMark(CRPBProc::DirectReply reply, const std::vector<CRPBProc::Head>& heads) {
    m_sHeadMark.clear();
    if (reply != CRPBProc::DirectReply::OutOfStep)
        return;
    for (const CRPBProc::Head& head : heads)
        if (head.is != CRPBProc::HeadIs::Content) {
            m_sHeadMark = "a keep-alive's head at byte " + std::to_string(head.seen.offset) + " of the reply's " +
                          std::to_string(head.seen.total);
            return;
        }
}

CRPBProc::HeadIs CRecBackup::s_F_e_CompareHeads(const CRPBProc::KeepAliveHead& a, const CRPBProc::KeepAliveHead& b) {
    using HeadIs = CRPBProc::HeadIs;
    // From the head on the two shapes hold the same bytes of the copy, but their packets end at
    // other places: where one shape's packet ended and the other's goes on, one shows the
    // packet after it and the other what its own packet holds, a keep-alive's rest if torn.
    // Where no packet after the head's comes before the reply ends (both heads in their
    // replies' last packets, or packets that end at the same place), every byte each shape
    // shows after the head is its own packet's, a tear's as much as content's: nothing proves.
    const size_t packetA = a.packetEnd - a.offset, packetB = b.packetEnd - b.offset;
    const size_t common = std::min(a.total - a.offset, b.total - b.offset);
    const size_t from = std::min(packetA, packetB), to = std::min(std::max(packetA, packetB), common);
    if (from >= to)
        return HeadIs::Tear;
    // The reply dropped before the packet after the head's came: another ask may show it.
    if (a.bytes.size() < to || b.bytes.size() < to)
        return HeadIs::Undecided;
    if (!std::equal(a.bytes.begin(), a.bytes.begin() + static_cast<std::ptrdiff_t>(to), b.bytes.begin()))
        return HeadIs::Tear;
    // A keep-alive's own bytes there, zeros or what whole ones on either connection carry, show
    // nothing either.
    const auto carries = [](const CRPBProc::KeepAliveHead& h, size_t i, uint8_t byte) {
        return i < h.keepAlive.size() && h.keepAlive[i] == byte;
    };
    for (size_t i = from; i < to; ++i)
        if (a.bytes[i] != 0 && !carries(a, i, a.bytes[i]) && !carries(b, i, a.bytes[i]))
            return HeadIs::Content;
    return HeadIs::Tear;
}

CRPBProc::DirectReply CRecBackup::m_F_e_AskFile(const std::string& local, const std::function<void(const std::string&)>& ask) {
    // As asked, then moved twelve places further on in the packets (movedName).
    const std::string names[2] = {local, movedName(local)};
    Asking asking;
    asking.ask = [&](int shape) { ask(names[shape]); };
    // The file's bytes follow its name (a u16 length, the name, a NUL).
    asking.place = [heads = std::array<int64_t, 2> {int64_t(local.size() + 3), int64_t(names[1].size() + 3)}](
                       int shape, uint32_t offset, uint32_t) { return int64_t {offset} - heads[size_t(shape)]; };
    return m_F_e_Ask(local, asking, nullptr, nullptr);
}

std::string CRecBackup::m_F_s_Cause(CRPBProc::DirectReply reply) const {
    if (reply == CRPBProc::DirectReply::OutOfStep && !m_sHeadMark.empty())
        return std::string(s_F_s_Cause(reply)) + ": " + m_sHeadMark;
    if (reply == CRPBProc::DirectReply::Unwritable && m_pClient)
        return std::string(s_F_s_Cause(reply)) + ": " + dud::platform::describe(m_pClient->m_F_e_WriteFault());
    if (reply == CRPBProc::DirectReply::NoConnection && m_pClient)
        return std::string(s_F_s_Cause(reply)) + ": " + dud::platform::HttpSocket::describe(m_pClient->m_F_e_ConnectOutcome());
    return s_F_s_Cause(reply);
}

const char* CRecBackup::s_F_s_Cause(CRPBProc::DirectReply reply) {
    using R = CRPBProc::DirectReply;
    switch (reply) {
    case R::Arrived: return "a reply that is no file";
    case R::FileArrived: return "a file where bytes were awaited";
    case R::NoFile: return "the reply holds no file";
    case R::FileRefused: return "the reply is a file not asked for";
    case R::Unwritable: return "cannot be written";
    case R::Cancelled: return "cancelled";
    case R::NoConnection: return "no connection";
    case R::ConnectionLost: return "connection lost";
    case R::PeerClosed: return "connection lost: the recorder closed it";
    case R::PeerReset: return "connection lost: the recorder reset it";
    case R::Broken: return "connection lost: the recorder broke the packet framing";
    case R::Closed: return "connection released by the backup";
    case R::TimedOut: return "no reply: nothing at all from the recorder for the receive time-out";
    case R::NoFirstByte: return "no reply: keep-alives only, none of the reply within its first-byte bound";
    case R::TooSlow: return "the recorder sends too slowly";
    case R::OutOfStep: return "reply out of step";
    case R::Running: return "the connection still runs";
    }
    return "no reply";
}

dud::devices::BackupOutcome CRecBackup::m_F_o_Failure(CRPBProc::DirectReply reply) const {
    using R = CRPBProc::DirectReply;
    dud::devices::BackupOutcome out {Cause::Refused, dud::platform::DiskFault::None, m_F_s_Cause(reply)};
    switch (reply) {
    case R::Arrived:
    case R::FileArrived:
    case R::NoFile:
    case R::FileRefused:
    case R::OutOfStep: break;
    case R::Unwritable:
        out.cause = Cause::Disk;
        out.disk = m_pClient ? m_pClient->m_F_e_WriteFault() : dud::platform::DiskFault::Other;
        break;
    case R::Cancelled: out.cause = Cause::Cancelled; break;
    case R::NoConnection: out.cause = Cause::Unreachable; break;
    case R::ConnectionLost:
    case R::PeerClosed:
    case R::PeerReset:
    case R::Broken:
    case R::Closed: out.cause = Cause::ConnectionLost; break;
    case R::TimedOut:
    case R::NoFirstByte: out.cause = Cause::Silent; break;
    case R::TooSlow: out.cause = Cause::TooSlow; break;
    case R::Running: out.cause = Cause::Other; break;
    }
    return out;
}

bool CRecBackup::m_F_b_Failed(const std::string& file, dud::devices::BackupOutcome why) {
    // Kept past the diagnostics' limits: the lines a backup writes on its way may spend them,
    // and this one is what its operator looks for.
    dud::platform::debugLineKept("Backup: " + file + " not backed up: " + why.words);
    if (m_oOutcome.cause == Cause::Completed)
        m_oOutcome = std::move(why);
    return false;
}

bool CRecBackup::m_F_b_Failed(const std::string& file, CRPBProc::DirectReply reply) {
    return m_F_b_Failed(file, m_F_o_Failure(reply));
}

bool CRecBackup::m_F_b_Refused(const std::string& file, const std::string& why) {
    dud::platform::debugLineKept("Backup: " + file + " refused: " + why);
    if (m_oOutcome.cause == Cause::Completed)
        m_oOutcome = {Cause::Refused, dud::platform::DiskFault::None, why};
    return false;
}

bool CRecBackup::s_F_b_Finish(std::string indexPath, std::string& finalPath) {
    finalPath = indexPath.substr(0, indexPath.size() - std::strlen(".index"));
    // The rename replaces an earlier copy in one step: a reader finds one whole copy or the other.
    return std::rename(indexPath.c_str(), finalPath.c_str()) == 0;
}

int CRecBackup::m_F_n_FetchCatalogue(const std::string& remote, const std::string& rootFolder,
                                     const std::vector<std::string>& parts, std::string& local,
                                     std::vector<std::string>& names) {
    const std::string& day = parts[parts.size() - 3];
    const std::string& channel = parts[parts.size() - 2];
    const std::string& catalogue = parts[parts.size() - 1];
    if (!isPlainName(rootFolder) || !isPlainName(day) || !isPlainName(channel) || !isPlainName(catalogue)) {
        CSFunc::s_S_Debug("Backup: catalogue %s skipped: not plain names", remote.c_str());
        return 0;
    }
    local = m_F_s_ApplyChannelMap(m_sBackupFolder + "/" + rootFolder + "/" + day + "/" + channel + "/" + catalogue +
                                  ".index");
    // Held until it is read: a second backup into the folder fetching the same catalogue would
    // otherwise write into this one's copy while it arrives.
    CSFunc::s_F_n_CreateParentFolders(local);
    RawFile claim;
    if (!claim.open(local)) {
        m_F_b_Failed(local, diskFailure(claim.fault()));
        return -1;
    }
    if (!m_F_b_DownloadFile(remote, local))
        return -1;
    if (!s_F_b_Finish(local, local)) {
        const int error = errno;
        m_F_b_Failed(local, {Cause::Disk, dud::platform::diskFaultOf(error),
                             std::string("cannot be moved into place: ") + std::strerror(error)});
        return -1;
    }
    CRecordProfile::m_S_GetFileNemeFormIndex(local.c_str(), m_nStart, m_nEnd, m_sRecordType.c_str(), names);
    return 1;
}

// ---- embedded

bool CRecBackup_Embedded::m_F_b_ReadBackupInfo() {
    {
        std::ifstream in(m_sInfoFile);
        // A list that cannot be read is no empty one.
        if (!in.is_open()) {
            std::remove(m_sInfoFile.c_str());
            return m_F_b_Failed(m_sInfoFile, {Cause::Disk, dud::platform::DiskFault::Other, "cannot be opened"});
        }
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (size_t at = line.find("ImgVer="); at != std::string::npos)
                m_nVerImg = listVersion(std::string_view(line).substr(at + 7));
            else if (size_t at2 = line.find("DatVer="); at2 != std::string::npos)
                m_nVerDat = listVersion(std::string_view(line).substr(at2 + 7));
            else if (!line.empty()) {
                // A list cut and padded shows as a line that is no catalogue path: the list is not whole.
                if (!isEmbeddedCatalogue(line)) {
                    in.close();
                    std::remove(m_sInfoFile.c_str());
                    return m_F_b_Refused(m_sInfoFile, "a line that is no catalogue path: " + printable(line));
                }
                m_vCatalogues.push_back(line);
            }
        }
    }
    std::remove(m_sInfoFile.c_str());
    // Formats newer than the player reads: the failure line says which, past any flood of others.
    char why[120] = {};
    if (m_nVerDat > kSupportedDat)
        std::snprintf(why, sizeof why, "vm_nFileVerDat(%d) > g_nFileVerRecDat(%d)", m_nVerDat, kSupportedDat);
    if (m_nVerImg > kSupportedImg) {
        const size_t at = std::strlen(why);
        std::snprintf(why + at, sizeof why - at, "%svm_nFileVerImg(%d) > g_nFileVerRecImg(%d)", at ? ", " : "", m_nVerImg,
                      kSupportedImg);
    }
    if (why[0])
        return m_F_b_Refused(m_sInfoFile, why);
    return true;
}

bool CRecBackup_Embedded::m_F_b_BackupCatalogues() {
    m_vHeld.clear();
    // A cancel fails the backup wherever it comes, the last catalogue too: what it cut short is
    // no whole backup. What was completed stays for a later run to continue.
    for (const std::string& remote : m_vCatalogues) {
        if (!m_F_b_Running())
            return m_F_b_Failed(remote, cancelled());
        const std::vector<std::string> parts = splitPath(remote, "/");
        if (!isPlainName(parts[2])) {
            CSFunc::s_S_Debug("Backup: catalogue %s skipped: not plain names", remote.c_str());
            continue;
        }
        std::string local;
        std::vector<std::string> names;
        const int fetched = m_F_n_FetchCatalogue(remote, parts[2] + "_record", parts, local, names);
        if (fetched < 0)
            return false;
        if (fetched == 0)
            continue;
        const std::string localFolder = folderPart(local, '/');
        if (names.empty()) {
            CSFunc::s_F_n_RemoveDirectorys(localFolder);
            continue;
        }
        const std::string remoteFolder = folderPart(remote, '/');
        for (const std::string& name : names) {
            if (!m_F_b_Running())
                return m_F_b_Failed(localFolder + "/" + name, cancelled());
            if (!isPlainName(name)) {
                CSFunc::s_S_Debug("Backup: data file %s of %s skipped: not a plain name", name.c_str(), remote.c_str());
                continue;
            }
            ++m_nDataFiles;
            if (!backupDataFile(remoteFolder, localFolder, name, false))
                return false;
        }
    }
    // The files another holder had, once more: whole now, or the backup is not.
    for (const HeldFile& held : m_vHeld) {
        if (!m_F_b_Running())
            return m_F_b_Failed(held.localFolder + "/" + held.name, cancelled());
        if (!backupDataFile(held.remoteFolder, held.localFolder, held.name, true))
            return false;
    }
    if (m_nDataFiles > 0 && m_nHeld == 0 && (m_nWanted > 0 || m_bIndexMissing))
        return m_F_b_Failed(m_sBackupFolder, {Cause::Other, dud::platform::DiskFault::None,
                                              "none of the recordings of " + std::to_string(m_nDataFiles) + " data files arrived"});
    return true;
}

bool CRecBackup_Embedded::backupDataFile(const std::string& remoteFolder, const std::string& localFolder,
                                         const std::string& name, bool lastTry) {
    const std::string datName = dud::drumlet::replaceExtension(name, "dat");
    const std::string remoteData = remoteFolder + "/" + name, localData = localFolder + "/" + name;
    const std::string remoteDat = remoteFolder + "/" + datName, localDat = localFolder + "/" + datName;
    // The ".dat" is held for as long as the pair is worked on: whoever holds it owns both files.
    // One held by another holder is theirs: it is left as it is, never deleted.
    RawFile dat;
    if (!dat.open(localDat)) {
        if (lastTry)
            return m_F_b_Failed(localDat, {Cause::Disk, dat.fault(), "still in use by another holder or not to be opened"});
        CSFunc::s_S_Debug("%s open error", localDat.c_str());
        m_vHeld.push_back({remoteFolder, localFolder, name});
        return true;
    }
    CRecFunc::st_FileInfo info {};
    if (!dat.read(0, &info, sizeof info) || !CRecFunc::s_F_b_ChkFileInfo(&info, "RecordDat") || info.nVersion != m_nVerDat) {
        CSFunc::s_S_Debug("%s s_F_b_ChkFileInfo error", localDat.c_str());
        // Started afresh without letting the ".dat" go, so no other holder takes it between.
        std::remove(localData.c_str());
        if (!dat.empty())
            return m_F_b_Failed(localDat, unwritten("cannot be emptied", dat));
    }
    if (!m_F_b_BackupDat(remoteDat, localDat, dat))
        return false;
    if (dat.size() <= sizeof info)
        m_bIndexMissing = true;
    RawFile data;
    if (!data.open(localData))
        return m_F_b_Failed(localData, unwritten("cannot be opened", data));
    return m_F_b_BackupImg(remoteData, localData, data, dat);
}

bool CRecBackup_Embedded::m_F_b_BackupDat(const std::string& remoteDat, const std::string& localDat, RawFile& dat) {
    uint64_t size = dat.size();
    if (size == 0) {
        const CRecFunc::st_FileInfo info = CRecFunc::s_F_o_MakeFileInfo(m_nVerDat, "RecordDat");
        if (!dat.write(0, &info, sizeof info))
            return m_F_b_Failed(localDat, unwritten("cannot be written", dat));
        size = sizeof info;
    }
    // A record cut short by an earlier stop is asked for again and written over.
    uint64_t n = (size - 16) / 16;
    if (m_nVerDat != kSupportedDat)
        return m_F_b_Refused(localDat, "index version " + std::to_string(m_nVerDat));
    const std::string datName = namePart(localDat);
    std::vector<uint8_t> records;
    uint32_t lastOffset = 0;   // of the last record before n with a group, 0 when not known
    for (;;) {
        if (!m_F_b_Running())
            return m_F_b_Failed(localDat, cancelled());
        m_S_SetProgress(datName);
        uint64_t from = n;
        int asked = kIndexBatch;
        // In another shape the records lie a record further on in the packets: from the one
        // before, or the first alone.
        Asking asking;
        asking.ask = [&](int shape) {
            from = shape == 0 || n == 0 ? n : n - 1;
            asked = shape == 0 || n > 0 ? kIndexBatch : 1;
            m_pClient->m_S_RequestBackupDat(remoteDat.c_str(), static_cast<int>(from), asked);
        };
        asking.place = [n](int shape, uint32_t offset, uint32_t) {
            return int64_t(shape == 0 || n == 0 ? n : n - 1) * 16 + offset;
        };
        char* reply = nullptr;
        int length = 0;
        const CRPBProc::DirectReply outcome = m_F_e_Ask(localDat, asking, &reply, &length);
        if (outcome != CRPBProc::DirectReply::Arrived)
            return m_F_b_Failed(localDat, outcome);
        if (length % 16 != 0)
            return m_F_b_Refused(localDat, "an index batch of " + std::to_string(length) + " bytes, not whole records");
        const uint64_t got = static_cast<uint64_t>(length) / 16;
        const uint64_t skip = n - from;
        if (got <= skip)
            return true;
        records.assign(reply + skip * 16, reply + length);
        if (skip && from >= 1)
            lastOffset = dud::drumlet::getU32(reinterpret_cast<const uint8_t*>(reply) + 8);
        // Records from the second on follow in file order (the first may point later, after a
        // pre-alarm); a zero time or an offset that does not rise is a batch cut and padded, or
        // no index at all.
        for (uint64_t i = 0; i < got - skip; ++i) {
            const uint8_t* r = &records[static_cast<size_t>(i) * 16];
            const uint64_t record = n + i;
            const uint32_t offset = dud::drumlet::getU32(r + 8);
            if (record >= 1 && dud::drumlet::getU64(r) == 0)
                return m_F_b_Refused(localDat, "index record " + std::to_string(record) + " has no time");
            if (record >= 2 && offset != 0 && lastOffset != 0 && offset <= lastOffset)
                return m_F_b_Refused(localDat, "index record " + std::to_string(record) + " lies at offset " +
                                                   std::to_string(offset) + ", not after " + std::to_string(lastOffset));
            if (offset != 0 && record >= 1)
                lastOffset = offset;
        }
        // Offsets and sizes name the recorder's data file: here every GOP is missing until fetched.
        for (size_t at = 0; at < records.size(); at += 16)
            std::memset(&records[at + 8], 0, 8);
        if (!dat.write(16 + 16 * n, records.data(), records.size()))
            return m_F_b_Failed(localDat, unwritten("cannot be written", dat));
        n += got - skip;
        if (got < static_cast<uint64_t>(asked))
            return true;
    }
}

bool CRecBackup_Embedded::makeHeadWhole(const std::string& remoteData, const std::string& localData, RawFile& data) {
    CRecFunc::st_FileInfo block {};
    // A stop between the header and the block, or inside either, leaves a head to fetch again.
    if (data.size() >= kDataHeadBytes && data.read(0, &block, sizeof block) && CRecFunc::s_F_b_ChkFileInfo(&block, "RecordImg") &&
        block.nVersion == m_nVerImg)
        return true;
    // The header has one shape: a torn one is asked again as it is.
    Asking asking;
    asking.ask = [&](int) {
        const unsigned long header = 0xFFFFFFFFu;
        m_pClient->m_S_RequestBackupImg(remoteData.c_str(), &header, 1);
    };
    asking.place = [](int, uint32_t offset, uint32_t) { return int64_t {offset}; };
    asking.shapes = 1;
    char* reply = nullptr;
    int length = 0;
    if (const CRPBProc::DirectReply outcome = m_F_e_Ask(localData, asking, &reply, &length); outcome != CRPBProc::DirectReply::Arrived)
        return m_F_b_Failed(localData, outcome);
    const uint32_t count = length < 8 ? 0 : dud::drumlet::getU32(reinterpret_cast<const uint8_t*>(reply) + 4);
    // The player reads a data file's header at a fixed size: any other is no header of ours.
    if (length < 8 || count != dud::drumlet::kHeaderSize || count > static_cast<uint32_t>(length) - 8) {
        char why[160];
        std::snprintf(why, sizeof why, "its header claims %u bytes of a reply of %d, %u expected", count, length,
                      dud::drumlet::kHeaderSize);
        return m_F_b_Refused(localData, why);
    }
    // The header first, then the block that marks the head valid: a write cut short anywhere
    // leaves no valid block in front of another header's bytes.
    const CRecFunc::st_FileInfo info = CRecFunc::s_F_o_MakeFileInfo(m_nVerImg, "RecordImg");
    if (!data.write(sizeof info, reply + 8, count) || !data.write(0, &info, sizeof info))
        return m_F_b_Failed(localData, unwritten("its head cannot be written", data));
    return true;
}

bool CRecBackup_Embedded::m_F_b_BackupImg(const std::string& remoteData, const std::string& localData, RawFile& data,
                                          RawFile& dat) {
    using dud::drumlet::getU32;
    using dud::drumlet::getU64;
    using dud::drumlet::putU32;
    const size_t batch = remoteData.find("VCH") != std::string::npos ? 1 : 100;
    const std::string name = namePart(localData);
    m_S_SetProgress(name);
    if (!makeHeadWhole(remoteData, localData, data)) {
        // One shorter than a head holds nothing to keep: it does not stay behind. (The ".dat",
        // still held, keeps the pair ours.)
        if (data.size() < kDataHeadBytes) {
            data.close();
            std::remove(localData.c_str());
        }
        return false;
    }
    if (m_nVerDat != kSupportedDat)
        return m_F_b_Refused(localData, "index version " + std::to_string(m_nVerDat));

    const uint64_t total = dat.size() < 16 ? 0 : (dat.size() - 16) / 16;
    std::vector<uint8_t> records(static_cast<size_t>(total) * 16);
    if (total && !dat.read(16, records.data(), records.size()))
        return m_F_b_Failed(localData, {Cause::Disk, dud::platform::DiskFault::Other, "its index cannot be read"});
    uint64_t end = data.size();
    // A record names its whole group or none: one cut short by a stop, or naming bytes the file
    // does not hold past its head, is fetched again.
    const auto fetched = [&](const uint8_t* r) { return getU32(r + 8) != 0 && getU32(r + 12) != 0; };
    const auto whole = [&](const uint8_t* r) { return getU32(r + 8) >= kDataHeadBytes && uint64_t {getU32(r + 8)} + getU32(r + 12) <= end; };
    uint64_t reference = 0;
    uint64_t referenceIndex = total;
    std::vector<unsigned long> queue;
    std::vector<std::pair<unsigned long, uint32_t>> held;   // records whose groups are here, and their sizes
    const uint8_t* latestReference = nullptr;   // the last held record of the reference time
    for (uint64_t i = 0; i < total; ++i) {
        uint8_t* r = &records[static_cast<size_t>(i) * 16];
        if (fetched(r) && !whole(r)) {
            std::memset(r + 8, 0, 8);
            if (!dat.write(16 + 16 * i, r, 16))
                return m_F_b_Failed(localData, unwritten("its index cannot be written", dat));
        }
        const uint64_t time = getU64(r);
        if (fetched(r))
            held.emplace_back(static_cast<unsigned long>(i), getU32(r + 12));
        if (reference == 0) {
            reference = time;
            referenceIndex = i;
            continue;
        }
        if (fetched(r) && time == reference)
            latestReference = r;
        if (time < m_nStart || time > m_nEnd)
            continue;
        ++m_nWanted;
        if (!fetched(r))
            queue.push_back(static_cast<unsigned long>(i));
        else
            ++m_nHeld;
    }
    // A stop between a group's record and its copy over the first record left the copy out.
    if (latestReference && total > 0 && std::memcmp(latestReference, records.data(), 16) != 0 &&
        !dat.write(16, latestReference, 16))
        return m_F_b_Failed(localData, unwritten("its index cannot be written", dat));

    // Writes the items of a reply; those of `moving` (a group asked only to move the others) are
    // stepped over.
    const auto take = [&](const char* reply, int length, uint64_t moving) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(reply);
        const size_t replyLength = length > 0 ? static_cast<size_t>(length) : 0;
        for (size_t at = 0; at < replyLength;) {
            if (replyLength - at < 8)
                return m_F_b_Refused(localData, "a GOP reply ends inside an item's head");
            const uint32_t index = getU32(bytes + at);
            const uint32_t count = getU32(bytes + at + 4);
            if (count > replyLength - at - 8 || index >= total) {
                char why[160];
                std::snprintf(why, sizeof why, "GOP item %u (%u bytes) does not fit its reply or the index", index, count);
                return m_F_b_Refused(localData, why);
            }
            const size_t item = at;
            at += 9 + static_cast<size_t>(count);
            if (index == moving)
                continue;
            uint8_t record[16];
            if (!dat.read(16 + 16 * static_cast<uint64_t>(index), record, sizeof record))
                return m_F_b_Failed(localData, {Cause::Disk, dud::platform::DiskFault::Other, "its index cannot be read"});
            putU32(record + 8, static_cast<uint32_t>(end));
            putU32(record + 12, count);
            // The group before its record: a stop between the two leaves bytes no record names. A
            // write that failed (a full disk) leaves none: the file is cut back to what the records
            // name, so a rerun goes on from there as if uninterrupted.
            if (!data.write(end, bytes + item + 8, count)) {
                const dud::devices::BackupOutcome why = unwritten("cannot be written", data);
                data.resize(end);
                return m_F_b_Failed(localData, why);
            }
            if (!dat.write(16 + 16 * static_cast<uint64_t>(index), record, 16))
                return m_F_b_Failed(localData, unwritten("its index cannot be written", dat));
            end += count;
            if (getU64(record) == reference && !dat.write(16, record, 16))
                return m_F_b_Failed(localData, unwritten("its index cannot be written", dat));
            if (count > 0) {
                ++m_nHeld;
                held.emplace_back(index, count);
            }
        }
        return true;
    };
    // The group to ask in front of `group` so that its bytes lie elsewhere in the packets: a held
    // one whose item moves them clear (dud::tolliver::movesClear), else the reference group, else
    // a neighbour.
    const auto frontOf = [&](unsigned long group) -> uint64_t {
        for (const auto& [index, size] : held) {
            if (index != group && dud::tolliver::movesClear(9 + uint64_t {size}))
                return index;
        }
        if (referenceIndex < total && referenceIndex != group)
            return referenceIndex;
        return group > 0 ? group - 1 : group + 1 < total ? group + 1 : total;
    };
    // A batch of groups. One the stream lost step in may have been refused for its own bytes: it
    // is asked again on a new connection, each group alone; a single group then with another in
    // front, so its bytes lie elsewhere in the packets. The group is the reply's last item in both
    // shapes: a place in its bytes is the same distance from the reply's end.
    const std::function<bool(const unsigned long*, size_t, bool)> fetch = [&](const unsigned long* groups, size_t n,
                                                                               bool newConnection) {
        uint64_t moving = total;
        Asking asking;
        if (n > 1) {
            asking.ask = [&](int) { m_pClient->m_S_RequestBackupImg(remoteData.c_str(), groups, static_cast<int>(n)); };
            asking.place = [](int, uint32_t, uint32_t) { return int64_t {-1}; };
            asking.again = false;
        } else {
            const uint64_t front = frontOf(groups[0]);
            asking.shapes = front < total ? 2 : 1;
            asking.ask = [&, front](int shape) {
                moving = shape == 1 ? front : total;
                const unsigned long pair[2] = {static_cast<unsigned long>(front), groups[0]};
                m_pClient->m_S_RequestBackupImg(remoteData.c_str(), shape == 1 ? pair : groups, shape == 1 ? 2 : 1);
            };
            asking.place = [](int, uint32_t offset, uint32_t length) { return int64_t {length} - offset; };
        }
        char* reply = nullptr;
        int length = 0;
        const CRPBProc::DirectReply outcome = m_F_e_Ask(localData, asking, &reply, &length, newConnection);
        if (outcome == CRPBProc::DirectReply::OutOfStep && n > 1) {
            for (size_t i = 0; i < n; ++i)
                if (!fetch(groups + i, 1, i == 0))
                    return false;
            return true;
        }
        if (outcome != CRPBProc::DirectReply::Arrived)
            return m_F_b_Failed(localData, outcome);
        return take(reply, length, moving);
    };

    // Between two requests only what each GOP needs: the batch is a span of the queue, the data
    // file's end is known from the last write, and the progress text changes with its percent.
    const size_t queued = queue.size();
    size_t next = 0;
    int shownPercent = -1;
    while (next < queued) {
        if (!m_F_b_Running())
            return m_F_b_Failed(localData, cancelled());
        const int percent = static_cast<int>(next * 100 / queued);
        if (m_pProgress && percent != shownPercent) {
            char text[300];
            std::snprintf(text, sizeof text, "%s-%02d%%", name.c_str(), percent);
            m_S_SetProgress(text);
            shownPercent = percent;
        }
        const size_t asked = std::min(batch, queued - next);
        if (!fetch(queue.data() + next, asked, false))
            return false;
        next += asked;
    }
    return true;
}

// ---- PC

bool CRecBackup_PC::m_F_b_ReadBackupInfo() {
    stDef_FindData found;
    if (!CSFunc::s_F_b_GetFileInfo(m_sInfoFile, &found))
        return m_F_b_Failed(m_sInfoFile, {Cause::Disk, dud::platform::DiskFault::Other, "its size cannot be read"});
    std::string text;
    {
        std::ifstream in(m_sInfoFile, std::ios::binary);
        // A list that cannot be read is no empty one.
        if (!in.is_open()) {
            std::remove(m_sInfoFile.c_str());
            return m_F_b_Failed(m_sInfoFile, {Cause::Disk, dud::platform::DiskFault::Other, "cannot be opened"});
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(m_sInfoFile.c_str());
    bool over = false, other = false;
    for (const std::string& line : splitPath(text, "\r\n")) {
        if (line == "OVER MAX_PB_BACKUP_SECONS") {
            over = true;
            continue;
        }
        other = true;
        size_t at = line.find("\\CH");
        if (at == std::string::npos)
            at = line.find("/CH");
        // A list cut (and padded) shows as a line that is no catalogue path: a root, day, channel
        // and catalogue at least, no NUL. The list is not whole.
        if (at == std::string::npos || line.find('\0') != std::string::npos ||
            splitPath(line, line.find('/') != std::string::npos ? "/" : "\\").size() < 4)
            return m_F_b_Refused(m_sInfoFile, "a line that is no catalogue path: " + printable(line));
        const int channel = dud::platform::leadingInt(std::string_view(line).substr(at + 3));
        if (channel < 0 || channel >= dud::consoleshared::kMaxCameras) {
            CSFunc::s_S_Debug("Backup: list line %s skipped: channel %d", line.c_str(), channel);
            continue;
        }
        if (static_cast<size_t>(channel) < m_sChannel.size() && m_sChannel[static_cast<size_t>(channel)] == '1') {
            CSFunc::s_S_Debug("Backup: %s", line.c_str());
            m_vCatalogues.push_back(line);
        }
    }
    // A list that only says the range is too long is no empty backup.
    if (over && !other)
        return m_F_b_Refused(m_sInfoFile, "the recorder refuses the range as too long");
    return true;
}

bool CRecBackup_PC::m_F_b_BackupCatalogues() {
    for (const std::string& remote : m_vCatalogues) {
        if (!m_F_b_Running())
            return m_F_b_Failed(remote, cancelled());
        const bool slashes = remote.find('/') != std::string::npos;
        const char separator = slashes ? '/' : '\\';
        const std::vector<std::string> parts = splitPath(remote, slashes ? "/" : "\\");
        // The root's folder: the drive letter for a Windows path, the flattened root for a "/" one.
        std::string rootFolder;
        if (slashes) {
            std::string root;
            for (size_t i = 0; i + 3 < parts.size(); ++i)
                root += "/" + parts[i];
            rootFolder = flattenRoot(root) + "_Reord";
        } else {
            rootFolder = std::string(1, remote[0]) + "_Reord";
        }
        std::string local;
        std::vector<std::string> names;
        const int fetched = m_F_n_FetchCatalogue(remote, rootFolder, parts, local, names);
        if (fetched < 0)
            return false;
        if (fetched == 0)
            continue;
        m_listRollback.push_front(local);
        if (names.empty()) {
            removeWithFolders(local);
            continue;
        }
        const std::string remoteFolder = folderPart(remote, separator);
        const std::string localFolder = folderPart(local, '/');
        for (const std::string& name : names) {
            if (!isPlainName(name)) {
                CSFunc::s_S_Debug("Backup: data file %s of %s skipped: not a plain name", name.c_str(), remote.c_str());
                continue;
            }
            // The player finds a data file by the path its catalogue record holds: one that does
            // not fit the record would be copied and never played.
            const std::string localData = localFolder + "/" + name;
            if (localData.size() >= dud::drumlet::kNameSize)
                return m_F_b_Failed(localData, {Cause::Other, dud::platform::DiskFault::None,
                                                "its path is longer than a catalogue record holds (" +
                                                    std::to_string(dud::drumlet::kNameSize - 1) + " characters)"});
            const std::string dat = dud::drumlet::replaceExtension(name, "dat");
            if (!m_F_b_DownloadFile(remoteFolder + separator + name, localData) ||
                !m_F_b_DownloadFile(remoteFolder + separator + dat, localFolder + "/" + dat))
                return false;
        }
    }
    return true;
}
