#pragma once
// Message boxes of the console family: plain text (a recorder or camera name such as "<b>x</b>" is
// shown as typed), no icon, the caller's caption and buttons. The console, the e-map and the
// recorder pages all go through here so they look and behave alike.

#include <consoleshared/HalvernExport.h>

#include <QMessageBox>
#include <QString>

class QWidget;

namespace dud::consoleshared {

class HALVERN_EXPORT Prompts {
public:
    // Shows a modal box and returns the button pressed (the escape button, or NoButton, when the
    // box was closed otherwise). GUI thread only. The box's object name is "Prompt", so tests find
    // it among the top-level widgets and read its window title and text.
    static QMessageBox::StandardButton show(QWidget* parent, const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // The program ends on a termination request: from now on show() puts its text in the debug
    // output and returns NoButton at once, so nothing waits for a click that may never come.
    // GUI thread only; there is no way back.
    static void setEnding();
};

} // namespace dud::consoleshared
