#pragma once
// An immutable copy of a path record (MyDef::st_PB_PathInfo): the roots and both texts belong to
// the snapshot and never change once it is made. Threads share it as a shared_ptr to const; a
// caller whose folders change makes a new snapshot and hands that on (swapped, never edited in
// place), so a reader keeps the folders it began with for as long as it holds its snapshot.

#include <drumlet/DrumletExport.h>
#include <drumlet/RecordFormats.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dud::drumlet {

class DRUMLET_EXPORT PathSnapshot {
public:
    // What the record points to, copied; a null field stays null. Null for a null record.
    static std::shared_ptr<const PathSnapshot> copyOf(const MyDef::st_PB_PathInfo* record);
    static std::shared_ptr<const PathSnapshot> make(std::vector<std::string> folders, std::optional<std::string> dbPath,
                                                    std::optional<std::string> dbPrefix);

    PathSnapshot(std::vector<std::string> folders, std::optional<std::string> dbPath,
                 std::optional<std::string> dbPrefix);
    PathSnapshot(const PathSnapshot&) = delete;
    PathSnapshot& operator=(const PathSnapshot&) = delete;

    // A record that points into this snapshot, for the readers that take one; valid while the
    // snapshot lives. Its folder list is never changed through it.
    const MyDef::st_PB_PathInfo* record() const { return &m_stRecord; }
    const std::vector<std::string>& folders() const { return m_vFolders; }

private:
    std::vector<std::string> m_vFolders;
    std::optional<std::string> m_sDbPath;
    std::optional<std::string> m_sDbPrefix;
    MyDef::st_PB_PathInfo m_stRecord {};
};

} // namespace dud::drumlet
