/*
 * Provides the tree, toolbar, sorting, selection and context menu of a console pane, steered by a
 * table of ids and texts that the derived class passes in. A fill clears the records, adds new
 * ones, calls m_F_p_BuildTree and ends with m_S_FinishFill, which sorts and selects the first
 * entry. Tree items hold plain pointers to records that m_vRecords owns, so the two must be
 * cleared together. A click goes through m_S_Select, which stores the key and the child flag, has
 * the derived class publish them and refreshes the commands.
 */
#include <console/CTreePane.h>

#include <console/CMainFrame.h>

#include "../ConsoleResources.h"
#include "../ConsoleTexts.h"
#include "../menus/CommandIds.h"
#include "../menus/CommandTable.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CWndDivManagerBase.h>
#include <controls/CTreeCtrlEx.h>

#include <common/CXmlObj.h>
#include <platform/LeadingNumber.h>

#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

using dud::console::ConsoleTexts;
namespace cmd = dud::console::cmd;

namespace {

constexpr int kRecordRole = Qt::UserRole;

QIcon picture(int id) { return QIcon(QString(":/console/%1.png").arg(id)); }

// A strip of square pictures side by side; pure red is transparent.
QList<QIcon> stripIcons(const char* resource) {
    QImage strip(resource);
    QList<QIcon> out;
    if (strip.isNull())
        return out;
    // The height gives the side of one picture: a strip of 70 by 16 yields four icons at x 0, 16,
    // 32 and 48, and the last 6 columns are dropped.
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

CTreePane::CTreePane(const stDef_TreePaneTable& table, CMainFrame* frame, CEnvObj* env, QWidget* parent)
    : QWidget(parent),
      m_rTable(table),
      pm_pFrame(frame),
      pm_pEnv(env),
      pm_pShmSys(env ? env->m_F_p_GetShmSystem(true) : nullptr),
      m_nSortCommand(cmd::kSortFirst),
      m_pCommands(std::make_unique<dud::console::internal::CommandTable>()) {
    // The resources must be registered before the icon strip is loaded, as its path points into
    // them.
    dud::console::initConsoleResources();
    m_lstIcons = stripIcons(table.sStrip);
    setFocusPolicy(Qt::StrongFocus);
    m_pCommands->set(cmd::kSortFirst, cmd::kSortLast, [this](int id) { OnSort(id); }, {},
                     [this](int id) { return id == m_nSortCommand; });
    m_pCommands->setText(cmd::kSortFirst, cmd::kSortLast, [this](int id) {
        const stDef_TreePaneTable::Text& t = m_rTable.sortTexts[size_t(id - cmd::kSortFirst)];
        return ConsoleTexts::text(t.key, t.defaultText);
    });

    m_pTree = new CTreeCtrlEx(this);
    m_pTree->setObjectName(QString::number(table.nTreeId));
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(true);
    m_pTree->setIconSize(QSize(16, 16));
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_pTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { m_S_Select(item); });
    // The position is in viewport coordinates, which itemAt expects and which the viewport maps to
    // the screen below. exec blocks until the menu closes, and the unique_ptr then destroys the
    // menu.
    connect(m_pTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = m_pTree->itemAt(at);
        if (!item)
            return;
        std::unique_ptr<QMenu> menu = m_F_p_ContextMenu(item);
        if (!menu)
            return;
        m_pTree->setFocus();
        menu->exec(m_pTree->viewport()->mapToGlobal(at));
    });

    m_pToolBar = new QToolBar(this);
    m_pToolBar->setObjectName(QString::number(table.nToolBarId));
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
    QAction* list = m_pCommands->action(m_pToolBar, table.nListCommand, QString());
    list->setIcon(picture(table.nListCommand));
    m_pToolBar->addAction(list);

    m_S_UpdateSortButton();
    m_S_AdjustLayout();
}

CTreePane::~CTreePane() = default;

