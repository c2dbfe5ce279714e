#pragma once
// The main window's search (3011), backup (3013) and convert (3014) commands: the search sheet
// of the matching kind, then play start, or the job under the wait dialog and its summary.

class CPBMainWnd;

namespace dud::player {

// True when `id` is one of the three commands (then it ran).
bool runSearchCommand(CPBMainWnd& window, int id);

} // namespace dud::player
