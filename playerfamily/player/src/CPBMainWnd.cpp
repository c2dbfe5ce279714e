#include "CPBMainWnd.h"

#include "PlayCommandLine.h"

CPBMainWnd::CPBMainWnd(MyLib::CEnvObj* env, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_env(env) {
    setWindowTitle(QStringLiteral("Player"));
    resize(1024, 768);
}

CPBMainWnd::~CPBMainWnd() = default;

void CPBMainWnd::m_S_ParseCommandLine(const char* text) {
    dud::player::PlayRequest request;
    if (!dud::player::parsePlayCommandLine(text, request))
        return;
}
