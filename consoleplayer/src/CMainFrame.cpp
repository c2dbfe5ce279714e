#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>

#include <consoleshared/CEnvObj.h>

#include <common/CXmlObj.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

struct TargetKey {
    const char* key;
    int kind;
    const char* pathFormat;
    char letter;
};
// Tried in this order: a text holding several keys takes the first one listed here.
constexpr TargetKey kKeys[] = {
    {"nvr_id=", CQuilletApp::Recorder, "/root/NVR/N%03d", 'N'},
    {"group_id=", CQuilletApp::Group, "/root/Group/G%03d", 'G'},
    {"division_id=", CQuilletApp::Division, "/root/Division/D%03d", 'D'},
};

// atoi's reading: blanks, a sign, digits up to the first other character; no digits give 0.
int leadingNumber(const QString& text, qsizetype from) {
    qsizetype i = from;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > qint64{INT32_MAX} + 1)
            value = qint64{INT32_MAX} + 1;   // clamp: a long digit run must not overflow
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<qint64>(value, INT32_MIN, INT32_MAX));
}

} // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {}

CMainFrame::~CMainFrame() = default;

void CMainFrame::m_S_ParseCmdLine(CQuilletApp& app, const QString& text) {
    const QString lower = text.toLower();
    for (const TargetKey& key : kKeys) {
        const qsizetype at = lower.indexOf(QLatin1String(key.key));
        if (at < 0)
            continue;
        app.vm_nTargetKind = key.kind;
        app.vm_nTargetId = leadingNumber(lower, at + qsizetype(std::strlen(key.key)));
        return;
    }
    app.vm_nTargetKind = CQuilletApp::None;
    app.vm_nTargetId = -1;
}

QString CMainFrame::m_S_sTitleOf(CQuilletApp& app) {
    for (const TargetKey& key : kKeys) {
        if (key.kind != app.vm_nTargetKind)
            continue;
        app.m_sTargetPath = QString::asprintf(key.pathFormat, app.vm_nTargetId);
        {
            auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
            CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
            app.m_sTargetName = QString::fromStdString(
                xml ? xml->m_F_s_GetValue(app.m_sTargetPath.toStdString(), "Name", "") : std::string());
        }
        return app.m_sTitle + QString::asprintf("  <%c%03d>  <", key.letter, app.vm_nTargetId) +
               app.m_sTargetName + u'>';
    }
    app.m_sTargetPath.clear();
    app.m_sTargetName.clear();
    return app.m_sTitle + QStringLiteral("  <>  <>");
}

void CMainFrame::m_S_SetTitle() {
    if (CQuilletApp* app = theApp())
        setWindowTitle(m_S_sTitleOf(*app));
}
