#include <console/CNVRView.h>

#include <console/CMainFrame.h>

#include "../ConsoleTexts.h"
#include "../menus/CommandIds.h"
#include "../menus/CommandTable.h"

#include <consoleshared/BusyState.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CWndDivManagerBase.h>
#include <controls/CTreeCtrlEx.h>
#include <devices/CDlgENVR_UI_Ctrl.h>
#include <devices/CWndNvrBase.h>

#include <common/CSFunc.h>
#include <common/CXmlObj.h>

#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

using dud::console::ConsoleTexts;
namespace cmd = dud::console::cmd;

namespace {

constexpr int kRecordRole = Qt::UserRole;

struct SortText {
    const char* key;
    const char* defaultText;
};
constexpr SortText kSortTexts[] = {
    {"SortByNVRIDASC", "Sort By NVR ID (ASC)"},
    {"SortByNVRNameASC", "Sort By NVR Name (ASC)"},
    {"SortByCameraASC", "Sort By NVR Camera Count (ASC)"},
    {"SortByNVRIDDESC", "Sort By NVR ID (DESC)"},
    {"SortByNVRNameDESC", "Sort By NVR Name (DESC)"},
    {"SortByCameraDESC", "Sort By NVR Camera Count (DESC)"},
};

QIcon picture(int id) { return QIcon(QString(":/console/%1.png").arg(id)); }

// The element names among a node's children (text and comments left out).
std::vector<std::string> childElements(const CXmlObj& xml, const std::string& path) {
    std::vector<std::string> names;
    xml.m_F_n_GetChildKey(path, names);
    std::erase_if(names, [](const std::string& n) { return n.empty() || n[0] == '#'; });
    return names;
}

// At most `chars` characters, never half of a surrogate pair.
QString cut(const QString& text, int chars) {
    if (text.size() <= chars)
        return text;
    int n = chars;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// Camera strip 310: four 16 x 16 pictures, red transparent.
QList<QIcon> stripIcons() {
    QImage strip(":/console/310.png");
    QList<QIcon> out;
    if (strip.isNull())
        return out;
    const int side = strip.height();
    QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFF0000)
                line[x] = 0;
    }
    for (int x = 0; x + side <= argb.width(); x += side)
        out << QIcon(QPixmap::fromImage(argb.copy(x, 0, side, side)));
    return out;
}

} // namespace

CNVRView::CNVRView(CMainFrame* frame, CEnvObj* env, QWidget* parent)
    : QWidget(parent),
      pm_pFrame(frame),
      pm_pEnv(env),
      pm_pShmSys(env ? env->m_F_p_GetShmSystem(true) : nullptr),
      m_nSortCommand(cmd::kSortFirst),
      m_pCommands(std::make_unique<dud::console::internal::CommandTable>()) {
    setFocusPolicy(Qt::StrongFocus);
    m_S_RegisterCommands();

    m_pTree = new CTreeCtrlEx(this);
    m_pTree->setObjectName(QString::number(vs_nTreeId));
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(true);
    m_pTree->setIconSize(QSize(16, 16));
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_pTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { m_S_Select(item); });
    connect(m_pTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = m_pTree->itemAt(at);
        if (!item)
            return;
        std::unique_ptr<QMenu> menu = m_F_p_BuildContextMenu(item);
        if (!menu)
            return;
        m_pTree->setFocus();
        menu->exec(m_pTree->viewport()->mapToGlobal(at));
    });

    m_pToolBar = new QToolBar(this);
    m_pToolBar->setObjectName(QString::number(vs_nToolBarId));
    m_pToolBar->setIconSize(QSize(16, 16));
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    m_pSortMenu = new QMenu(this);
    for (int id = cmd::kSortFirst; id <= cmd::kSortLast; ++id)
        m_pCommands->add(m_pSortMenu, id, QString())->setIcon(picture(id));
    connect(m_pSortMenu, &QMenu::aboutToShow, this, [this] { m_pCommands->refresh(m_pSortMenu); });
    m_pSortButton = new QToolButton(m_pToolBar);
    m_pSortButton->setObjectName("SortButton");
    m_pSortButton->setMenu(m_pSortMenu);
    m_pSortButton->setPopupMode(QToolButton::InstantPopup);
    m_pSortButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pToolBar->addWidget(m_pSortButton);
    QAction* list = m_pCommands->action(m_pToolBar, cmd::kPaneNvrManagement, QString());
    list->setIcon(picture(cmd::kPaneNvrManagement));
    m_pToolBar->addAction(list);

    m_S_ReloadTexts();
    m_S_UpdateSortButton();
    m_S_AdjustLayout();
}

