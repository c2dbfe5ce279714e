// The camera objects in a process with a QApplication: the wait cursor around the support request
// and around showing the bare ONVIF window, and the parent handed to the motion editor.

#include "CamObjTestSupport.h"

#include <devices/CCamMotionEditor.h>
#include <devices/CCamObjPages.h>

#include <QApplication>
#include <QCursor>
#include <QWidget>

using namespace dud::test;

namespace {

Qt::CursorShape currentOverride() {
    const QCursor* c = QApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
}

// A recorder object whose requests only record the path and the cursor they ran under.
class RecordingNvr : public CWndNvrEmbedded {
public:
    RecordingNvr() : CWndNvrEmbedded(nullptr, nullptr) {}
    bool m_F_b_GetRequest(const std::string& path, CXmlObj* target, int32_t timeoutMs) override {
        paths.push_back(path);
        cursor = currentOverride();
        timeout = timeoutMs;
        return target && target->m_F_b_LoadXML("<root><Support DefaultID=\"1\"/></root>");
    }
    std::vector<std::string> paths;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    int32_t timeout = 0;
};

class CursorEditor : public CCamMotionEditor {
public:
    explicit CursorEditor(std::vector<std::string>& log) : m_log(log) {}
    bool m_F_b_CreateWnd(QWidget* parent, const QRect&, int32_t) override {
        parentSeen = parent;
        return true;
    }
    bool m_F_b_InitMotionWnd() override { return true; }
    bool m_F_b_SaveMotionSetting() override { return true; }
    void m_S_ShowWnd() override { m_log.push_back(currentOverride() == Qt::WaitCursor ? "show waiting" : "show"); }
    void m_S_DestroyWnd() override {}
    static inline QWidget* parentSeen = nullptr;

private:
    std::vector<std::string>& m_log;
};

class CursorPages : public CCamObjPages {
public:
    CursorPages() { s_S_Register(this); }
    ~CursorPages() override { s_S_Register(nullptr); }
    void m_S_RunParameterSheet(CCamObj_Base*) override {}
    std::unique_ptr<CCamMotionEditor> m_F_p_CreateMotionEditor(CCamObj_Base*) override {
        return std::make_unique<CursorEditor>(log);
    }
    std::vector<std::string> log;
};

} // namespace

TEST(CCamObjGui, TheSupportRequestRunsUnderTheWaitCursorAndRestoresTheCursorBefore) {
    RecordingNvr nvr;
    CamPtr cam(CCamObj_Base::s_F_p_CreateCamObject(10, &nvr));
    stDef_CamConnectInfo info;
    info.m_nVendorID = 10;
    info.m_sIP = "10.0.0.9";
    ASSERT_TRUE(cam->m_F_b_SetConnectInfo(info));
    QApplication::setOverrideCursor(Qt::CrossCursor);
    CXmlObj support;
    EXPECT_TRUE(cam->m_F_b_GetCameraSupport(&support, 60000));
    EXPECT_EQ(currentOverride(), Qt::CrossCursor);
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(nvr.cursor, Qt::WaitCursor);
    EXPECT_EQ(nvr.timeout, 60000);
    ASSERT_EQ(nvr.paths.size(), 1u);
    EXPECT_EQ(nvr.paths[0],
              "cgi-bin/param.cgi?action=camerasupport&ip=10.0.0.9&port=80&uid=admin&pwd=&vendorid=10&onvifauth=1");
    EXPECT_EQ(support.m_F_n_GetValueInt("/root/Support", "DefaultID", 0), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(CCamObjGui, TheBareOnvifWindowIsShownUnderTheWaitCursorInItsParent) {
    CursorPages pages;
    RecordingNvr nvr;
    QWidget page;
    CamPtr cam(CCamObj_Base::s_F_p_CreateCamObject(4, &nvr));
    cam->m_S_SetCamIndex(0);
    cam->m_S_ShowMotionWnd(&page);
    cam->m_S_ShowMotionWnd(&page);
    EXPECT_EQ(pages.log, (std::vector<std::string>{"show waiting", "show waiting"}));
    EXPECT_EQ(CursorEditor::parentSeen, &page);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
