// The folder chooser of both families: Qt's own folder dialog, whose edit box decides the choice.
// Left to Qt, a typed folder that does not exist yet leaves the dialog on the folder it was
// showing, so a backup meant for a new folder spread over its parent.
#include <common/CSFunc.h>
#include <common/TypedFolder.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace dud::common::internal {
namespace {

class FolderChooser final : public QFileDialog {
public:
    FolderChooser(QWidget* owner, const QString& title, const QString& root, bool mayMake,
                  const CSFunc::FolderTexts& texts)
        : QFileDialog(owner, title), m_bMayMake(mayMake),
          m_sNotFound(texts.notFound.empty() ? QStringLiteral("This folder does not exist:")
                                             : QString::fromStdString(texts.notFound)),
          m_sNotMade(texts.notMade.empty() ? QStringLiteral("This folder could not be made:")
                                           : QString::fromStdString(texts.notMade)),
          m_sIsFile(texts.isFile.empty() ? QStringLiteral("This is a file, not a folder:")
                                         : QString::fromStdString(texts.isFile)) {
        // The widget dialog on every desktop: a platform dialog would decide on its own.
        setOption(DontUseNativeDialog);
        setFileMode(Directory);
        setOption(ShowDirsOnly);
        if (!mayMake)
            setOption(ReadOnly);   // no "new folder" in the chooser
        if (!root.isEmpty())
            setDirectory(root);
        m_pEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (m_pEdit) {
            m_pEdit->installEventFilter(this);
            // The completion list, when open, takes the keys before the edit box does.
            if (QCompleter* completer = m_pEdit->completer()) {
                m_pPopup = completer->popup();
                m_pPopup->installEventFilter(this);
            }
            // Qt greys the button out for a folder not yet there; accept() decides instead.
            connect(m_pEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
                if (QPushButton* ok = acceptButton(); ok && !text.trimmed().isEmpty())
                    ok->setEnabled(true);
            });
        }
    }

    const QString& chosen() const { return m_sChosen; }

    void accept() override {
        const QString typed = m_pEdit ? m_pEdit->text().trimmed() : QString();
        QString path;
        if (typed.isEmpty()) {
            const QStringList files = selectedFiles();
            path = files.isEmpty() ? directory().absolutePath() : files.first();
        } else {
            path = readTypedFolder(typed, directory().absolutePath());
        }
        path = QDir::cleanPath(path);
        const QFileInfo info(path);
        if (info.isDir())
            return choose(path);
        if (info.exists())
            return refuse(m_sIsFile, path);
        if (m_bMayMake) {
            if (QDir().mkpath(path))
                return choose(path);
            return refuse(m_sNotMade, path);
        }
        refuse(m_sNotFound, path);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Return in the edit box is the choice, unless it takes a completion the operator moved to.
        if ((watched == m_pEdit || watched == m_pPopup) && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool completing = m_pPopup && m_pPopup->isVisible() && m_pPopup->currentIndex().isValid();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !completing) {
                if (m_pPopup)
                    m_pPopup->hide();
                accept();
                return true;
            }
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    QPushButton* acceptButton() const {
        if (auto* box = findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    return qobject_cast<QPushButton*>(b);
        return nullptr;
    }

    void choose(const QString& path) {
        m_sChosen = path;
        done(Accepted);
    }

    void refuse(const QString& text, const QString& path) {
        QMessageBox::warning(this, windowTitle(), text + u'\n' + QDir::toNativeSeparators(path));
    }

    bool m_bMayMake;
    QString m_sNotFound;
    QString m_sNotMade;
    QString m_sIsFile;
    QLineEdit* m_pEdit = nullptr;
    QAbstractItemView* m_pPopup = nullptr;
    QString m_sChosen;
};

} // namespace
} // namespace dud::common::internal

namespace dud::common {

QString readTypedFolder(const QString& typed, const QString& base) {
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return {};
    QString path;
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + name.mid(1);
    else if (QDir::isAbsolutePath(name))
        path = name;
    else if (!base.isEmpty())
        path = base + u'/' + name;
    else
        return {};
    return QDir::cleanPath(path);
}

} // namespace dud::common

std::string CSFunc::s_F_s_GetFolder(const std::string& title, QWidget* owner, const std::string& root,
                                    const std::string&, bool newFolderButton, const FolderTexts& texts) {
    dud::common::internal::FolderChooser chooser(owner, QString::fromStdString(title),
                                                 QString::fromStdString(root), newFolderButton, texts);
    if (chooser.exec() != QDialog::Accepted)
        return {};
    return chooser.chosen().toStdString();
}
