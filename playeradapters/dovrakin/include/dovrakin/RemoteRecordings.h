#pragma once
// The player family's remote playback client, its recording-file checks and its catalogue
// reader, under the names the console family calls them by: one implementation, two faces.

#include <dovrakin/DovrakinExport.h>

#include <drumlet/CLoadDataByFile.h>
#include <drumlet/CRecordProfile.h>
#include <sarnoth/CRecFunc.h>
#include <tolliver/CRPBProc.h>

#include <cstring>

using CRPBProc = MyLib::CRPBProc;
using CRecordProfile = MyLib::CRecordProfile;

using CLoadDataByFile = MyLib::CLoadDataByFile;

// The identification block of recording files (16 bytes: version, tag, '#', '$', checksum); the
// player family keeps its two checks as free functions.
struct CRecFunc {
    using st_FileInfo = MyLib::st_FILE_INFO;
    static bool s_F_b_ChkFileInfo(const void* block, const char* tag) {
        return MyLib::g_F_b_ChkFileInfo(static_cast<const st_FileInfo*>(block), tag);
    }
    static short s_F_n_CalChecksum(const void* data, unsigned length) {
        return MyLib::g_F_n_CalChecksum(static_cast<const char*>(data), length);
    }
    // A valid block of `tag` ("RecordDat", "RecordImg") and version.
    static st_FileInfo s_F_o_MakeFileInfo(int16_t version, const char* tag) {
        st_FileInfo info {};
        info.nVersion = version;
        // Zero-padded, at least one zero after the name.
        std::memcpy(info.szName, tag, strnlen(tag, sizeof info.szName - 1));
        info.cHash = '#';
        info.cDollar = '$';
        info.nChecksum = static_cast<uint16_t>(s_F_n_CalChecksum(&info, 14));
        return info;
    }
};
