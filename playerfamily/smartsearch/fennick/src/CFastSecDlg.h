#pragma once
// The per-second search: every frame of a short marked span as a thumbnail in a scrolling
// two-column strip, each with a ticked check box; OK saves the ticked ones as JPEG files into
// the chosen folder. GUI thread only.

#include "SearchSupport.h"

#include <brasko/CRender.h>

#include <QDialog>

#include <list>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace MyLib {

class CFastSecView : public QWidget {
    Q_OBJECT
public:
    CFastSecView(const dud::fennick::SearchPicture* picture, int index, const TIME_ZONE_INFORMATION* zone,
                 QWidget* parent);
    const dud::fennick::SearchPicture* picture() const { return m_pPicture; }
    QCheckBox* checkBox() const { return m_pCheck; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const dud::fennick::SearchPicture* m_pPicture;
    CRender m_objRender;
    QCheckBox* m_pCheck;
};

class CFastSecScroll : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowStep = 270;

    CFastSecScroll(const std::list<dud::fennick::SearchPicture>& pictures, const TIME_ZONE_INFORMATION* zone,
                   QWidget* parent);
    const std::vector<CFastSecView*>& views() const { return m_arrViews; }
    QScrollBar* scrollBar() const { return m_pBar; }
    int position() const { return m_nPos; }
    int maximum() const { return m_nMax; }
    // Scrolls one row down (positive) or up (negative), kept within the range.
    void scrollRows(int rows);

protected:
    void wheelEvent(QWheelEvent*) override;
    void enterEvent(QEnterEvent*) override;

private:
    void scrollTo(int position);

    QWidget* m_pContent;
    QScrollBar* m_pBar;
    std::vector<CFastSecView*> m_arrViews;
    int m_nPos = 0;
    int m_nMax = kRowStep;
};

class CFastSecDlg : public QDialog {
    Q_OBJECT
public:
    CFastSecDlg(dud::fennick::SearchEnvironment& env, QWidget* parent);

    // A frame of the span; refused without header or pixels, or with a header it cannot trust.
    void storePicture(uint64_t time, const void* header, const uint8_t* pixels);
    // Builds the strip over the pictures handed in; before the modal run.
    void init();

    const std::list<dud::fennick::SearchPicture>& pictures() const { return m_listPictures; }
    CFastSecScroll* strip() const { return m_pStrip; }
    QLineEdit* folderEdit() const { return m_pFolder; }

    void accept() override;

private:
    void saveTo();

    dud::fennick::SearchEnvironment& m_env;
    std::list<dud::fennick::SearchPicture> m_listPictures;
    CFastSecScroll* m_pStrip = nullptr;
    QLineEdit* m_pFolder;
    QComboBox* m_pType;
    QPushButton* m_pSaveTo;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
};

} // namespace MyLib
