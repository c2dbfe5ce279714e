/*
 * Line edit that holds its text to a mask in which "#" marks a position for a valid character and
 * anything else is a fixed separator. Typing, Backspace, Delete, cut and paste bypass QLineEdit:
 * they read the selection or cursor, change a copy of the text according to m_sMask and
 * m_ValidChars, and write it back through m_S_Apply. The text may be shorter than the mask, but it
 * has no gaps: characters deleted in the middle become "0".
 */
#include <controls/CMACAddrEdit.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace {
constexpr QChar kMaskDigit = u'#';
constexpr QChar kBackspace = QChar(8);
} // namespace

CMACAddrEdit::CMACAddrEdit(QWidget* parent) : QLineEdit(parent)
{
    for (unsigned c = '0'; c <= '9'; ++c)
        m_ValidChars.append(c);
    for (unsigned c = 'A'; c <= 'F'; ++c)
        m_ValidChars.append(c);
    // Dropped text and input methods would bypass the mask.
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

CMACAddrEdit::~CMACAddrEdit() = default;

// Takes a mask of 2 to 254 characters with at least one "#"; otherwise returns false and keeps the
// old mask. The text is cleared because it was laid out by the old mask.
bool CMACAddrEdit::SetCurrentMask(const QString& mask)
{
    if (mask.size() < 2 || mask.size() > 254 || !mask.contains(kMaskDigit))
        return false;
    m_sMask = mask;
    clear();
    return true;
}

// Letters in the list must be upper case, as typed and pasted characters are looked up in that
// form. An empty list is refused.
bool CMACAddrEdit::SetValidEditChars(const QList<unsigned>& chars)
{
    if (chars.isEmpty())
        return false;
    m_ValidChars = chars;
    clear();
    return true;
}

bool CMACAddrEdit::IsValidEditChar(QChar c) const
{
    for (unsigned v : m_ValidChars) {
        if ((v & 0xFFFFu) == c.unicode())
            return true;
    }
    return false;
}

// Our own edits use setText(), which works on a read-only line edit too, hence the separate flag.
// ProcessClear and ProcessPaste do not test it; the key and menu handlers do so before calling
// them.
bool CMACAddrEdit::SetReadOnly(bool readOnly)
{
    // Turning read-only off clears our own flag as well, or the edit would stay blocked.
    m_bReadOnly = readOnly;
    setReadOnly(readOnly);
    return true;
}

void CMACAddrEdit::m_S_Selection(int& start, int& end) const
{
    if (hasSelectedText()) {
        start = selectionStart();
        end = selectionEnd();
    } else {
        start = end = cursorPosition();
    }
}

// Appending lands at `at` as long as `at` is not past the text's end; OnChar keeps to that by
// starting at the cursor and moving on one place per character.
void CMACAddrEdit::m_S_Put(QString& text, int at, QChar c) const
{
    if (at < text.size())
        text[at] = c;
    else
        text.append(c);
}

// The character for position `at` of the mask: `wanted` (upper case) at a valid "#" position,
// "0" at a "#" position otherwise, the separator elsewhere.
QChar CMACAddrEdit::m_F_c_MaskChar(int at, QChar wanted) const
{
    if (m_sMask[at] != kMaskDigit)
        return m_sMask[at];
    const QChar upper = wanted.toUpper();
    return IsValidEditChar(upper) ? upper : QChar(u'0');
}

// The cursor is set last because setText() moves it to the end and drops the selection.
void CMACAddrEdit::m_S_Apply(const QString& text, int start, int end)
{
    setText(text);
    if (start == end)
        setCursorPosition(start);
    else
        setSelection(start, end - start);
}

// Typing does not remove a selection, it overwrites from its first position. With mask "##:##" and
// text "12", typing "a" at the end first adds the ":" and then "A", giving "12:A" with the cursor
// at 4.
void CMACAddrEdit::OnChar(QChar typed)
{
    if (m_bReadOnly)
        return;
    int s = 0;
    int e = 0;
    m_S_Selection(s, e);
    QString t = text();
    const QChar c = typed.toUpper();
    const int maskLen = int(m_sMask.size());
    if (typed == kBackspace) {
        if (s == e && s > 0)
            --s;
        // Characters at the end can go; in the middle, removal would shift the rest against the
        // mask, so digits become "0" and separators stay. Backspace at 2 in "12:34" gives "10:34"
        // with the cursor at 1.
        if (e == t.size()) {
            t.remove(s, e - s);
        } else {
            for (int i = s; i < e && i < maskLen; ++i) {
                if (m_sMask[i] == kMaskDigit)
                    t[i] = u'0';
            }
        }
    } else if (IsValidEditChar(c)) {
        if (s >= maskLen)
            return;
        if (m_sMask[s] != kMaskDigit) {
            m_S_Put(t, s, m_sMask[s]);
            ++s;
        }
        if (s < maskLen && m_sMask[s] == kMaskDigit)
            m_S_Put(t, s++, c);
    } else if (s < maskLen && c == m_sMask[s]) {
        m_S_Put(t, s, m_sMask[s]);
        ++s;
    } else {
        return;
    }
    m_S_Apply(t, s, s);
}

bool CMACAddrEdit::ProcessClear()
{
    int s = 0;
    int e = 0;
    m_S_Selection(s, e);
    if (s != e) {
        QString t = text();
        if (e == t.size()) {
            t.remove(s, e - s);
        } else {
            for (int i = s; i < e && i < m_sMask.size(); ++i)
                t[i] = m_sMask[i] == kMaskDigit ? QChar(u'0') : m_sMask[i];
        }
        m_S_Apply(t, s, e);
    }
    return true;
}

bool CMACAddrEdit::ProcessPaste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return false;
    const QString p = data->text();
    int s = 0;
    int e = 0;
    m_S_Selection(s, e);
    QString t = text();
    const int maskLen = int(m_sMask.size());
    if (s != e) {
        for (int i = s; i < e && i - s < p.size() && i < maskLen; ++i)
            t[i] = m_F_c_MaskChar(i, p[i - s]);
        m_S_Apply(t, s, e);
        return true;
    }
    // Without a selection, paste fills at most the n places still free, so a full text takes
    // nothing. Each clipboard character uses up one mask position, and one that meets a separator
    // gives way to it.
    const int n = maskLen - int(t.size());
    for (int i = s; i < s + n && i - s < p.size() && i < maskLen; ++i) {
        if (i < t.size())
            t[i] = m_F_c_MaskChar(i, p[i - s]);
        else
            t.insert(i, m_F_c_MaskChar(i, p[i - s]));
    }
    m_S_Apply(t, s, std::max(s, s + n - 1));
    return true;
}

void CMACAddrEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_bReadOnly)
        return;
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_Control) {
        m_bCtrlDown = true;
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Insert)
        return;
    // Shortcuts are tested before the text branch, since Ctrl+C can carry a control character as
    // its text and OnChar would drop it.
    if (ctrl && key == Qt::Key_C) {
        copy();
        return;
    }
    if (ctrl && key == Qt::Key_V) {
        ProcessPaste();
        return;
    }
    if ((ctrl && key == Qt::Key_X) || key == Qt::Key_Delete) {
        ProcessClear();
        return;
    }
    if (key == Qt::Key_Backspace) {
        OnChar(kBackspace);
        return;
    }
    // Typed text goes through the mask; a control character (Ctrl+Z, Ctrl+A, ...) does nothing.
    if (!event->text().isEmpty()) {
        OnChar(event->text().at(0));
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CMACAddrEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        m_bCtrlDown = false;
    QLineEdit::keyReleaseEvent(event);
}

void CMACAddrEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The line edit's own menu would cut, paste, undo and delete around the mask.
    QMenu menu(this);
    menu.addAction(tr("Copy"), this, &QLineEdit::copy)->setEnabled(hasSelectedText());
    if (!m_bReadOnly) {
        menu.addAction(tr("Cut"), this, [this] { ProcessClear(); })->setEnabled(hasSelectedText());
        menu.addAction(tr("Paste"), this, [this] { ProcessPaste(); });
    }
    menu.exec(event->globalPos());
}
