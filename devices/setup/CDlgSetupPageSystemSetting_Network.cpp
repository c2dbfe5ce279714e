/*
 * Lets the user view and change a recorder's network settings. The controls are built first, then
 * filled from two documents: SystemXML holds the settings, the systeminfo reply holds status
 * values such as the MAC address. The enabling rules run after that, because filling the check
 * boxes does not trigger them; a later click on a check box runs its rule again. Edits stay in the
 * controls until onApply copies them into SystemXML, while the DDNS test sends the current control
 * values straight to the recorder. The control pointers are null until onInitDialog has run, and
 * the other methods use them unchecked.
 */
#include "CDlgSetupPageSystemSetting_Network.h"

#include "src/RecorderRequest.h"
#include "SetupTexts.h"
#include "SetupWidgets.h"

#include <common/CHTTP.h>
#include <common/CXmlObj.h>
#include <devices/CBrandCatalogue.h>
#include <devices/CWndNvrEmbedded.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using dud::devices::addFieldRow;
using dud::devices::IpAddressEdit;
using dud::devices::named;
using dud::devices::readOnlyEdit;
using dud::devices::setupLabel;
using dud::devices::setupText;

namespace {

// Element paths; the attribute names are given at each use. kLocal is looked up in the systeminfo
// reply, the others in SystemXML, so a path must be paired with the right document or the lookup
// yields just its default.
constexpr char kNetwork[] = "/root/system/network/network";
constexpr char kPPPoE[] = "/root/system/network/pppoe";
constexpr char kUPnP[] = "/root/system/network/UPnP";
constexpr char kTraversal[] = "/root/system/network/UPnP_Traversal";
constexpr char kServer[] = "/root/system/network/server";
constexpr char kDDNS[] = "/root/system/network/DDNS";
constexpr char kLocal[] = "/root/Local";
// Shown as the current IP until a test succeeds and again after one fails. It is display text and
// is not written to SystemXML.
constexpr char kUnknown[] = "Unknow";
constexpr int32_t kDdnsTestTimeoutMs = 5000;

// The address in a DDNS test reply's Msg ("label = address"): the text after the first "=" up to
// a second one, without blanks; empty when there is no "=".
QString ddnsReplyAddress(const std::string& msg) {
    // For "IP = a.b.c.d" the "=" is at position 3, the text after it is " a.b.c.d", and the result
    // is "a.b.c.d".
    const size_t equals = msg.find('=');
    if (equals == std::string::npos)
        return {};
    std::string address = msg.substr(equals + 1);
    // Without a second "=" find returns npos, and substr(0, npos) keeps the whole rest. For
    // "x=1=2" the text here is "1=2" and becomes "1".
    address = address.substr(0, address.find('='));
    // remove_if moves the kept characters forward and erase cuts off the leftover tail. Blanks
    // inside the text go as well as those at its ends; other white space, such as a line break,
    // stays.
    address.erase(std::remove_if(address.begin(), address.end(), [](char c) { return c == ' ' || c == '\t'; }),
                  address.end());
    return QString::fromStdString(address);
}

// The echo mode affects the display alone: text() still returns what was typed or loaded, which
// m_S_Fill, onApply and the DDNS test rely on.
QLineEdit* passwordEdit(QWidget* parent, const char* name) {
    auto* edit = dud::devices::named(new QLineEdit(parent), name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

CDlgSetupPageSystemSetting_Network::CDlgSetupPageSystemSetting_Network(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Network") {}

// The controls are children of the page or of its group boxes, so Qt deletes them with the page
// and nothing is released by hand.
CDlgSetupPageSystemSetting_Network::~CDlgSetupPageSystemSetting_Network() = default;

// Order matters: the rules read the check boxes, so these must exist and hold their stored state
// first. When the page is not filled the boxes are unchecked, so the rules then disable the PPPoE,
// UPnP, traversal, server and DDNS fields and leave the LAN address fields editable.
void CDlgSetupPageSystemSetting_Network::onInitDialog() {
    m_S_Build();
    if (m_pNvrEmbedded && m_pNvrEmbedded->m_F_p_GetSystemXml()->m_F_b_IsOpen() &&
        m_pNvrEmbedded->m_F_p_GetSysInfoXml()->m_F_b_IsOpen())
        m_S_Fill();
    // OnDNSFromDHCP is missing from this list because OnDHCP ends by calling it.
    OnDHCP();
    OnPPPoE();
    OnUPnP();
    OnTraversal();
    OnServer();
    OnDDNS();
}

// Creates the controls with the page as parent; adding them to a group's grid makes Qt move them
// into that group box. Each control gets an object name through named or one of the edit helpers,
// and those names are part of the page's contract listed in the header.
void CDlgSetupPageSystemSetting_Network::m_S_Build() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    const QString characters = setupText(nvr, "Characters", "Characters");
    const QString enable = setupText(nvr, "Enable", "Enable");
    const QString account = setupLabel(nvr, "Account", "Account");
    const QString password = setupLabel(nvr, "Password", "Password");
    const QString test = setupText(nvr, "Test", "Test");

    // Starts a titled box whose enabling check box fills row 0 across both columns, and returns
    // the box for the page layout with the grid for further rows. The check box therefore has to
    // be created before its group, as each section below does.
    auto group = [&](const char* key, const char* text, QCheckBox* enabler) {
        auto* box = new QGroupBox(setupText(nvr, key, text), this);
        auto* grid = new QGridLayout(box);
        if (enabler)
            grid->addWidget(enabler, 0, 0, 1, 2);
        return std::pair{box, grid};
    };

    // Network
    m_pDHCP = named(new QCheckBox(setupText(nvr, "ObtainIPAddressautomatically", "Obtain IP Address automatically (DHCP)"),
                                  this),
                    "DHCP");
    auto [networkBox, network] = group("Network", "Network", m_pDHCP);
    m_pMAC = readOnlyEdit(this, "MAC");
    m_pIPAddress = named(new IpAddressEdit(this), "IPAddress");
    m_pAddressTest = named(new QPushButton(test, this), "AddressTest");
    m_pSubMask = named(new IpAddressEdit(this), "SubMask");
    m_pGateWay = named(new IpAddressEdit(this), "GateWay");
    m_pDNSFromDHCP = named(new QCheckBox(setupText(nvr, "ObtainDNSfromDHCP", "Obtain DNS from DHCP"), this), "DHCPgetDNS");
    m_pPrimaryDNS = named(new IpAddressEdit(this), "PrimaryDNS");
    m_pSecondDNS = named(new IpAddressEdit(this), "SecondDNS");
    addFieldRow(network, setupLabel(nvr, "MAC", "MAC Address"), {m_pMAC});
    addFieldRow(network, setupLabel(nvr, "IPAddress", "IP Address"), {m_pIPAddress, m_pAddressTest});
    addFieldRow(network, setupLabel(nvr, "SubnetMask", "Subnet Mask"), {m_pSubMask});
    addFieldRow(network, setupLabel(nvr, "Gateway", "Gateway"), {m_pGateWay});
    // rowCount() is the index just past the last row, so the check box lands below the rows added
    // so far. The calls must stay in display order.
    network->addWidget(m_pDNSFromDHCP, network->rowCount(), 0, 1, 2);
    addFieldRow(network, setupLabel(nvr, "PrimaryDNS", "Primary DNS"), {m_pPrimaryDNS});
    addFieldRow(network, setupLabel(nvr, "SecondaryDNS", "Secondary DNS"), {m_pSecondDNS});

    // PPPoE
    m_pPPPoE = named(new QCheckBox(enable, this), "isPPPOE");
    auto [pppoeBox, pppoe] = group("PPPoE", "PPPoE", m_pPPPoE);
    m_pPPPoEUser = named(new QLineEdit(this), "PPPOEUser");
    m_pPPPoEPassword = passwordEdit(this, "PPPOEPassword");
    m_pPPPoEIP = readOnlyEdit(this, "PPPoE_IP");
    m_pPPPoESubMask = readOnlyEdit(this, "PPPoE_SubMask");
    m_pPPPoEGateway = readOnlyEdit(this, "PPPoE_Gateway");
    m_pPPPoEStatus = readOnlyEdit(this, "PPPoE_Status");
    const QString hint64 = QStringLiteral("(64 ") + characters + QStringLiteral(")");
    addFieldRow(pppoe, account, {m_pPPPoEUser, new QLabel(hint64, this)});
    addFieldRow(pppoe, password, {m_pPPPoEPassword, new QLabel(hint64, this)});
    addFieldRow(pppoe, setupLabel(nvr, "IPAddress", "IP Address"), {m_pPPPoEIP});
    addFieldRow(pppoe, setupLabel(nvr, "SubnetMask", "Subnet Mask"), {m_pPPPoESubMask});
    addFieldRow(pppoe, setupLabel(nvr, "Gateway", "Gateway"), {m_pPPPoEGateway});
    addFieldRow(pppoe, setupLabel(nvr, "Status", "Status"), {m_pPPPoEStatus});

    // UPnP
    m_pUPnP = named(new QCheckBox(enable, this), "UPnPEnable");
    auto [upnpBox, upnp] = group("UPnP", "UPnP", m_pUPnP);
    m_pFriendlyName = readOnlyEdit(this, "FriendlyName");
    addFieldRow(upnp, setupLabel(nvr, "Friendly", "Friendly"), {m_pFriendlyName});

    // UPnP Traversal
    m_pTraversal = named(new QCheckBox(enable, this), "TraversalEnable");
    auto [traversalBox, traversal] = group("UPnPTraversal", "UPnP Traversal", m_pTraversal);
    m_pMinPort = named(new QLineEdit(this), "MinPort");
    m_pMaxPort = named(new QLineEdit(this), "MaxPort");
    m_pExternalAddress = readOnlyEdit(this, "ExternalAddress");
    // The two port edits and the "~" share one holder widget, so that the row treats them as a
    // single field. Its margins are zero to keep the edits in line with the fields of the other
    // rows.
    auto* range = new QWidget(this);
    auto* rangeRow = new QHBoxLayout(range);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    rangeRow->addWidget(m_pMinPort);
    rangeRow->addWidget(new QLabel(QStringLiteral("~"), range));
    rangeRow->addWidget(m_pMaxPort);
    addFieldRow(traversal, setupLabel(nvr, "PortRange", "Port Range"), {range, new QLabel(QStringLiteral("(1 ~ 65535)"), this)});
    addFieldRow(traversal, setupLabel(nvr, "ExternalIPAddress", "External IP Address"), {m_pExternalAddress});

    // Server
    m_pServerRun = named(new QCheckBox(enable, this), "ServerRun");
    auto [serverBox, server] = group("Server", "Server", m_pServerRun);
    m_pHTTPPort = named(new QLineEdit(this), "HTTPPort");
    m_pRTSPPort = named(new QLineEdit(this), "RTSPPort");
    m_pRTSPOverHTTP = named(new QCheckBox(setupText(nvr, "RTSPOverHTTP", "RTSP Over HTTP"), this), "RTSPOverHTTP");
    addFieldRow(server, setupLabel(nvr, "HTTPPort", "HTTP Port"), {m_pHTTPPort});
    addFieldRow(server, setupLabel(nvr, "RTSPPort", "RTSP Port"), {m_pRTSPPort});
    server->addWidget(m_pRTSPOverHTTP, server->rowCount(), 0, 1, 2);

    // DDNS
    m_pDDNS = named(new QCheckBox(enable, this), "DDNSEnable");
    auto [ddnsBox, ddns] = group("DDNS", "DDNS", m_pDDNS);
    m_pDDNSServer = named(new QComboBox(this), "DDNSServer");
    m_pDDNSHost = named(new QLineEdit(this), "DDNSHost");
    m_pDDNSUID = named(new QLineEdit(this), "DDNSUID");
    m_pDDNSPWD = passwordEdit(this, "DDNSPWD");
    m_pCurrentIP = readOnlyEdit(this, "CurrentIP");
    m_pDDNSTest = named(new QPushButton(test, this), "DDNSTest");
    const QString hint22 = QStringLiteral("(22 ") + characters + QStringLiteral(")");
    addFieldRow(ddns, setupLabel(nvr, "ServerName", "Server Name"), {m_pDDNSServer});
    addFieldRow(ddns, setupLabel(nvr, "HostName", "Host Name"),
                {m_pDDNSHost, new QLabel(QStringLiteral("(1 ~ 30 ") + characters + QStringLiteral(")"), this)});
    addFieldRow(ddns, account, {m_pDDNSUID, new QLabel(hint22, this)});
    addFieldRow(ddns, password, {m_pDDNSPWD, new QLabel(hint22, this)});
    addFieldRow(ddns, setupLabel(nvr, "CurrentIP", "Current IP"), {m_pCurrentIP});
    // Placed in column 1, under the fields and not under their labels.
    ddns->addWidget(m_pDDNSTest, ddns->rowCount(), 1, Qt::AlignLeft);

    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    // The boxes already have the page as parent; these lists decide just the column and the order
    // from top to bottom. The stretch added after them takes up the spare height, so the boxes
    // stay at the top.
    for (QGroupBox* box : {networkBox, pppoeBox})
        left->addWidget(box);
    for (QGroupBox* box : {upnpBox, traversalBox, serverBox, ddnsBox})
        right->addWidget(box);
    left->addStretch(1);
    right->addStretch(1);
    columns->addLayout(left);
    columns->addLayout(right);

    // clicked is emitted for user clicks but not for setChecked, so m_S_Fill can set the boxes in
    // any order without starting a rule halfway through. In return, code that changes a box must
    // call its rule itself, as onInitDialog and OnDHCP do.
    connect(m_pDHCP, &QCheckBox::clicked, this, [this] { OnDHCP(); });
    connect(m_pDNSFromDHCP, &QCheckBox::clicked, this, [this] { OnDNSFromDHCP(); });
    connect(m_pPPPoE, &QCheckBox::clicked, this, [this] { OnPPPoE(); });
    connect(m_pUPnP, &QCheckBox::clicked, this, [this] { OnUPnP(); });
    connect(m_pTraversal, &QCheckBox::clicked, this, [this] { OnTraversal(); });
    connect(m_pServerRun, &QCheckBox::clicked, this, [this] { OnServer(); });
    connect(m_pDDNS, &QCheckBox::clicked, this, [this] { OnDDNS(); });
    connect(m_pAddressTest, &QPushButton::clicked, this, [this] { dud::devices::showNoCgi(this); });
    connect(m_pDDNSTest, &QPushButton::clicked, this, [this] { OnDDNSTest(); });
}

// Needs both documents open, which onInitDialog checks, and dereferences them directly. A missing
// attribute gives empty text or an unchecked box.
void CDlgSetupPageSystemSetting_Network::m_S_Fill() {
    const CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetSystemXml();
    const CXmlObj& si = *m_pNvrEmbedded->m_F_p_GetSysInfoXml();
    auto text = [](const CXmlObj& doc, const char* path, const char* attr) {
        return QString::fromStdString(doc.m_F_s_GetValue(path, attr, ""));
    };
    // Reads SystemXML alone, whereas text takes the document as an argument because status values
    // come from the systeminfo reply. A value other than 0 counts as checked, so a stored 2 shows
    // as checked and is written back as 1.
    auto check = [&](QCheckBox* box, const char* path, const char* attr) {
        box->setChecked(sx.m_F_n_GetValueInt(path, attr, 0) != 0);
    };

    check(m_pDHCP, kNetwork, "DHCPType");
    m_pMAC->setText(text(si, kLocal, "MAC"));
    m_pIPAddress->setAddress(text(sx, kNetwork, "IPAddress"));
    m_pSubMask->setAddress(text(sx, kNetwork, "SubMask"));
    m_pGateWay->setAddress(text(sx, kNetwork, "GateWay"));
    check(m_pDNSFromDHCP, kNetwork, "DHCPgetDNS");
    m_pPrimaryDNS->setAddress(text(sx, kNetwork, "PrimaryDNS"));
    m_pSecondDNS->setAddress(text(sx, kNetwork, "SecondDNS"));
    check(m_pPPPoE, kPPPoE, "isPPPOE");
    m_pPPPoEUser->setText(text(sx, kPPPoE, "PPPOEUser"));
    m_pPPPoEPassword->setText(text(sx, kPPPoE, "PPPOEPassword"));
    m_pPPPoEIP->setText(text(si, kLocal, "PPPoE_IP"));
    m_pPPPoESubMask->setText(text(si, kLocal, "PPPoE_SubMask"));
    m_pPPPoEGateway->setText(text(si, kLocal, "PPPoE_Gateway"));
    m_pPPPoEStatus->setText(text(si, kLocal, "PPPoE_Status"));
    check(m_pUPnP, kUPnP, "Enable");
    m_pFriendlyName->setText(text(si, kLocal, "FriendlyName"));
    check(m_pTraversal, kTraversal, "Enable");
    m_pMinPort->setText(text(sx, kTraversal, "MinPort"));
    m_pMaxPort->setText(text(sx, kTraversal, "MaxPort"));
    m_pExternalAddress->setText(QStringLiteral("http://:") + text(si, kLocal, "ExternalPort"));
    check(m_pServerRun, kServer, "ServerRun");
    m_pHTTPPort->setText(text(sx, kServer, "HTTPPort"));
    m_pRTSPPort->setText(text(sx, kServer, "RTSPPort"));
    check(m_pRTSPOverHTTP, kServer, "RTSPOverHTTP");
    check(m_pDDNS, kDDNS, "Enable");
    // Emptied first so that filling again would not list the two servers twice.
    m_pDDNSServer->clear();
    for (int32_t i = 0; i < 2; ++i)
        m_pDDNSServer->addItem(QString::fromStdString(CBrandCatalogue::s_F_s_GetDdnsServer(i)));
    // Assigned even when the attribute is absent, then as an empty string. The optional holding a
    // value is thus the sign for onApply that the page was filled.
    m_sStoredDdnsServer = sx.m_F_s_GetValue(kDDNS, "Server", "");
    // Exactly the stored text, case included; otherwise no entry is selected.
    m_pDDNSServer->setCurrentIndex(m_pDDNSServer->findText(QString::fromStdString(*m_sStoredDdnsServer),
                                                          Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_pDDNSHost->setText(text(sx, kDDNS, "Host"));
    m_pDDNSUID->setText(text(sx, kDDNS, "UID"));
    m_pDDNSPWD->setText(text(sx, kDDNS, "PWD"));
    // Neither document supplies this value; it becomes known through the DDNS test.
    m_pCurrentIP->setText(QString::fromLatin1(kUnknown));
}

// The manual address fields and the DNS choice exclude each other: DHCP on disables the former,
// DHCP off disables the latter.
void CDlgSetupPageSystemSetting_Network::OnDHCP() {
    const bool dhcp = m_pDHCP->isChecked();
    // The list type is spelled out because the pointers are of different widget classes, from
    // which no common element type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pMAC, m_pIPAddress, m_pSubMask, m_pGateWay, m_pAddressTest})
        w->setEnabled(!dhcp);
    m_pDNSFromDHCP->setEnabled(dhcp);
    // Without DHCP there is no source for the DNS servers, so the choice is dropped and not merely
    // disabled. With DHCPType 0 and DHCPgetDNS 1 stored, the page opens with the second box
    // unchecked, the DNS fields editable, and OK writes DHCPgetDNS as 0.
    if (!dhcp)
        m_pDNSFromDHCP->setChecked(false);
    // Must follow the setChecked above, which emits no clicked signal; otherwise the DNS fields
    // would keep the state of the old choice.
    OnDNSFromDHCP();
}

void CDlgSetupPageSystemSetting_Network::OnDNSFromDHCP() {
    const bool fromDhcp = m_pDNSFromDHCP->isChecked();
    m_pPrimaryDNS->setEnabled(!fromDhcp);
    m_pSecondDNS->setEnabled(!fromDhcp);
}

void CDlgSetupPageSystemSetting_Network::OnPPPoE() {
    for (QWidget* w : std::initializer_list<QWidget*>{m_pPPPoEUser, m_pPPPoEPassword, m_pPPPoEIP, m_pPPPoESubMask,
                                                      m_pPPPoEGateway, m_pPPPoEStatus})
        w->setEnabled(m_pPPPoE->isChecked());
}

// Unlike the other rules this one also changes text: switching off blanks the name, and switching
// on reads it again from the systeminfo reply. It may do so because the name is a status value
// that onApply does not store.
void CDlgSetupPageSystemSetting_Network::OnUPnP() {
    const bool on = m_pUPnP->isChecked();
    m_pFriendlyName->setEnabled(on);
    m_pFriendlyName->setText(on && m_pNvrEmbedded ? QString::fromStdString(m_pNvrEmbedded->m_F_p_GetSysInfoXml()->m_F_s_GetValue(
                                                        kLocal, "FriendlyName", ""))
                                                  : QString());
}

void CDlgSetupPageSystemSetting_Network::OnTraversal() {
    for (QWidget* w : std::initializer_list<QWidget*>{m_pMinPort, m_pMaxPort, m_pExternalAddress})
        w->setEnabled(m_pTraversal->isChecked());
}

void CDlgSetupPageSystemSetting_Network::OnServer() {
    for (QWidget* w : std::initializer_list<QWidget*>{m_pHTTPPort, m_pRTSPPort, m_pRTSPOverHTTP})
        w->setEnabled(m_pServerRun->isChecked());
}

void CDlgSetupPageSystemSetting_Network::OnDDNS() {
    for (QWidget* w : std::initializer_list<QWidget*>{m_pDDNSServer, m_pDDNSHost, m_pDDNSUID, m_pDDNSPWD, m_pCurrentIP,
                                                      m_pDDNSTest})
        w->setEnabled(m_pDDNS->isChecked());
}

// Shared by the test and onApply, so both use the same server. An unlisted stored name stays in
// effect until the user picks an entry.
std::string CDlgSetupPageSystemSetting_Network::m_F_s_DdnsServer() const {
    if (m_pDDNSServer->currentIndex() >= 0)
        return m_pDDNSServer->currentText().toStdString();
    return m_sStoredDdnsServer.value_or(std::string());
}

// Tests what the controls hold now, including edits not yet applied, and changes neither document.
// The outcome appears in the current IP field.
void CDlgSetupPageSystemSetting_Network::OnDDNSTest() {
    if (!m_pNvrEmbedded)
        return;
    // Values are encoded one by one, before joining: a "&" or "=" typed in a password would
    // otherwise be read as part of the query's structure.
    const auto value = [](const std::string& text) { return CHTTP::s_F_s_EncodeQueryValue(text); };
    const std::string path = "param.cgi?action=ddns&server=" + value(m_F_s_DdnsServer()) +
                             "&host=" + value(m_pDDNSHost->text().toStdString()) +
                             "&uid=" + value(m_pDDNSUID->text().toStdString()) +
                             "&pwd=" + value(m_pDDNSPWD->text().toStdString());
    CXmlObj reply;
    if (!dud::devices::RecorderRequest(*m_pNvrEmbedded).getDocument(path, &reply, kDdnsTestTimeoutMs)) {
        m_pCurrentIP->setText(QString::fromLatin1(kUnknown));
        return;
    }
    // A reply that arrives but whose Msg is empty or has no "=" leaves the field blank, which sets
    // it apart from a failed request with its "Unknow" text.
    std::string msg;
    reply.m_F_n_GetText("/root/Msg", msg, "");
    m_pCurrentIP->setText(ddnsReplyAddress(msg));
}

// Copies settings from disabled groups too, so a PPPoE account, for example, is kept while PPPoE
// is off. Status values taken from the systeminfo reply are left out. No request is sent from
// here.
bool CDlgSetupPageSystemSetting_Network::onApply() {
    if (!m_pNvrEmbedded || !m_pNvrEmbedded->m_F_p_GetSystemXml()->m_F_b_IsOpen())
        return false;
    CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetSystemXml();
    // toStdString gives UTF-8, the counterpart of fromStdString in m_S_Fill, so text outside ASCII
    // survives the round trip.
    auto text = [&](const char* path, const char* attr, const QString& value) {
        sx.m_F_b_SetValue(path, attr, value.toStdString());
    };
    auto check = [&](const char* path, const char* attr, const QCheckBox* box) {
        sx.m_F_b_SetValue(path, attr, int32_t(box->isChecked() ? 1 : 0));
    };
    check(kNetwork, "DHCPType", m_pDHCP);
    text(kNetwork, "IPAddress", m_pIPAddress->address());
    text(kNetwork, "SubMask", m_pSubMask->address());
    text(kNetwork, "GateWay", m_pGateWay->address());
    check(kNetwork, "DHCPgetDNS", m_pDNSFromDHCP);
    text(kNetwork, "PrimaryDNS", m_pPrimaryDNS->address());
    text(kNetwork, "SecondDNS", m_pSecondDNS->address());
    check(kPPPoE, "isPPPOE", m_pPPPoE);
    text(kPPPoE, "PPPOEUser", m_pPPPoEUser->text());
    text(kPPPoE, "PPPOEPassword", m_pPPPoEPassword->text());
    check(kUPnP, "Enable", m_pUPnP);
    check(kTraversal, "Enable", m_pTraversal);
    text(kTraversal, "MinPort", m_pMinPort->text());
    text(kTraversal, "MaxPort", m_pMaxPort->text());
    check(kServer, "ServerRun", m_pServerRun);
    text(kServer, "HTTPPort", m_pHTTPPort->text());
    text(kServer, "RTSPPort", m_pRTSPPort->text());
    check(kServer, "RTSPOverHTTP", m_pRTSPOverHTTP);
    check(kDDNS, "Enable", m_pDDNS);
    // Without a selection the stored server stays; a page never filled has none to keep.
    if (m_pDDNSServer->currentIndex() >= 0 || m_sStoredDdnsServer)
        sx.m_F_b_SetValue(kDDNS, "Server", m_F_s_DdnsServer());
    text(kDDNS, "Host", m_pDDNSHost->text());
    text(kDDNS, "UID", m_pDDNSUID->text());
    text(kDDNS, "PWD", m_pDDNSPWD->text());
    return true;
}
