#pragma once
// The motion search: a reference picture with a region drawn on it in 10-pixel cells, a
// sensitivity and a check interval; the playback engine asks, frame by frame from its own
// thread, whether there is motion in the region, and the frame that stopped the search is shown
// with its hit blocks. The dialog and its views live on the GUI thread; detect(), requestPause()
// and requestStop() may come from any thread.

#include "SearchSupport.h"

#include <brasko/CRender.h>
#include <sarnoth/CMotionEngine.h>

#include <QDialog>
#include <QRegion>
#include <QTimer>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace MyLib {

class CMotionSearchDlg;

class CSSView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kCell = 10;

    CSSView(CMotionSearchDlg* dialog, QWidget* parent);

    // Copies the picture (any thread); `editing` lets the user draw the region on it.
    void setPicture(const BITMAPINFOHEADER& header, const uint8_t* pixels, bool editing);
    void clearPicture();
    // The header and a copy of the pixels, under the view's lock.
    BITMAPINFOHEADER header() const;
    std::vector<uint8_t> pixels() const;

    const QRegion& region() const { return m_rgnSelect; }
    void clearRegion();
    void setAddMode(bool add) { m_bAdd = add; }
    void setShowMarks(bool show);
    void markDirty() { m_bDirty = true; }
    bool regionEditing() const { return m_bEditing; }
    // The region as RGNDATA bytes: the header, then its rectangles.
    std::vector<uint8_t> regionData() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    CMotionSearchDlg* m_pDialog;
    mutable std::mutex m_csPicture;   // guards m_bmiHeader and m_memPixels, set from any thread
    BITMAPINFOHEADER m_bmiHeader {};
    std::vector<uint8_t> m_memPixels;
    CRender m_objRender;
    QRect m_rcDrag;   // null when no drag runs
    QRegion m_rgnSelect;
    bool m_bAdd = true;
    std::atomic<bool> m_bEditing {false};
    bool m_bShowMarks = false;
    std::atomic<bool> m_bDirty {false};
    QTimer m_tmrRepaint;
};

class CMotionSearchDlg : public QDialog {
    Q_OBJECT
public:
    struct Level {
        int interval, threshold, percent, required;
    };
    static constexpr std::array<Level, 5> kLevels {{
        {150, 40, 50, 30},
        {250, 35, 30, 30},
        {500, 30, 25, 10},
        {1000, 20, 20, 8},
        {1500, 15, 15, 1},
    }};

    CMotionSearchDlg(dud::fennick::SearchEnvironment& env, void* owner, SearchEventCallback callback);
    ~CMotionSearchDlg() override;

    // Controls, views, timer; then the callback that asks for the reference picture.
    void init();

    void setImage(const BITMAPINFOHEADER& header, const uint8_t* pixels, uint64_t time, bool reference);
    bool detect(const uint8_t* pixels, const BITMAPINFOHEADER& header, uint64_t time);
    // Queued to the dialog's thread.
    void requestPause();
    void requestStop();
    int intervalTime() const { return m_nIntervalMs.load(); }
    bool found() const { return m_bFound.load(); }

    // The hit flags the result view draws, copied under the lock.
    std::array<uint8_t, CMotionEngine::vs_nBlocks> hitFlags() const;

    CSSView* referenceView() const { return m_pRefView; }
    CSSView* resultView() const { return m_pResultView; }
    QPushButton* button(int id) const;
    QSlider* sensitivitySlider() const { return m_pSensitivity; }
    QSlider* intervalSlider() const { return m_pInterval; }
    QLabel* levelLabel() const { return m_pLevelLabel; }
    QLabel* intervalLabel() const { return m_pIntervalLabel; }
    QLabel* referenceTimeLabel() const { return m_pRefTime; }
    QLabel* currentTimeLabel() const { return m_pCurTime; }
    QCheckBox* showSearchImageCheck() const { return m_pShowSearch; }
    QRadioButton* deleteRadio() const { return m_pDelete; }
    bool settingsEnabled() const;

    void start();
    void pause();
    void stop();
    void accept() override;
    void reject() override;

private:
    void callBack(int event);
    void enableSettings(bool enable);
    void showClock();

    dud::fennick::SearchEnvironment& m_env;
    void* m_pOwner;
    SearchEventCallback m_pCallback;

    mutable std::mutex m_csDetect;   // the detector, its set-up and the hit flags
    CMotionEngine m_objEngine;
    BITMAPINFOHEADER m_bmiReference {};
    std::vector<uint8_t> m_memReference;
    std::array<uint8_t, CMotionEngine::vs_nBlocks> m_byHits {};
    bool m_bShowSearchImage = false;
    std::atomic<int> m_nIntervalMs {500};
    std::atomic<bool> m_bFound {false};
    std::atomic<uint64_t> m_nCheckTime {0};
    uint64_t m_nRefTime = 0;

    CSSView* m_pRefView = nullptr;
    CSSView* m_pResultView = nullptr;
    QLabel* m_pRefTime = nullptr;
    QLabel* m_pCurTime = nullptr;
    QCheckBox* m_pShowSearch = nullptr;
    QCheckBox* m_pShowMark = nullptr;
    QRadioButton* m_pAdd = nullptr;
    QRadioButton* m_pDelete = nullptr;
    QSlider* m_pSensitivity = nullptr;
    QSlider* m_pInterval = nullptr;
    QLabel* m_pLevelLabel = nullptr;
    QLabel* m_pIntervalLabel = nullptr;
    QTimer m_tmrClock;
};

} // namespace MyLib
