// The backup lists' readers, of both recorder kinds, over arbitrary bytes: every catalogue they
// keep is a path of the recorder's form (no line of a cut list passes), and the list is gone
// once read, taken or refused.
#include "backup/CRecBackup.h"

#include <testsupport/ScratchFolder.h>

#include <cstdlib>
#include <filesystem>

namespace {

struct EmbeddedList : CRecBackup_Embedded {
    bool read(const std::string& path) {
        m_sInfoFile = path;
        return m_F_b_ReadBackupInfo();
    }
};

struct PcList : CRecBackup_PC {
    bool read(const std::string& path) {
        m_sInfoFile = path;
        m_sChannel = std::string(64, '1');
        return m_F_b_ReadBackupInfo();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static dud::test::ScratchFolder folder("backuplist");
    const std::string path = folder.path() + "/BackupInfo-1-1.txt";
    for (int kind = 0; kind < 2; ++kind) {
        dud::test::ScratchFolder::write(path, data, size);
        std::vector<std::string> catalogues;
        if (kind == 0) {
            PcList list;
            if (list.read(path))
                catalogues = list.m_F_r_GetCatalogues();
        } else {
            EmbeddedList list;
            if (list.read(path))
                catalogues = list.m_F_r_GetCatalogues();
        }
        for (const std::string& c : catalogues) {
            const bool form = kind == 0 ? c.find("\\CH") != std::string::npos || c.find("/CH") != std::string::npos
                                        : c.rfind("/mnt/partRec/", 0) == 0 &&
                                              dud::devices::internal::splitPath(c, "/").size() >= 6;
            if (!form || c.find('\0') != std::string::npos)
                std::abort();
        }
        if (std::filesystem::exists(path))
            std::abort();
    }
    return 0;
}
