#pragma once
// The e-map library's entry points, all on the console's GUI thread. There is at most one map
// viewer; it is made by gLib_S_OpenEMap and goes when it is closed.

#include <emap/MarrowinExport.h>

class CEnvObj;

// Opens the viewer for `env` (not owned, outlives the viewer). When a viewer exists nothing
// happens: it is neither shown again nor raised.
MARROWIN_EXPORT void gLib_S_OpenEMap(CEnvObj* env);
// Closes the viewer as its close box does; nothing without one.
MARROWIN_EXPORT void gLib_S_CloseEMap();
// Runs the modal e-map setting dialog for `env` (not owned); after its OK an open viewer
// reloads Map.xml.
MARROWIN_EXPORT void gLib_S_EMap_Setting(CEnvObj* env);
// Relabels the viewer from the language file and, unless `labelsOnly`, reloads Map.xml and
// rebuilds its tree, icons and page; nothing without a viewer.
MARROWIN_EXPORT void gLib_S_UpdateEMap(bool labelsOnly);
// Kept for the console's message loop: Qt delivers keys and tool tips to the viewer itself,
// so no message is ever taken here. Always false.
MARROWIN_EXPORT bool gLib_F_b_EMapDllPreTranslateMessage(void* message);
