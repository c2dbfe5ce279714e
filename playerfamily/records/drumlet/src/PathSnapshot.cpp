/*
 * Takes a private, shareable copy of a path record, so that readers do not depend on the lifetime
 * of the caller's strings and list.
 */
#include <drumlet/PathSnapshot.h>

namespace dud::drumlet {

namespace {
// Keeps a null text apart from an empty one, so the record can give null back.
std::optional<std::string> textOf(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}
} // namespace

// A null record gives a null snapshot, while a null folder list becomes an empty one.
std::shared_ptr<const PathSnapshot> PathSnapshot::copyOf(const MyDef::st_PB_PathInfo* record) {
    if (!record)
        return nullptr;
    return make(record->pFolders ? *record->pFolders : std::vector<std::string> {}, textOf(record->pDbPath),
                textOf(record->pDbPrefix));
}

std::shared_ptr<const PathSnapshot> PathSnapshot::make(std::vector<std::string> folders,
                                                       std::optional<std::string> dbPath,
                                                       std::optional<std::string> dbPrefix) {
    return std::make_shared<const PathSnapshot>(std::move(folders), std::move(dbPath), std::move(dbPrefix));
}

PathSnapshot::PathSnapshot(std::vector<std::string> folders, std::optional<std::string> dbPath,
                           std::optional<std::string> dbPrefix)
    : m_vFolders(std::move(folders)), m_sDbPath(std::move(dbPath)), m_sDbPrefix(std::move(dbPrefix)) {
    // The record's list pointer is not const; nothing writes through it (record() is const).
    m_stRecord.pFolders = &m_vFolders;
    // These pointers lead into the object's own members, so they hold only while it stays where it
    // was built.
    m_stRecord.pDbPath = m_sDbPath ? m_sDbPath->c_str() : nullptr;
    m_stRecord.pDbPrefix = m_sDbPrefix ? m_sDbPrefix->c_str() : nullptr;
}

} // namespace dud::drumlet
