#pragma once
// The player's main window: a frameless 1024 x 768 face that owns the playback controls.

#include <QWidget>

#include <cstdint>

namespace MyLib {
class CEnvObj;
}

class CPBMainWnd : public QWidget {
    Q_OBJECT
public:
    explicit CPBMainWnd(MyLib::CEnvObj* env, QWidget* parent = nullptr);
    ~CPBMainWnd() override;

    // Applies a play command line (also the text another program sends); empty leaves us idle.
    void m_S_ParseCommandLine(const char* text);

private:
    MyLib::CEnvObj* m_env;
};
