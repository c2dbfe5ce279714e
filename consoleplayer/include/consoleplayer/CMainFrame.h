#pragma once
// The console player's main window: keeps the target the console named in the application
// object, shows it in the title and answers the console's and the playback engine's messages.

#include <QMainWindow>
#include <QString>

class CQuilletApp;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Reads a command text into the application's target: the first of "nvr_id=", "group_id=",
    // "division_id=" found anywhere in the lower-cased text gives kind 0, 1 or 2 and the decimal
    // number behind it (leading blanks and a sign allowed, no digits: 0); none gives kind 3, -1.
    static void m_S_ParseCmdLine(CQuilletApp& app, const QString& text);
    // Target path and name from the in-memory system.xml, then the window title.
    void m_S_SetTitle();
    // The title the target gives: "<product>  <N003>  <name>" and its group/division forms.
    static QString m_S_sTitleOf(CQuilletApp& app);
};
