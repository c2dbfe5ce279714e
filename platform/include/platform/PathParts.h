#pragma once
// A path split at its last '/', the one way every program cuts a file path into its folder and
// its name. Nothing is looked up on disk; "\" is an ordinary character.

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

} // namespace dud::platform
