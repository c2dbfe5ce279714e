#pragma once
// The docked "Status" pane: play time, state and speed, and a panel of buttons that repeat the
// tool bars' commands. The panel sends every command to the frame.

#include <QDockWidget>
#include <QWidget>

#include <functional>
#include <map>

class QPushButton;
class QTimer;

class CMyStatic : public QWidget {
    Q_OBJECT
public:
    explicit CMyStatic(QWidget* parent = nullptr);
    // The three lines: "Playback Time", the play time, the state word and speed.
    QStringList m_F_s_Lines() const;
    // The third line of a state and speed index; states without a word begin with `timeText`.
    static QString m_S_sStateLine(int state, int speedIndex, const QString& timeText);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CStatusDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nTimerMs = 250;
    // Panel button -> frame command.
    static const std::map<int, int>& vs_mapButtons();

    // `send` delivers a command to the frame; the dialog selects speed x1 through it at once.
    explicit CStatusDlg(std::function<void(int)> send, QWidget* parent = nullptr);
    ~CStatusDlg() override;

    // One step of the 250 ms timer: redraw, button states by the engine's state, stop at the end.
    void m_S_OnTimer();
    QPushButton* m_F_p_Button(int id) const;
    CMyStatic* m_F_p_Status() const { return pm_pStatus; }
    int m_F_n_LastState() const { return vm_nLastState; }

private:
    std::function<void(int)> m_fnSend;
    CMyStatic* pm_pStatus;
    std::map<int, QPushButton*> m_mapButtons;
    QTimer* pm_pTimer;
    int vm_nLastState = -1;
};

class CStatusView : public QDockWidget {
    Q_OBJECT
public:
    CStatusView(const QString& title, std::function<void(int)> send, QWidget* parent = nullptr);
    CStatusDlg* m_F_p_Dlg() const { return pm_pDlg; }

private:
    CStatusDlg* pm_pDlg;
};
