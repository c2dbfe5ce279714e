#include <consoleshared/Prompts.h>

#include <common/CSFunc.h>

namespace dud::consoleshared {

namespace {
bool g_ending = false;   // GUI thread only
} // namespace

void Prompts::setEnding() { g_ending = true; }

QMessageBox::StandardButton Prompts::show(QWidget* parent, const QString& caption, const QString& text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    if (g_ending) {
        CSFunc::s_S_Debug("%s: %s (not shown: the program ends)", caption.toUtf8().constData(), text.toUtf8().constData());
        return QMessageBox::NoButton;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, buttons, parent);
    box.setObjectName(QStringLiteral("Prompt"));
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int result = box.exec();
    // exec() gives the standard button pressed, or the escape button's when closed otherwise.
    return static_cast<QMessageBox::StandardButton>(result);
}

} // namespace dud::consoleshared
