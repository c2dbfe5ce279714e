#include <consoleshared/Prompts.h>

namespace dud::consoleshared {

QMessageBox::StandardButton Prompts::show(QWidget* parent, const QString& caption, const QString& text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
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