CNVRView::~CNVRView() = default;

void CNVRView::m_S_RegisterCommands() {
    auto right = [this](int n) { return [this, n](int) { return pm_pFrame && pm_pFrame->m_F_b_HasRight(n); }; };
    auto withCamera = [this](int n) {
        return [this, n](int) { return m_bHasCamera && pm_pFrame && pm_pFrame->m_F_b_HasRight(n); };
    };
    // 1600 and 32782 are the recorder dialogs': disabled until their handler is supplied.
    m_pCommands->set(cmd::kPaneNvrSetting, cmd::kPaneNvrSetting, {}, right(cmd::kRightNvrSetting));
    m_pCommands->set(cmd::kPaneNvrManagement, cmd::kPaneNvrManagement, {}, right(cmd::kRightNvrSetting));
    m_pCommands->set(cmd::kPaneRemoteUI, cmd::kPaneRemoteUI, [this](int) { OnRemoteUISetting(); },
                     right(cmd::kRightNvrSetting));
    m_pCommands->set(cmd::kPaneAdvanced, cmd::kPaneAdvanced, [this](int) { OnAdvancedSetting(); },
                     right(cmd::kRightNvrSetting));
    m_pCommands->set(cmd::kPaneConnect, cmd::kPaneConnect, [this](int) { OnConnect(); }, withCamera(cmd::kRightLive));
    m_pCommands->set(cmd::kPaneDisconnect, cmd::kPaneDisconnect, [this](int) { OnDisconnect(); });
    m_pCommands->set(cmd::kPanePlayback, cmd::kPanePlayback, [this](int) { OnPlayback(); },
                     withCamera(cmd::kRightPlayback));
    m_pCommands->set(cmd::kPaneScreenFirst, cmd::kPaneScreenLast, [this](int id) { OnShowOnScreen(id); },
                     withCamera(cmd::kRightLive));
    m_pCommands->set(cmd::kSortFirst, cmd::kSortLast, [this](int id) { OnSort(id); }, {},
                     [this](int id) { return id == m_nSortCommand; });
    m_pCommands->setText(cmd::kSortFirst, cmd::kSortLast, [](int id) {
        const SortText& t = kSortTexts[id - cmd::kSortFirst];
        return ConsoleTexts::text(t.key, t.defaultText);
    });
}

void CNVRView::m_S_SetCommandHandler(int id, std::function<void()> handler) {
    using Handler = dud::console::internal::CommandTable::Handler;
    m_pCommands->setHandler(id, id, handler ? Handler([handler](int) { handler(); }) : Handler());
    m_pCommands->refreshAll();
}

bool CNVRView::m_F_b_RunCommand(int id) { return m_pCommands->run(id); }

bool CNVRView::m_F_b_IsCommandEnabled(int id) const { return m_pCommands->enabled(id); }

void CNVRView::m_S_ReloadTexts() {
    m_pSortButton->setToolTip(ConsoleTexts::text("NVRSort", "NVR Sort").left(63));
    for (QAction* act : m_pCommands->actions(cmd::kPaneNvrManagement))
        act->setToolTip(ConsoleTexts::text("NVRManagement", "NVR Management").left(63));
    m_pCommands->refreshAll();
}

void CNVRView::m_S_AdjustLayout() {
    const QRect area = rect();
    const int barHeight = m_pToolBar->sizeHint().height();
    m_pToolBar->setGeometry(area.left(), area.top(), area.width(), barHeight);
    m_pTree->setGeometry(area.left() + 1, area.top() + barHeight + 1, std::max(0, area.width() - 2),
                         std::max(0, area.height() - barHeight - 2));
}

void CNVRView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_S_AdjustLayout();
}

void CNVRView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(m_pTree->geometry().adjusted(-1, -1, 0, 0));
}

void CNVRView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_pTree->setFocus();
}

const stDef_TreeItem* CNVRView::s_F_p_GetRecord(const QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    const QVariant data = item->data(0, kRecordRole);
    if (!data.isValid() || data.toLongLong() == -1)
        return nullptr;
    return reinterpret_cast<const stDef_TreeItem*>(data.value<quintptr>());
}