// An empty handler is stored as an empty Handler and not wrapped: the wrapper would count as a
// handler and throw when called.
void CTreePane::m_S_SetCommandHandler(int id, std::function<void()> handler) {
    using Handler = dud::console::internal::CommandTable::Handler;
    m_pCommands->setHandler(id, id, handler ? Handler([handler](int) { handler(); }) : Handler());
    m_pCommands->refreshAll();
}

bool CTreePane::m_F_b_RunCommand(int id) { return m_pCommands->run(id); }

bool CTreePane::m_F_b_IsCommandEnabled(int id) const { return m_pCommands->enabled(id); }

void CTreePane::m_S_ReloadTexts() {
    m_pSortButton->setToolTip(ConsoleTexts::text(m_rTable.sortTip.key, m_rTable.sortTip.defaultText).left(63));
    for (QAction* act : m_pCommands->actions(m_rTable.nListCommand))
        act->setToolTip(ConsoleTexts::text(m_rTable.listTip.key, m_rTable.listTip.defaultText).left(63));
    m_pCommands->refreshAll();
}

// The toolbar takes the top and the tree the rest, less one pixel around it for the frame drawn in
// paintEvent. With a pane of 200 by 300 and a bar of 26, the tree is 198 by 272 at (1, 27).
void CTreePane::m_S_AdjustLayout() {
    const QRect area = rect();
    const int barHeight = m_pToolBar->sizeHint().height();
    m_pToolBar->setGeometry(area.left(), area.top(), area.width(), barHeight);
    m_pTree->setGeometry(area.left() + 1, area.top() + barHeight + 1, std::max(0, area.width() - 2),
                         std::max(0, area.height() - barHeight - 2));
}

void CTreePane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_S_AdjustLayout();
}

void CTreePane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // With a thin pen drawRect reaches one pixel beyond the rectangle's width and height, so
    // moving just the left and top edges out frames the tree on all four sides.
    painter.drawRect(m_pTree->geometry().adjusted(-1, -1, 0, 0));
}

void CTreePane::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_pTree->setFocus();
}

// Gives null for the root, whose mark is -1, and for an item without data. The pointer is good
// until m_S_ClearRecords.
const stDef_TreeItem* CTreePane::s_F_p_GetRecord(const QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    const QVariant data = item->data(0, kRecordRole);
    if (!data.isValid() || data.toLongLong() == -1)
        return nullptr;
    return reinterpret_cast<const stDef_TreeItem*>(data.value<quintptr>());
}

int CTreePane::s_F_n_KeyNumber(const QString& key) {
    // As atoi: leading digits of the last three characters.
    return int(dud::platform::readLeadingNumber(key.right(3).toStdString(), dud::platform::NumberFront::Digits, 999)
                   .value);
}

