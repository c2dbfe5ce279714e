#pragma once
// A modal dialog's focus under a window manager that answers its activation by focusing the
// window beneath first.

#include <common/TundrelExport.h>

namespace dud::common {

// Qt hands every focus change of a window blocked by a modal dialog on to the dialog, asking the
// window manager to activate it. A manager that activates a dialog by focusing its parent first
// (matchbox does so for a parent without decorations, as a frameless window is) answers with one
// more change of the parent's focus, and the two go on for as long as the dialog is open: the
// dialog is never drawn and never gets a key. This passes on a blocked window's focus change at
// most once in 500 ms and drops the others, which ends the exchange after one round while a click
// on the blocked window still brings the dialog forward. Only the X11 platform has the hand-off;
// elsewhere nothing happens. Once per application, after the QGuiApplication is made; a second
// call does nothing. GUI thread only.
TUNDREL_EXPORT void settleModalFocus();

} // namespace dud::common
