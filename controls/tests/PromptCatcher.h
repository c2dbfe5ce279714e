#pragma once
// Closes every "Prompt" message box while it lives and keeps what each one said, so tests of
// code that reports through modal boxes neither hang nor miss a box.

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace dud::test {

class PromptCatcher {
public:
    PromptCatcher()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || box->objectName() != QLatin1String("Prompt") || !box->isVisible())
                    continue;
                titles << box->windowTitle();
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start();
    }

    QStringList titles;
    QStringList texts;

private:
    QTimer m_timer;
};

} // namespace dud::test
