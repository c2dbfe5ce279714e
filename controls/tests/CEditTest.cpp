/*
 * Tests two line edits with simulated keys. The address edit must keep its text on a mask:
 * characters are checked, raised to upper case and laid over places, separators are filled in, and
 * removing inside the text leaves zeros. The number edit takes what is typed and clamps the text
 * to its range only when a delayed check runs, so its tests wait for the check or start it by
 * hand.
 */
#include "TestMouse.h"

#include <controls/CMACAddrEdit.h>
#include <controls/CNumEdit.h>
#include <platform/Tick.h>

#include <QClipboard>
#include <QMimeData>

#include <testsupport/WaitFor.h>
#include <gtest/gtest.h>

#include <limits>

namespace dud::test {
namespace {

// Key steps: a text to type, or a named key.
struct MacCase {
    const char* name;
    const char* start;   // text before
    int selStart;        // selection (or caret when equal)
    int selEnd;
    const char* typed;   // characters typed; '\b' backspace, '\x7f' Delete, '\x18' Ctrl+X
    const char* result;
    int caret;           // selection start afterwards
    int caretEnd;        // selection end afterwards
};

void PrintTo(const MacCase& c, std::ostream* os) { *os << c.name; }

class CMACAddrEditKeys : public ::testing::TestWithParam<MacCase> {};

TEST_P(CMACAddrEditKeys, TypingFollowsTheMask)
{
    const MacCase c = GetParam();
    // Set first and compared at the end, so the cut case proves that Ctrl+X leaves the clipboard
    // alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    CMACAddrEdit edit;
    edit.setText(QString::fromLatin1(c.start));
    if (c.selStart == c.selEnd)
        edit.setCursorPosition(c.selStart);
    else
        edit.setSelection(c.selStart, c.selEnd - c.selStart);
    for (const char* p = c.typed; *p; ++p) {
        if (*p == '\b')
            QTest::keyClick(&edit, Qt::Key_Backspace);
        else if (*p == '\x7f')
            QTest::keyClick(&edit, Qt::Key_Delete);
        else if (*p == '\x18')
            QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
        else
            QTest::keyClick(&edit, *p);
    }
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.result));
    // Qt gives -1 as the selection start when nothing is selected, so the caret stands in for both
    // ends.
    const int start = edit.hasSelectedText() ? edit.selectionStart() : edit.cursorPosition();
    const int end = edit.hasSelectedText() ? edit.selectionEnd() : start;
    EXPECT_EQ(start, c.caret);
    EXPECT_EQ(end, c.caretEnd);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
}

// Removing at the end shortens the text, removing inside must keep the later places: Delete over
// the first two of 12:34 gives 00:34, Backspace after the 1 gives 02:34. Typing inside overwrites,
// so f at the start gives F2:34, and a full mask takes nothing more.
INSTANTIATE_TEST_SUITE_P(
    Cases, CMACAddrEditKeys,
    ::testing::Values(MacCase{"UpperCaseAndSeparator", "", 0, 0, "00a", "00:A", 4, 4},
                      MacCase{"TypedSeparator", "00", 2, 2, ":", "00:", 3, 3},
                      MacCase{"InvalidIgnored", "00:1", 2, 2, "xg!", "00:1", 2, 2},
                      MacCase{"OverwritesInside", "12:34", 0, 0, "f", "F2:34", 1, 1},
                      MacCase{"FullMaskStops", "00:11:22:33:44:55", 17, 17, "9", "00:11:22:33:44:55", 17, 17},
                      MacCase{"BackspaceAtEnd", "12:34", 5, 5, "\b", "12:3", 4, 4},
                      MacCase{"BackspaceInside", "12:34", 1, 1, "\b", "02:34", 0, 0},
                      MacCase{"DeleteInside", "12:34", 0, 2, "\x7f", "00:34", 0, 2},
                      MacCase{"DeleteAtEnd", "12:34", 3, 5, "\x7f", "12:", 3, 3},
                      MacCase{"CutAtEnd", "12:34", 3, 5, "\x18", "12:", 3, 3}));

