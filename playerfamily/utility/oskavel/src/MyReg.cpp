/*
 * Keeps a registry-like tree of keys and typed values in a settings store and offers it through
 * functions that return Windows-style status codes or 0 and 1. Each function that touches the
 * store opens it for itself and passes paths through key(), so they agree on the form of a path.
 * Writing packs type and data into one byte array, and reading unpacks it. Copying moves the
 * packed values as they are.
 */
#include <oskavel/MyReg.h>

#include <platform/Process.h>
#include <platform/SettingsStore.h>

#include <QByteArray>
#include <QString>

#include <cstring>

namespace MyLib {

namespace {

using dud::platform::SettingsStore;

// The settings store of the player family's per-user values.
const QString kStore = QStringLiteral("PlayerRegistry");

// Trailing backslashes are cut so that "A\B\" and "A\B" name the same key. Null gives the empty
// path, which the delete and copy functions refuse.
QString key(const char* path) {
    QString k = QString::fromUtf8(path ? path : "");
    while (k.endsWith('\\'))
        k.chop(1);
    return k;
}

// A stored value: its type as 4 little-endian bytes, then its data.
QByteArray pack(DWORD type, const BYTE* data, DWORD size) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((type >> (8 * i)) & 0xFF);
    if (data && size)
        out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    return out;
}

bool unpack(const QVariant& stored, DWORD& type, QByteArray& data) {
    const QByteArray raw = stored.toByteArray();
    // Four bytes are the type alone, a valid value with no data; fewer cannot be a packed value.
    if (raw.size() < 4)
        return false;
    type = 0;
    // The step through uint8_t is needed because a signed char of 0xFF would widen to all ones and
    // spoil the higher bytes.
    for (int i = 0; i < 4; ++i)
        type |= static_cast<DWORD>(static_cast<uint8_t>(raw[i])) << (8 * i);
    data = raw.mid(4);
    return true;
}

// Goes on after a failure to copy as much as it can, and does not take back what was written. Only
// values are written, so a key with neither values nor subkeys causes no write.
bool copyTree(SettingsStore& store, const QString& source, const QString& target) {
    bool ok = true;
    for (const QString& child : store.childKeys(source))
        ok = copyTree(store, source + '\\' + child, target + '\\' + child) && ok;
    for (const QString& name : store.valueNames(source))
        ok = store.setValue(target, name, store.value(source, name)) && ok;
    return ok;
}

} // namespace

long g_F_RegWrite(const char* subKey, DWORD type, const char* valueName, const BYTE* data, DWORD size) {
    SettingsStore store(kStore);
    const QString name = QString::fromUtf8(valueName ? valueName : "");
    return store.setValue(key(subKey), name, pack(type, data, size)) ? kErrorSuccess : kErrorAccessDenied;
}

long g_F_RegDelKeyValue(const char* subKey, const char* valueName) {
    SettingsStore store(kStore);
    if (!store.containsKey(key(subKey)))
        return kErrorFileNotFound;
    return store.remove(key(subKey), QString::fromUtf8(valueName ? valueName : "")) ? kErrorSuccess
                                                                                     : kErrorAccessDenied;
}

// The type argument is ignored. With neither buffer nor size the call only tests that the value
// exists; with size alone it reports the bytes needed.
long g_F_RegGetKeyValue(const char* subKey, DWORD, const char* valueName, BYTE* buffer, DWORD* size) {
    const SettingsStore store(kStore);
    const QString k = key(subKey);
    if (!store.containsKey(k))
        return kErrorFileNotFound;
    const QString name = QString::fromUtf8(valueName ? valueName : "");
    DWORD type = 0;
    QByteArray data;
    if (!store.contains(k, name) || !unpack(store.value(k, name), type, data))
        return kErrorFileNotFound;
    const auto needed = static_cast<DWORD>(data.size());
    if (!size)
        return buffer ? 87 /* ERROR_INVALID_PARAMETER */ : kErrorSuccess;
    if (!buffer) {
        *size = needed;
        return kErrorSuccess;
    }
    // With 6 bytes stored and room for 4, the buffer stays untouched and *size becomes 6, so the
    // caller can retry.
    if (*size < needed) {
        *size = needed;
        return kErrorMoreData;
    }
    if (needed)
        std::memcpy(buffer, data.constData(), needed);
    *size = needed;
    return kErrorSuccess;
}

// Size is a copy here, so the needed size is lost and the caller learns only from the status that
// the buffer was too small.
long g_F_RegGetKeyValue(const char* subKey, DWORD type, const char* valueName, BYTE* buffer, DWORD size) {
    return g_F_RegGetKeyValue(subKey, type, valueName, buffer, &size);
}

// A key that is already absent counts as deleted.
int g_F_RegDelKey(const char* subKey) {
    SettingsStore store(kStore);
    const QString k = key(subKey);
    if (k.isEmpty())
        return 0;   // never the whole store
    if (!store.containsKey(k))
        return 1;
    return store.removeKey(k) && !store.containsKey(k) ? 1 : 0;
}

// The target must not exist yet. A result of 0 can also follow a copy that was made in part.
int g_F_RegCopyKey(const char* sourceKey, const char* targetKey) {
    SettingsStore store(kStore);
    const QString source = key(sourceKey);
    const QString target = key(targetKey);
    if (source.isEmpty() || target.isEmpty() || !store.containsKey(source) || store.containsKey(target))
        return 0;
    // A target inside the source would be copied into itself without end.
    if (target.compare(source, Qt::CaseInsensitive) == 0 ||
        target.startsWith(source + '\\', Qt::CaseInsensitive))
        return 0;
    return copyTree(store, source, target) ? 1 : 0;
}

// Appends direct subkeys only, prefixed with the path as the caller wrote it: "A" with child B
// adds "A\B".
void g_S_RegQueryKey(const char* subKey, std::vector<std::string>& list) {
    const SettingsStore store(kStore);
    const QString k = key(subKey);
    if (!store.containsKey(k))
        return;
    const std::string given = subKey ? subKey : "";
    for (const QString& child : store.childKeys(k))
        list.push_back(given + '\\' + child.toStdString());
}

void g_S_GetINI(const char* fileName, INI* ini) {
    if (!fileName || !ini)
        return;
    // The file is placed beside the program, independent of the working directory. This only
    // builds the path; the file is not opened.
    ini->m_strFolder = dud::platform::programFolder() + '/';
    ini->m_strFile = ini->m_strFolder + fileName;
}

} // namespace MyLib