int CNVRView::s_F_n_KeyNumber(const QString& key) {
    // As atoi: leading digits of the last three characters.
    int value = 0;
    for (const QChar c : key.right(3)) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

int CNVRView::s_F_n_Compare(int sort, const stDef_TreeItem& a, const stDef_TreeItem& b) {
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (sort) {
    case 32820: return order(s_F_n_KeyNumber(a.sKey), s_F_n_KeyNumber(b.sKey));
    case 32821: return order(a.sName, b.sName);   // QString orders by UTF-16 code units
    case 32822: return order(a.nCount, b.nCount);
    case 32823: return -order(s_F_n_KeyNumber(a.sKey), s_F_n_KeyNumber(b.sKey));
    case 32824: return -order(a.sName, b.sName);
    case 32825: return -order(a.nCount, b.nCount);
    default: return 0;
    }
}

void CNVRView::m_S_FillTree() {
    m_vNvrItems.clear();
    m_vCamItems.clear();
    m_pTree->clear();
    m_pTree->m_S_ClearColorFont();

    struct Recorder {
        stDef_TreeItem* record;
        std::vector<stDef_TreeItem*> cameras;
    };
    std::vector<Recorder> recorders;
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        const CXmlObj* xml = pm_pEnv->m_F_p_GetMemSysXML();
        if (xml->m_F_b_IsOpen()) {
            for (const std::string& key : childElements(*xml, "/root/NVR")) {
                const std::string path = "/root/NVR/" + key;
                auto nvr = std::make_unique<stDef_TreeItem>();
                nvr->sKey = cut(QString::fromStdString(key), stDef_TreeItem::vs_nKeyChars);
                nvr->sName = cut(QString::fromStdString(xml->m_F_s_GetValue(path, "Name", "")), stDef_TreeItem::vs_nNameChars);
                // Any type but the embedded one draws as a PC recorder (and offers no remote setup).
                nvr->nKind = xml->m_F_n_GetValueInt(path, "Type", 0) == 1 ? stDef_TreeItem::vs_nKindEmbedded
                                                                          : stDef_TreeItem::vs_nKindPC;
                nvr->nEnable = 1;
                nvr->nCount = xml->m_F_n_GetValueInt(path, "CamCount", 0);
                Recorder entry{nvr.get(), {}};
                // Each recorder takes its own camera elements, whatever its CamCount says.
                for (const std::string& camKey : childElements(*xml, path)) {
                    const std::string camPath = path + "/" + camKey;
                    auto cam = std::make_unique<stDef_TreeItem>();
                    cam->sKey = cut(QString::fromStdString(camKey), stDef_TreeItem::vs_nKeyChars);
                    cam->sName = cut(QString::fromStdString(xml->m_F_s_GetValue(camPath, "Name", "")),
                                     stDef_TreeItem::vs_nNameChars);
                    cam->nKind = stDef_TreeItem::vs_nKindCamera;
                    cam->nEnable = xml->m_F_n_GetValueInt(camPath, "Enable", 0);
                    entry.cameras.push_back(cam.get());
                    m_vCamItems.push_back(std::move(cam));
                }
                recorders.push_back(std::move(entry));
                m_vNvrItems.push_back(std::move(nvr));
            }
        }
    }

    const QList<QIcon> icons = stripIcons();
    auto icon = [&icons](int index) { return index < icons.size() ? icons[index] : QIcon(); };
    auto* root = new QTreeWidgetItem(m_pTree, QStringList{ConsoleTexts::text("NVRList", "NVR List")});
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    root->setIcon(0, icon(0));
    root->setData(0, kRecordRole, qlonglong(-1));
    for (const Recorder& nvr : recorders) {
        auto* item = new QTreeWidgetItem(root, QStringList{nvr.record->sName});
        item->setIcon(0, icon(nvr.record->nKind));
        item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(nvr.record)));
        for (stDef_TreeItem* cam : nvr.cameras) {
            auto* camItem = new QTreeWidgetItem(item, QStringList{cam->sName});
            camItem->setIcon(0, icon(stDef_TreeItem::vs_nKindCamera));
            camItem->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(cam)));
            if (cam->nEnable == 0)
                m_pTree->m_S_SetItemColor(camItem, vs_nDisabledCamera);
        }
    }
    root->setExpanded(true);
    m_S_SortTree();

    if (QTreeWidgetItem* first = root->child(0)) {
        m_pTree->setCurrentItem(first);
        m_S_Select(first);
    } else {
        m_sSelectedKey.clear();
        m_S_PublishNothingSelected();
    }
}

