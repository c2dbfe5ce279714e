#pragma once
// The console's one view: the black area the live wall fills. Its first resize (the first show)
// announces the console's window in the shared system record.

#include <QWidget>

#include <functional>

class CCMSView : public QWidget {
    Q_OBJECT
public:
    // `onFirstSize` runs once, on the first resize.
    explicit CCMSView(std::function<void()> onFirstSize, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> m_fnOnFirstSize;
    bool vm_bSized = false;
};
