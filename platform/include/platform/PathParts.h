#pragma once
// A path split at its last '/', the one way every program cuts a file path into its folder and
// its name, and the one test of a name that must stay inside its folder. Nothing is looked up on
// disk; "\" is an ordinary character to the split.

#include <platform/DudPlatformExport.h>

#include <string>
#include <string_view>

namespace dud::platform {

// The last component of `path`: what follows its last '/', the whole path when it has none.
DUDPLATFORM_EXPORT std::string fileNameOf(std::string_view path);

// `path` up to and including its last '/', "" when it has none: the folder to put a name behind.
DUDPLATFORM_EXPORT std::string folderOf(std::string_view path);

// The folder of `path` as a path of its own: what precedes its last '/', "/" for an entry of the
// root, "" when it has none.
DUDPLATFORM_EXPORT std::string parentFolderOf(std::string_view path);

// True when `name` names an entry of a folder and nothing else: not "", "." or "..", and no '/',
// '\' or NUL in it. The '\' is refused although Linux allows it: names written by the Windows
// programs use it as their separator ("..\lang_de.xml"), and a NUL would cut the name short.
DUDPLATFORM_EXPORT bool isPlainFileName(std::string_view name);

} // namespace dud::platform