// Negative when a comes first. Keys compare by number, so N002 precedes N010. The descending
// commands, such as 32823, negate the ascending result, and an unknown command treats both as
// equal.
int CTreePane::s_F_n_Compare(int sort, const stDef_TreeItem& a, const stDef_TreeItem& b) {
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

std::vector<std::string> CTreePane::s_F_v_ChildElements(const CXmlObj& xml, const std::string& path) {
    std::vector<std::string> names;
    xml.m_F_n_GetChildKey(path, names);
    // Names such as #text and #comment belong to XML nodes that are not elements; kept, they would
    // count as recorders or cameras.
    std::erase_if(names, [](const std::string& n) { return n.empty() || n[0] == '#'; });
    return names;
}

bool CTreePane::m_F_b_SystemOpen() const {
    auto lock = pm_pEnv->m_F_o_LockSysXml();
    return pm_pEnv->m_F_p_GetMemSysXML()->m_F_b_IsOpen();
}

// Records are allocated one by one so that their addresses hold while the vector grows; branches
// and tree items keep those addresses.
stDef_TreeItem* CTreePane::m_F_p_NewRecord() {
    m_vRecords.push_back(std::make_unique<stDef_TreeItem>());
    return m_vRecords.back().get();
}

// The items go first, because they point to the records.
void CTreePane::m_S_ClearRecords() {
    m_pTree->clear();
    m_vRecords.clear();
}

// Clears the items but not the records, since the branches passed in point to them.
QTreeWidgetItem* CTreePane::m_F_p_BuildTree(const std::vector<stDef_Branch>& branches) {
    m_pTree->clear();
    auto* root = new QTreeWidgetItem(m_pTree, QStringList{ConsoleTexts::text(m_rTable.rootText.key,
                                                                            m_rTable.rootText.defaultText)});
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    root->setIcon(0, m_lstIcons.value(0));
    root->setData(0, kRecordRole, qlonglong(-1));
    auto add = [this](QTreeWidgetItem* parent, const stDef_TreeItem* record, int picture) {
        auto* item = new QTreeWidgetItem(parent, QStringList{record->sName});
        item->setIcon(0, m_lstIcons.value(picture));
        item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
        return item;
    };
    for (const stDef_Branch& branch : branches) {
        QTreeWidgetItem* item = add(root, branch.record, branch.picture);
        for (const stDef_TreeItem* child : branch.children)
            add(item, child, branch.childPicture);
    }
    return root;
}

// Sorts before selecting, so that the entry selected is the first in the current order. An empty
// tree drops the old key, or the commands would go on acting on an entry that is gone.
void CTreePane::m_S_FinishFill(QTreeWidgetItem* root) {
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

// Sorts the top entries; children move along with their parent and keep their own order. The sort
// is stable, so two recorders with 8 cameras each stay in the order they had before a sort by
// camera count.
void CTreePane::m_S_SortTree() {
    QTreeWidgetItem* root = m_pTree->topLevelItem(0);
    if (!root)
        return;
    // Taking the children out makes the tree lose a current item among them. The pointer stays
    // good, since the items are moved and not deleted, so it can be set again afterwards.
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

void CTreePane::OnSort(int id) {
    if (id < cmd::kSortFirst || id > cmd::kSortLast || id == m_nSortCommand)
        return;
    // The new command is stored first, because the button icon and the comparison read it.
    m_nSortCommand = id;
    m_S_UpdateSortButton();
    m_S_SortTree();
    m_pCommands->refreshAll();
}

void CTreePane::m_S_UpdateSortButton() {
    m_pSortButton->setIcon(picture(m_nSortCommand));
    m_pToolBar->repaint();
}

// Puts the selected entry on the main live division. Returns false, with nothing changed, when no
// key is selected, there is no live wall or the XML is not open. Shared memory is optional:
// without it the connect goes ahead, but kind and number are not noted there.
bool CTreePane::m_F_b_ConnectWall(int mode, int layout, int kind) {
    CWndDivManagerBase* wall = pm_pEnv->m_F_p_GetDivManagerLive();
    if (m_sSelectedKey.isEmpty() || !wall || !m_F_b_SystemOpen())
        return false;
    wall->m_S_SetDisplayModeAndID(CWndDivManagerBase::vs_nMainDiv, mode, m_sSelectedKey.toStdString());
    wall->m_S_SetQuad(CWndDivManagerBase::vs_nMainDiv, layout, nullptr);
    if (pm_pShmSys) {
        pm_pShmSys->byConnectKind = static_cast<uint8_t>(kind);
        pm_pShmSys->byConnectNumber = static_cast<uint8_t>(s_F_n_KeyNumber(m_sSelectedKey));
    }
    pm_pEnv->vm_bLiveViewConnected = true;
    if (pm_pFrame)
        pm_pFrame->m_S_UpdateCommands();
    return true;
}

// Screens count from 0 to vs_nMaxScreen - 1, and a number outside that range is ignored. Unlike
// m_F_b_ConnectWall, this leaves the connected flag and the shared memory alone.
void CTreePane::m_S_ShowOnScreen(int screen, int mode, int layout) {
    CWndDivManagerBase* wall = pm_pEnv->m_F_p_GetDivManagerLive();
    if (m_sSelectedKey.isEmpty() || !wall || screen < 0 || screen >= CWndDivManagerBase::vs_nMaxScreen ||
        !m_F_b_SystemOpen())
        return;
    stShowDivOnScreen request;
    request.nScreen = screen;
    wall->m_F_n_ShowDivOnScreen(request);
    wall->m_S_SetDisplayModeAndID(screen, mode, m_sSelectedKey.toStdString());
    wall->m_S_SetQuad(screen, layout, nullptr);
}

// True for the direct children of the root. A camera has a record too, so the parent has to be
// tested as well.
bool CTreePane::s_F_b_IsTopItem(const QTreeWidgetItem* item) {
    return item && s_F_p_GetRecord(item) && s_F_b_IsRoot(item->parent());
}

// Makes an item current and, for a top entry, the target of the commands. The root just publishes
// that nothing is selected; a child changes neither the key nor what was published.
void CTreePane::m_S_Select(QTreeWidgetItem* item) {
    if (!item)
        return;
    m_pTree->setCurrentItem(item);
    if (s_F_b_IsRoot(item)) {
        m_S_PublishNothingSelected();
        return;
    }
    if (!s_F_b_IsTopItem(item))
        return;
    const stDef_TreeItem* record = s_F_p_GetRecord(item);
    m_sSelectedKey = record->sKey;
    {
        // Looks for children under a path such as /root/NVR/N001. The flag must be set before the
        // publish and refresh below, which use it, and the lock ends first so that the frame's
        // code does not run under it.
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        m_bHasChildren = !s_F_v_ChildElements(*pm_pEnv->m_F_p_GetMemSysXML(),
                                              std::string(m_rTable.sElementRoot) + "/" + m_sSelectedKey.toStdString())
                              .empty();
    }
    m_S_PublishSelected(*record);
    m_pCommands->refreshAll();
}

bool CTreePane::s_F_b_IsRoot(const QTreeWidgetItem* item) {
    const QVariant data = item ? item->data(0, kRecordRole) : QVariant();
    return data.isValid() && data.toLongLong() == -1;
}

// The screen entries use consecutive ids from nScreenFirst but labels from 1, so the id of screen
// 0 reads "Show On Screen 1" in the default text.
std::unique_ptr<QMenu> CTreePane::m_F_p_NewContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    QMenu* connectMenu = menu->addMenu(ConsoleTexts::text("Connect", "Connect"));
    m_pCommands->add(connectMenu, m_rTable.nConnect, ConsoleTexts::text("Connect", "Connect"));
    m_pCommands->add(connectMenu, m_rTable.nDisconnect, ConsoleTexts::text("Disconnect", "Disconnect"));
    QMenu* screens = menu->addMenu(ConsoleTexts::text("MultiScreen", "Multi Screen"));
    const QString screen = ConsoleTexts::text("Screen", "Show On Screen");
    for (int i = 0; i < m_F_n_MonitorCount(); ++i)
        m_pCommands->add(screens, m_rTable.nScreenFirst + i, QString("%1 %2").arg(screen).arg(i + 1));
    m_pCommands->add(menu.get(), m_rTable.nPlayback, ConsoleTexts::text("Playback", "Playback"));
    menu->addSeparator();
    m_pCommands->add(menu.get(), m_rTable.nSetting,
                     ConsoleTexts::text(m_rTable.settingText.key, m_rTable.settingText.defaultText));
    return menu;
}

// Without shared memory the menu has no screen entries. The cap keeps them within the screens that
// m_S_ShowOnScreen accepts.
int CTreePane::m_F_n_MonitorCount() const {
    return pm_pShmSys ? std::min<int>(pm_pShmSys->byMonitorCount, CWndDivManagerBase::vs_nMaxScreen) : 0;
}
