/*
 * Repairs recordings left under an ".img1" name, and deletes recordings together with their
 * companion file. A search goes from root to day folder to channel folder and hands each match to
 * fixFound, which has fixRecord rebuild the index and the end time, then adds a catalogue record
 * and renames the file. The MyLib members at the end only forward to these functions, two of them
 * with today's UTC date.
 */
#include <drumlet/CRecordFn.h>

#include <drumlet/CMyFile.h>
#include <drumlet/CRecordProfile.h>

#include "FileUtil.h"

#include <oskavel/MyFunc.h>
#include <platform/LeadingNumber.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace dud::drumlet {

using MyLib::CMyFile;
using MyLib::FILE_HEADER;

// Walks the frames that follow the header, writes an index entry for each key frame and keeps the
// last frame time as the recording's end. If either file cannot be opened it returns false before
// writing to the recording. The caller's header is assigned only on success.
bool fixRecord(const char* path, FILE_HEADER& header) {
    if (!path)
        return false;
    CMyFile data;
    if (!data.m_F_b_Open(path, CMyFile::kExisting, false))
        return false;
    const std::string indexPath = replaceExtension(path, "dat");
    CMyFile index;
    if (!index.m_F_b_Open(indexPath.c_str(), CMyFile::kRebuilt, true))
        return false;
    FILE_HEADER h {};
    data.m_F_n_Seek(0, 0);
    data.m_F_n_Read(&h, sizeof h);
    const uint64_t length = data.m_F_n_GetLength();
    bool indexEmpty = true;
    uint64_t p = kHeaderSize;
    while (p < length) {
        FrameHeader frame {};
        data.m_F_n_Seek(static_cast<int64_t>(p), 0);
        if (data.m_F_n_Read(&frame, sizeof frame) != sizeof frame) {
            MyLib::g_S_Debug("Repair of %s: cut frame header at %llu", path, static_cast<unsigned long long>(p));
            break;
        }
        if (frame.nFlags & kKeyFrameBit) {
            const IndexEntry entry {static_cast<uint32_t>(p), frame.nTime};
            index.m_S_Write(&entry, sizeof entry);
            // The first key frame is entered twice: key frames at times 10 and 20 give the entries
            // 10, 10, 20.
            if (indexEmpty)
                index.m_S_Write(&entry, sizeof entry);
            indexEmpty = false;
        }
        // Set before the length check, so a frame with a whole header but cut data still supplies
        // the end time.
        h.nEndTm = frame.nTime;
        // 64-bit positions: a damaged length can neither wrap nor loop.
        const uint64_t next = p + sizeof frame + frame.nLength;
        // With a length of 1000, a frame ending exactly at 1000 is accepted and ends the loop
        // normally; one reaching 1001 stops the walk here.
        if (next > length) {
            MyLib::g_S_Debug("Repair of %s: frame at %llu runs past the end of the file", path,
                             static_cast<unsigned long long>(p));
            break;
        }
        p = next;
    }
    // The walk has moved the position, and the header must overwrite its own bytes at the start.
    data.m_F_n_Seek(0, 0);
    data.m_S_Write(&h, sizeof h);
    data.m_S_Close();
    index.m_S_Close();
    header = h;
    logEntry(7, std::string("Fix ") + path);
    return true;
}