void CNVRView::m_S_SortTree() {
    QTreeWidgetItem* root = m_pTree->topLevelItem(0);
    if (!root)
        return;
    QTreeWidgetItem* current = m_pTree->currentItem();
    QList<QTreeWidgetItem*> children = root->takeChildren();
    std::stable_sort(children.begin(), children.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const stDef_TreeItem* ra = s_F_p_GetRecord(a);
        const stDef_TreeItem* rb = s_F_p_GetRecord(b);
        return ra && rb && s_F_n_Compare(m_nSortCommand, *ra, *rb) < 0;
    });
    root->addChildren(children);
    if (current)
        m_pTree->setCurrentItem(current);
}

void CNVRView::OnSort(int id) {
    if (id < cmd::kSortFirst || id > cmd::kSortLast || id == m_nSortCommand)
        return;
    m_nSortCommand = id;
    m_S_UpdateSortButton();
    m_S_SortTree();
    m_pCommands->refreshAll();
}

void CNVRView::m_S_UpdateSortButton() {
    m_pSortButton->setIcon(picture(m_nSortCommand));
    m_pToolBar->repaint();
}

void CNVRView::m_S_PublishNothingSelected() {
    if (!pm_pFrame)
        return;
    pm_pFrame->vm_nActivePane = 0;
    pm_pFrame->vm_bNvrSelected = false;
    pm_pFrame->vm_bNvrRemoteSetup = false;
    pm_pFrame->m_S_UpdateCommands();
}

void CNVRView::m_S_Select(QTreeWidgetItem* item) {
    if (!item)
        return;
    m_pTree->setCurrentItem(item);
    const QVariant data = item->data(0, kRecordRole);
    if (data.isValid() && data.toLongLong() == -1) {
        m_S_PublishNothingSelected();
        return;
    }
    const stDef_TreeItem* record = s_F_p_GetRecord(item);
    if (!record || record->nKind == stDef_TreeItem::vs_nKindCamera)
        return;
    m_sSelectedKey = record->sKey;
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        m_bHasCamera = !childElements(*pm_pEnv->m_F_p_GetMemSysXML(), "/root/NVR/" + m_sSelectedKey.toStdString()).empty();
    }
    if (pm_pFrame) {
        pm_pFrame->vm_nActivePane = 0;
        pm_pFrame->vm_bNvrHasCamera = m_bHasCamera;
        pm_pFrame->vm_bNvrSelected = true;
        pm_pFrame->vm_bNvrRemoteSetup = record->nKind != stDef_TreeItem::vs_nKindPC;
        pm_pFrame->m_S_UpdateCommands();
    }
    m_pCommands->refreshAll();
}

int CNVRView::m_F_n_MonitorCount() const {
    return pm_pShmSys ? std::min<int>(pm_pShmSys->byMonitorCount, CWndDivManagerBase::vs_nMaxScreen) : 0;
}

std::unique_ptr<QMenu> CNVRView::m_F_p_BuildContextMenu(QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    m_S_Select(item);
    const stDef_TreeItem* record = s_F_p_GetRecord(item);
    if (!record || record->nKind == stDef_TreeItem::vs_nKindCamera)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    QMenu* connectMenu = menu->addMenu(ConsoleTexts::text("Connect", "Connect"));
    m_pCommands->add(connectMenu, cmd::kPaneConnect, ConsoleTexts::text("Connect", "Connect"));
    m_pCommands->add(connectMenu, cmd::kPaneDisconnect, ConsoleTexts::text("Disconnect", "Disconnect"));
    QMenu* screens = menu->addMenu(ConsoleTexts::text("MultiScreen", "Multi Screen"));
    const QString screen = ConsoleTexts::text("Screen", "Show On Screen");
    for (int i = 0; i < m_F_n_MonitorCount(); ++i)
        m_pCommands->add(screens, cmd::kPaneScreenFirst + i, QString("%1 %2").arg(screen).arg(i + 1));
    m_pCommands->add(menu.get(), cmd::kPanePlayback, ConsoleTexts::text("Playback", "Playback"));
    menu->addSeparator();
    m_pCommands->add(menu.get(), cmd::kPaneNvrSetting, ConsoleTexts::text("NVRSetting", "NVR Setting"));
    if (record->nKind == stDef_TreeItem::vs_nKindEmbedded) {
        m_pCommands->add(menu.get(), cmd::kPaneRemoteUI, ConsoleTexts::text("NVRRemoteUISetting", "NVR Remote UI Setting"));
        m_pCommands->add(menu.get(), cmd::kPaneAdvanced, ConsoleTexts::text("NVRAdvancedSetting", "NVR Advanced Setting"));
    }
    return menu;
}

