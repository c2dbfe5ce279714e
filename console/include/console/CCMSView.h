#pragma once
// The console's one view: the black area the live wall fills. Its first resize (the first show)
// announces the console's window and makes the wall; every resize fits the wall again.

#include <QWidget>

#include <functional>

class CCMSView : public QWidget {
    Q_OBJECT
public:
    // `onFirstSize` runs once, on the first resize, then `onResize` on every resize.
    explicit CCMSView(std::function<void()> onFirstSize, QWidget* parent = nullptr,
                      std::function<void()> onResize = {});

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> m_fnOnFirstSize;
    std::function<void()> m_fnOnResize;
    bool vm_bSized = false;
};