namespace {

// Deletes one file: 1 done, 0 missing, -1 failed (with the debug text).
int deleteOne(const std::string& path) {
    if (::unlink(path.c_str()) == 0)
        return 1;
    const int error = errno;
    // ENOTDIR means a parent in the path is not a folder, so the file cannot exist there either.
    if (error == ENOENT || error == ENOTDIR)
        return 0;
    MyLib::g_S_Debug("GetLastError=%d", error);
    return -1;
}

// A day folder's name: eight digits, optionally followed by "UTC"; its number or -1.
int dayFolderNumber(const std::string& name) {
    // "20240305" and "20240305UTC" both give 20240305, while "20240305utc" gives -1.
    if (name.size() != 8 && !(name.size() == 11 && name.compare(8, 3, "UTC") == 0))
        return -1;
    for (size_t i = 0; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9')
            return -1;
    return dud::platform::leadingInt(std::string_view(name).substr(0, 8));
}

void fixFound(const std::string& path, const char* pass) {
    MyLib::g_S_Debug("%s:%s", pass, path.c_str());
    FILE_HEADER header {};
    // A file its writer still holds, or that cannot be read, keeps its name and gets no record.
    if (!fixRecord(path.c_str(), header))
        return;
    MyLib::CMyFile file;
    uint64_t size = 0;
    if (file.m_F_b_Open(path.c_str(), CMyFile::kReadShared, false))
        size = file.m_F_n_GetLength();
    file.m_S_Close();
    // Dropping the last character turns "x.img1" into "x.img", the name the catalogue record has
    // to carry after the rename below.
    const std::string finalName = path.substr(0, path.size() - 1);
    MyLib::CRecordProfile profile;
    profile.m_F_b_AddRecord(finalName.c_str(), &header, static_cast<int>(size));
    std::rename(path.c_str(), finalName.c_str());
}

} // namespace

// Removes the named file, then both names of its pair. One of those is normally the file just
// removed, which deleteOne reports as 0 and not as a failure. A real failure returns false at once
// and leaves the remaining steps undone; a null path counts as done.
bool delFile(const char* path) {
    if (!path)
        return true;
    std::string file(path, strnlen(path, 399));
    const int first = deleteOne(file);
    if (first < 0)
        return false;
    const size_t dot = file.rfind('.');
    // The first letter after the last dot picks the pair: "a.timg" leads to "timg" and "tdat",
    // "a.img" to "img" and "dat".
    const bool temporary = dot != std::string::npos && dot + 1 < file.size() &&
                           (file[dot + 1] == 't' || file[dot + 1] == 'T');
    static const char* const kNormal[2] = {"img", "dat"};
    static const char* const kTemporary[2] = {"timg", "tdat"};
    std::string companion = file;
    for (const char* extension : temporary ? kTemporary : kNormal) {
        companion = replaceExtension(file, extension);
        if (deleteOne(companion) < 0)
            return false;
    }
    MyLib::g_F_n_RemoveDirectorys(folderOf(companion).c_str());
    if (first == 0)
        logEntry(7, "Delete " + std::string(path));
    return true;
}

void findImg1AndFix(std::vector<std::string>& roots, int todayYmd, bool onlyToday) {
    const char* pass = onlyToday ? "m_S_FindImg1AndFixOnlyToday" : "m_S_FindImg1AndFixBeforeToday";
    for (const std::string& root : roots) {
        std::vector<std::string> dayFolders;
        if (onlyToday) {
            char folder[32];
            std::snprintf(folder, sizeof folder, "/%08dUTC", todayYmd);
            dayFolders.push_back(internal::joinRoot(root, folder));
        } else {
            std::vector<std::string> all;
            MyLib::g_S_EnumerateFolders(root.c_str(), all, false, true);
            for (const std::string& folder : all) {
                const int number = dayFolderNumber(fileNameOf(folder));
                // Strictly earlier, so today's folder is left to the other pass; the test for -1
                // keeps names that are no day from passing as an early date.
                if (number >= 0 && number < todayYmd)
                    dayFolders.push_back(folder);
            }
        }
        for (const std::string& day : dayFolders) {
            std::vector<std::string> channels;
            MyLib::g_S_EnumerateFolders(day.c_str(), channels, false, true);
            for (const std::string& channel : channels) {
                std::vector<std::string> files;
                MyLib::g_S_EnumerateFiles(channel.c_str(), "*.img1", files, false);
                for (const std::string& file : files)
                    fixFound(file, pass);
            }
        }
    }
}

} // namespace dud::drumlet

namespace MyLib {

// The success flag is dropped here, so a caller sees a failed repair only by its header staying
// unchanged.
void CRecordFn::m_S_FixRecord(const char* path, FILE_HEADER& header) { dud::drumlet::fixRecord(path, header); }

bool CRecordFn::m_F_n_DelFile(const char* path) { return dud::drumlet::delFile(path); }

void CRecordFn::m_S_FindImg1AndFixOnlyToday(std::vector<std::string>& roots) {
    dud::drumlet::findImg1AndFix(roots, dud::drumlet::utcDate(g_F_n_GetCurTm()).number(), true);
}

void CRecordFn::m_S_FindImg1AndFixBeforeToday(std::vector<std::string>& roots) {
    dud::drumlet::findImg1AndFix(roots, dud::drumlet::utcDate(g_F_n_GetCurTm()).number(), false);
}

} // namespace MyLib