TEST(CMACAddrEdit, PasteIsLaidOverTheMask)
{
    CMACAddrEdit edit;
    QGuiApplication::clipboard()->setText(QStringLiteral("001122334455"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    // Each pasted character uses up one place, also where a separator stands: 0 and 0 fill the
    // first pair, the next 1 is lost to the colon, then 1 and 2 follow, and so on to the twelfth
    // place.
    EXPECT_EQ(edit.text(), QStringLiteral("00:12:33:45:"));

    edit.setText(QStringLiteral("12:34:56"));
    edit.setSelection(1, 4);   // "2:34"
    QGuiApplication::clipboard()->setText(QStringLiteral("abz"));
    EXPECT_TRUE(edit.ProcessPaste());
    // The paste starts at place 1: a becomes A, b falls on the colon, z is not valid and leaves 0,
    // and the 4 is not reached.
    EXPECT_EQ(edit.text(), QStringLiteral("1A:04:56"));
    EXPECT_EQ(edit.selectionStart(), 1);
    EXPECT_EQ(edit.selectionEnd(), 5);

    // The clipboard takes over ownership. A picture holds no text, so the paste must be refused
    // and the text kept.
    auto* image = new QMimeData;
    image->setImageData(QImage(2, 2, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(image);
    EXPECT_FALSE(edit.ProcessPaste());
    EXPECT_EQ(edit.text(), QStringLiteral("1A:04:56"));
}

TEST(CMACAddrEdit, MaskAndValidCharacterSetters)
{
    CMACAddrEdit edit;
    EXPECT_EQ(edit.GetCurrentMask(), QStringLiteral("##:##:##:##:##:##"));
    edit.setText(QStringLiteral("12"));
    // One character is too short, a mask without # has no place to type, and 255 characters are
    // one too many, as 254 pass. A refused mask keeps the text; an accepted one empties it.
    EXPECT_FALSE(edit.SetCurrentMask(QStringLiteral("#")));
    EXPECT_FALSE(edit.SetCurrentMask(QStringLiteral("::")));
    EXPECT_FALSE(edit.SetCurrentMask(QString(255, u'#')));
    EXPECT_EQ(edit.text(), QStringLiteral("12"));
    EXPECT_TRUE(edit.SetCurrentMask(QString(254, u'#')));
    EXPECT_TRUE(edit.SetCurrentMask(QStringLiteral("###-#")));
    EXPECT_TRUE(edit.text().isEmpty());

    EXPECT_FALSE(edit.SetValidEditChars({}));
    EXPECT_TRUE(edit.IsValidEditChar(u'7'));
    EXPECT_FALSE(edit.IsValidEditChar(u'G'));
    EXPECT_TRUE(edit.SetValidEditChars({unsigned('X'), 0x10000u + 'Y'}));   // compared on the low 16 bits
    EXPECT_TRUE(edit.IsValidEditChar(u'Y'));
    EXPECT_FALSE(edit.IsValidEditChar(u'7'));
    QTest::keyClicks(&edit, "xy7xx");
    EXPECT_EQ(edit.text(), QStringLiteral("XYX-X"));   // 7 ignored, the separator filled in
}

TEST(CMACAddrEdit, ReadOnlyBlocksEveryEditAndCanBeTurnedOff)
{
    CMACAddrEdit edit;
    edit.setText(QStringLiteral("12:34"));
    edit.SetReadOnly(true);
    edit.setCursorPosition(5);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, "5");
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QStringLiteral("12:34"));

    edit.SetReadOnly(false);
    EXPECT_FALSE(edit.isReadOnly());
    edit.setCursorPosition(5);
    QTest::keyClicks(&edit, "5");
    EXPECT_EQ(edit.text(), QStringLiteral("12:34:5"));
}

TEST(CNumEdit, ParsesSixtyFourBitsWithSignAndSaturation)
{
    struct Case {
        const char* text;
        int64_t value;
    };
    // Reading stops at the first character after the number that is no digit, and no digits give
    // 0. 5000000000 does not fit 32 bits; twenty nines must stop at the 64-bit limits instead of
    // wrapping.
    for (const Case& c : {Case{"", 0}, Case{"abc", 0}, Case{"42xyz", 42}, Case{"-17", -17}, Case{"+8", 8},
                          Case{"  12", 12}, Case{"5000000000", 5'000'000'000},
                          Case{"9223372036854775807", std::numeric_limits<int64_t>::max()},
                          Case{"99999999999999999999", std::numeric_limits<int64_t>::max()},
                          Case{"-9223372036854775808", std::numeric_limits<int64_t>::min()},
                          Case{"-99999999999999999999", std::numeric_limits<int64_t>::min()}})
        EXPECT_EQ(CNumEdit::s_F_n_Parse(QString::fromLatin1(c.text)), c.value) << c.text;
}

// A range, the text typed and the text expected once the check has run. Bounds may come reversed:
// 100 and 1 with 0 typed must give 1. Equal bounds mean no range, so 250 stays.
struct NumCase {
    int64_t a;
    int64_t b;
    const char* typed;
    const char* after;
};

void PrintTo(const NumCase& c, std::ostream* os) { *os << c.a << ".." << c.b << " " << c.typed; }

class CNumEditClamp : public ::testing::TestWithParam<NumCase> {};

TEST_P(CNumEditClamp, ClampsHalfASecondAfterTheLastKey)
{
    const NumCase c = GetParam();
    CNumEdit edit;
    edit.m_S_SetRange(c.a, c.b);
    QTest::keyClicks(&edit, c.typed);
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.typed));   // nothing at once
    if (c.a != c.b) {
        EXPECT_TRUE(edit.m_F_b_CheckPending());
    }
    const int64_t startMs = platform::monotonicMs();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !edit.m_F_b_CheckPending(); }, dud::test::kHangMs));
    // The delay counts from the last key, a little before startMs, so up to 50 ms less is
    // accepted.
    EXPECT_GE(platform::monotonicMs() - startMs, c.a != c.b ? CNumEdit::vs_nCheckDelayMs - 50 : 0);
    QTest::qWait(10);
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.after));
}

INSTANTIATE_TEST_SUITE_P(Ranges, CNumEditClamp,
                         ::testing::Values(NumCase{1, 100, "250", "100"}, NumCase{100, 1, "0", "1"},
                                           NumCase{1, 100, "57", "57"}, NumCase{0, 0, "250", "250"},
                                           NumCase{0, 5'000'000'000, "6000000000", "5000000000"},
                                           NumCase{3'000'000'000, 4'000'000'000, "2999999999", "3000000000"}));

TEST(CNumEdit, SetValAndGetValClampedToTheRange)
{
    CNumEdit edit;
    edit.m_S_SetVal(-123456789012LL);
    EXPECT_EQ(edit.text(), QStringLiteral("-123456789012"));
    EXPECT_EQ(edit.m_F_n_GetVal(), -123456789012LL);
    // Reversed bounds again: the range runs from -10 to 10, so the value reads as -10.
    edit.m_S_SetRange(10, -10);
    EXPECT_EQ(edit.m_F_n_GetVal(), -10);
    // Runs the check at once instead of waiting for the timer.
    edit.OnTimer(CNumEdit::vs_nTimerCheckNum);
    EXPECT_EQ(edit.text(), QStringLiteral("-10"));
}

} // namespace
} // namespace dud::test
