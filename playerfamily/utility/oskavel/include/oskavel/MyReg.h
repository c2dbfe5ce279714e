#pragma once
// The player family's per-user settings (the registry below HKEY_CURRENT_USER on the original
// platform) and the folder of its per-installation INI files.
//
// Values live in the settings store "PlayerRegistry" ($XDG_CONFIG_HOME/DUD/PlayerRegistry.ini)
// with their type (REG_SZ 1, REG_BINARY 3, REG_DWORD 4, REG_QWORD 11, untyped 0). Key paths are
// relative to the user's root and separated by "\". Value functions return the Windows result
// codes (kErrorSuccess, kErrorFileNotFound, kErrorMoreData; kErrorAccessDenied when the settings
// file cannot be written); key-tree functions 1 or 0. Any thread; each call reads the file anew.

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <string>
#include <vector>

namespace MyLib {

constexpr DWORD kRegNone = 0;
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;
constexpr DWORD kRegQword = 11;

// Writes the value with `type` and `size` bytes of `data`, creating the key.
OSKAVEL_EXPORT long g_F_RegWrite(const char* subKey, DWORD type, const char* valueName, const BYTE* data,
                                 DWORD size);
// Deletes one value; kErrorFileNotFound when the key is missing (a missing value is success).
OSKAVEL_EXPORT long g_F_RegDelKeyValue(const char* subKey, const char* valueName);
// Reads the value into `buffer`; *size is the buffer's size on entry and the value's on return.
// A null buffer only asks the size. kErrorMoreData (buffer untouched) when it does not fit,
// kErrorFileNotFound when key or value is missing. `type` is not used.
OSKAVEL_EXPORT long g_F_RegGetKeyValue(const char* subKey, DWORD type, const char* valueName, BYTE* buffer,
                                       DWORD* size);
// The same with the buffer size by value.
OSKAVEL_EXPORT long g_F_RegGetKeyValue(const char* subKey, DWORD type, const char* valueName, BYTE* buffer,
                                       DWORD size);
// Deletes the key with all its sub keys: 1 when it is gone afterwards (also when it never
// existed), 0 when the file cannot be written.
OSKAVEL_EXPORT int g_F_RegDelKey(const char* subKey);
// Copies the source tree to the target: 0 when the source is missing, the target exists, or the
// target lies inside the source; else 1. Keys are created only where a value is written.
OSKAVEL_EXPORT int g_F_RegCopyKey(const char* sourceKey, const char* targetKey);
// Appends "<subKey>\<child>" for every direct sub key.
OSKAVEL_EXPORT void g_S_RegQueryKey(const char* subKey, std::vector<std::string>& list);

// The program folder with a trailing "/" and an INI file in it.
struct INI {
    std::string m_strFolder;
    std::string m_strFile;
};
// Sets both members for `fileName` in the program folder; nothing for a null argument.
OSKAVEL_EXPORT void g_S_GetINI(const char* fileName, INI* ini);

} // namespace MyLib