void CNVRView::OnConnect() {
    CWndDivManagerBase* wall = pm_pEnv->m_F_p_GetDivManagerLive();
    if (m_sSelectedKey.isEmpty() || !wall)
        return;
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        if (!pm_pEnv->m_F_p_GetMemSysXML()->m_F_b_IsOpen())
            return;
    }
    wall->m_S_SetDisplayModeAndID(CWndDivManagerBase::vs_nMainDiv, 0, m_sSelectedKey.toStdString());
    wall->m_S_SetQuad(CWndDivManagerBase::vs_nMainDiv, -1, nullptr);
    if (pm_pShmSys) {
        pm_pShmSys->byConnectKind = CMainFrame::vs_nConnectNvr;
        pm_pShmSys->byConnectNumber = static_cast<uint8_t>(s_F_n_KeyNumber(m_sSelectedKey));
    }
    pm_pEnv->vm_bLiveViewConnected = true;
    if (pm_pFrame)
        pm_pFrame->m_S_UpdateCommands();
}

void CNVRView::OnDisconnect() {
    if (pm_pFrame)
        pm_pFrame->m_S_DisconnectWall();
}

void CNVRView::OnShowOnScreen(int id) {
    const int screen = id - cmd::kPaneScreenFirst;
    CWndDivManagerBase* wall = pm_pEnv->m_F_p_GetDivManagerLive();
    if (m_sSelectedKey.isEmpty() || !wall || screen < 0 || screen >= CWndDivManagerBase::vs_nMaxScreen)
        return;
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        if (!pm_pEnv->m_F_p_GetMemSysXML()->m_F_b_IsOpen())
            return;
    }
    stShowDivOnScreen request;
    request.nScreen = screen;
    wall->m_F_n_ShowDivOnScreen(request);
    wall->m_S_SetDisplayModeAndID(screen, 0, m_sSelectedKey.toStdString());
    wall->m_S_SetQuad(screen, -1, nullptr);
}

void CNVRView::OnPlayback() {
    if (m_sSelectedKey.isEmpty() || !pm_pFrame)
        return;
    pm_pFrame->m_S_SendPlayerCmd("NVR_ID=" + m_sSelectedKey.mid(1));
}

void CNVRView::OnRemoteUISetting() {
    if (m_sSelectedKey.isEmpty())
        return;
    gLib_S_RemoteUICtrl(m_sSelectedKey.toStdString().c_str(), pm_pEnv);
}

void CNVRView::OnAdvancedSetting() {
    if (m_sSelectedKey.isEmpty())
        return;
    const std::string path = "/root/NVR/" + m_sSelectedKey.toStdString();
    std::string ip, kirv;
    int port = 0, dstType = 0;
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        const CXmlObj* xml = pm_pEnv->m_F_p_GetMemSysXML();
        ip = xml->m_F_s_GetValue(path, "IP", "");
        port = xml->m_F_n_GetValueInt(path, "HttpPort", 0);
        dstType = xml->m_F_n_GetValueInt(path, "DstType", 0);
        kirv = xml->m_F_s_GetValue(path, "KIRV", "");
    }
    if (dstType != 2) {
        m_S_OpenBrowser(ip, port);
        return;
    }
    CWndNvrBase* nvr = CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(s_F_n_KeyNumber(m_sSelectedKey), this, pm_pEnv);
    if (!nvr)
        return;
    bool found = false;
    // The look-up may take seconds: off the GUI thread, so the heartbeat keeps beating.
    dud::consoleshared::BusyState::run("dud-kirv", [&] { found = nvr->m_F_b_KirvToIpPort(kirv, ip, port); });
    CWndNvrBase::s_S_ReleaseNvrObject(&nvr);
    if (found)
        m_S_OpenBrowser(ip, port);
}

void CNVRView::m_S_OpenBrowser(const std::string& host, int port) {
    // Host and port are configuration text and a network reply: each set apart, so neither can
    // change the scheme or add a path.
    QUrl url;
    url.setScheme("http");
    url.setHost(QString::fromStdString(host), QUrl::StrictMode);
    if (port >= 1 && port <= 65535)
        url.setPort(port);
    if (host.empty() || port < 1 || port > 65535 || !url.isValid() || url.host().isEmpty()) {
        CSFunc::s_S_Debug("DUD: the recorder's web address (\"%s\", port %d) is not valid; nothing is opened",
                          host.c_str(), port);
        return;
    }
    if (!QDesktopServices::openUrl(url))
        CSFunc::s_S_Debug("DUD: no web browser took %s", url.toString().toStdString().c_str());
}
