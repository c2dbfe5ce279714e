#pragma once
// A masked edit, by default for a MAC address ("##:##:##:##:##:##"): the user types only the
// "#" positions, separators are filled in, letters become upper case, deleting inside the text
// turns digits back into "0" instead of shifting it, a cut clears without touching the clipboard
// and a paste is laid over the mask position by position. GUI thread only.

#include <controls/PelligorExport.h>

#include <QLineEdit>
#include <QList>

class PELLIGOR_EXPORT CMACAddrEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CMACAddrEdit(QWidget* parent = nullptr);
    ~CMACAddrEdit() override;

    // Accepted with 2 to 254 characters and at least one "#": replaces the mask and clears the text.
    bool SetCurrentMask(const QString& mask);
    QString GetCurrentMask() const { return m_sMask; }
    // False for an empty list; otherwise replaces the valid characters (compared on their low 16
    // bits) and clears the text.
    bool SetValidEditChars(const QList<unsigned>& chars);
    bool IsValidEditChar(QChar c) const;
    // Sets or clears the control's own read-only flag and the line edit's.
    bool SetReadOnly(bool readOnly);
    // Lays the clipboard's text over the mask; false (nothing changed) without text there.
    bool ProcessPaste();
    // Clears the selection (separators kept, digits "0" inside the text); always true.
    bool ProcessClear();
    // One typed character (8 = backspace), as the keyboard handler gives it.
    void OnChar(QChar typed);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void m_S_Selection(int& start, int& end) const;
    void m_S_Put(QString& text, int at, QChar c) const;
    QChar m_F_c_MaskChar(int at, QChar wanted) const;
    void m_S_Apply(const QString& text, int start, int end);

    QString m_sMask = QStringLiteral("##:##:##:##:##:##");
    QList<unsigned> m_ValidChars;
    bool m_bCtrlDown = false;
    bool m_bReadOnly = false;
};
