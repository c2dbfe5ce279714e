/*
 * Asks the user for a picture file, through a replaceable function if one is set and otherwise
 * through Qt's own file dialog. The function lives in a static inside installed(), shared by the
 * whole process.
 */
#include <emap/PictureChooser.h>

#include <QFileDialog>
#include <QStringList>

#include <utility>

namespace dud::emap {

namespace {

PictureChooserFn& installed() {
    static PictureChooserFn chooser;
    return chooser;
}

QString fromDialog(QWidget* owner) {
    QFileDialog dialog(owner, QStringLiteral("Open"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("BMP Files (*.bmp)"), QStringLiteral("JPEG Files (*.jpg)")});
    // Cancelling gives a null string, which callers must take as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString choosePicture(QWidget* owner) {
    const PictureChooserFn& chooser = installed();
    return chooser ? chooser(owner) : fromDialog(owner);
}

void setPictureChooser(PictureChooserFn chooser) {
    // An empty function brings the file dialog back.
    installed() = std::move(chooser);
}

} // namespace dud::emap
