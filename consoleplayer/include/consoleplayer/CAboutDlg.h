#pragma once
// About: the product title and version, and an OK button.

#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QLabel* m_F_p_Line() const { return pm_pLine; }

private:
    QLabel* pm_pLine;
};
