/*
 * Tests a modal prompt from inside its own event loop. Showing the prompt blocks until a button is
 * pressed, so the answer is queued beforehand; it finds the open box, copies what it displays and
 * clicks. The test then compares that copy and the returned button.
 */
#include <consoleshared/Prompts.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

using dud::consoleshared::Prompts;

// The format and icon defaults differ from the expected values, so a box that was never read
// fails.
struct SeenBox {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::Information;
    int buttonCount = 0;
};

// Reads the open box once it is shown, then presses the given button.
void answerPrompt(SeenBox& seen, QMessageBox::StandardButton press)
{
    // Runs once the prompt's event loop starts. It holds seen by reference, so the caller's object
    // must still exist then.
    QTimer::singleShot(0, [&seen, press] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || box->objectName() != QLatin1String("Prompt") || !box->isVisible())
                continue;
            seen = {box->windowTitle(), box->text(), box->textFormat(), box->icon(),
                    static_cast<int>(box->buttons().size())};
            box->button(press)->click();
            return;
        }
        ADD_FAILURE() << "no prompt was shown";
    });
}

TEST(Prompts, ShowsCallerTextPlainWithoutIconAndReturnsThePressedButton)
{
    SeenBox seen;
    // Must come before the blocking call below, or nothing would press the button.
    answerPrompt(seen, QMessageBox::No);
    const auto pressed = Prompts::show(nullptr, QStringLiteral("Error"), QStringLiteral("<b>NVR 1</b> failed"),
                                       QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(pressed, QMessageBox::No);
    EXPECT_EQ(seen.title, QStringLiteral("Error"));
    EXPECT_EQ(seen.text, QStringLiteral("<b>NVR 1</b> failed"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttonCount, 2);
}

} // namespace
} // namespace dud::test
