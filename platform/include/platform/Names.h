#pragma once
// Where the shared objects of one console family live and how they are named.
//
// Every shared name, lock file and socket carries a namespace: the user id, plus the value of
// DUD_NAMESPACE when it is set, so that families of different users, and tests running in
// parallel, never see each other's objects.

#include <platform/DudPlatformExport.h>

#include <string>
#include <string_view>

namespace dud::platform {

// "u<uid>" or "u<uid>.<DUD_NAMESPACE>", read from the environment on every call.
DUDPLATFORM_EXPORT std::string namespaceTag();

// The value of DUD_NAMESPACE ("" when unset).
DUDPLATFORM_EXPORT std::string namespaceValue();

// The folder of this family's lock files and sockets, owned by this user with mode 0700 (made when
// missing): "$XDG_RUNTIME_DIR/dud"; without that variable "/run/user/<uid>/dud" when that folder
// is ours; else a folder "$TMPDIR/dud-<uid>-XXXXXX" (TMPDIR defaulting to /tmp) with a random
// name, made by us and recorded in "$XDG_STATE_HOME/dud/runtime-folder" (else
// "~/.local/state/dud/..."), so that every program of both families finds the same one and no
// other user can make it first. Returns "" with a diagnostic line saying why when none can be
// used (for example one that another user owns).
DUDPLATFORM_EXPORT std::string runtimeDir();

// "<namespaceTag>.<name>" with every byte that is not [A-Za-z0-9_-] written as "%XX", so that
// any system name (spaces, slashes) becomes one safe file-name component without collisions.
DUDPLATFORM_EXPORT std::string scopedName(std::string_view name);

} // namespace dud::platform
