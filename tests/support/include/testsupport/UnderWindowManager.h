#pragma once
// Dialogs as a user meets them on a desktop with a window manager, for the test entries that run
// on a private Xvfb display with one (dud_add_xvfb_run ... WM).

class QDialog;

namespace dud::test {

// True when the test runs with a window manager on its display (the runner says so).
bool underWindowManager();

// Opens `dialog` application-modal over the window beneath it and checks what a user would see
// and do: the dialog is exposed and what the screen shows where it stands is what it paints; the
// GUI thread, left idle for a second, spends well under that second working (no exchange with the
// window manager going on); Escape, typed through the X server to whatever has the keyboard, closes
// it. Failures name `name`. The dialog is closed afterwards whatever happened.
void expectAnswersUnderWindowManager(QDialog& dialog, const char* name);

} // namespace dud::test
