/*
 * Edits one recorder entry and its camera list on the dialog's own document. The caller sets the
 * key, loads the document and calls OnInitDialog, which fills the fields and keeps the address,
 * port, user and password in members as the last known state. OK compares the fields with that
 * state and queries the recorder through m_F_n_Synchronize if they differ or no camera is listed.
 * A synchronization copies the fields into the members and replaces the camera list, and m_S_Store
 * then writes both to the document. The recorder object exists only for the length of a
 * synchronization.
 */
#include "CNvrSettingDlg.h"

#include "RecorderDialogParts.h"

#include "../ConsoleResources.h"
#include "../ConsoleTexts.h"

#include <common/WindowPlacement.h>
#include <consoleshared/BusyState.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/Prompts.h>
#include <consoleshared/RecorderEntry.h>
#include <controls/CListCtrlEx.h>
#include <devices/CBrandCatalogue.h>
#include <devices/CWndNvrBase.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using dud::console::ConsoleTexts;

namespace {

// These values are the ones stored as dstType and streamType, and also the indexes into the name
// tables from which OnInitDialog fills the two combo boxes.
constexpr int kKindIP = 0;
constexpr int kKindDomain = 1;
constexpr int kKindKirv = 2;
constexpr int kStreamHttp = 0;
constexpr int kStreamTcp = 1;

// Column 4 of the camera list is the only place where the dialog holds a camera's low bitrate
// state. These texts are compared when a row is selected or stored, so they must not be translated
// for display.
const char* const kLowOn = "O";
const char* const kLowOff = "X";
const char* const kLowNone = "N/A";

// The handlers address these columns by number: 1 is the node name, 2 the name, 3 the recorder's
// own name, 4 the low bitrate mark and 5 the remark. m_S_KeepShownCameras copies columns 1 to 5.
constexpr dud::console::ListColumn kCameraColumns[] = {
    {nullptr, "", 21},          {"ID", "ID", 50},
    {"Name", "Name", 150},      {"DstName", "DstName", 150},
    {"Lowbitrate", "Low bitrate", 120}, {"Remark", "Remark", 120},
};

QString label(const char* key, const char* defaultText)
{
    return ConsoleTexts::text(key, defaultText) + " : ";
}

QString typeName(const stDef_NvrTypeInfo& info)
{
    return QString::fromUtf8(info.m_sName.data(), qsizetype(info.m_sName.size()));
}

// The default user of a recorder type; "" for a type the table does not know.
QString typeUser(int type)
{
    for (const stDef_NvrTypeInfo& info : CBrandCatalogue::vs_arNvrTypeInfo)
        if (info.m_nType == type)
            return QString::fromUtf8(info.m_sDefUser.data(), qsizetype(info.m_sDefUser.size()));
    return {};
}

// Hands the widget back with its own type, so that creating, naming and assigning it fit in one
// expression.
template <class W>
W* named(W* widget, const char* id)
{
    widget->setObjectName(id);
    return widget;
}

QLabel* namedLabel(QWidget* parent, const char* id, const QString& text)
{
    return named(new QLabel(text, parent), id);
}

// Data that is not in the list leaves the selection alone. The change does not emit activated, so
// a caller that needs the dependent fields updated must call the handler itself.
void selectData(QComboBox* combo, int data)
{
    const int index = combo->findData(data);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// What the synchronization worker hands back to the dialog.
struct SyncResult {
    bool ok = false;
    // Kept apart from ok because the address lookup can succeed while the login or the camera
    // query after it fails; the address found is then still used.
    bool resolved = false;
    std::string resolvedIP;
    int32_t resolvedPort = 0;
    std::vector<std::string> entries;
};

} // namespace

using dud::console::pictureButton;

// Without an environment of its own the dialog falls back on the application-wide one, which is
// later passed to the recorder object.
CNvrSettingDlg::CNvrSettingDlg(QWidget* parent, CEnvObj* env) : QDialog(parent), m_pEnv(env ? env : &CAppEnv::s_objEnv)
{
    dud::console::initConsoleResources();
    setObjectName("314");
    auto* config = named(new QGroupBox(ConsoleTexts::text("NVRConfiguration", "NVR Configuration"), this), "1005");
    m_pKey = named(new QLineEdit(config), "1006");
    m_pKey->setReadOnly(true);
    m_pName = named(new QLineEdit(config), "1007");
    m_pType = named(new QComboBox(config), "1066");
    m_pDstType = named(new QComboBox(config), "1065");
    m_pIP = named(new QLineEdit(config), "1297");
    // Dotted IPv4 only, each part 0-255, like the address control it stands for.
    m_pIP->setValidator(new QRegularExpressionValidator(
        QRegularExpression(R"(^((25[0-5]|2[0-4]\d|1?\d?\d)(\.(?!$)|$)){0,4}$)"), m_pIP));
    m_pAddress = named(new QLineEdit(config), "1060");
    m_pStreamType = named(new QComboBox(config), "1067");
    m_pHttpPort = named(new QLineEdit(config), "1054");
    m_pRtspPort = named(new QLineEdit(config), "1055");
    m_pPlaybackLabel = namedLabel(config, "1084", label("PlackBackPort", "PlayBack Port"));
    m_pPlaybackPort = named(new QLineEdit(config), "1056");
    m_pUser = named(new QLineEdit(config), "1052");
    m_pPassword = named(new QLineEdit(config), "1053");
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pShowPassword = named(new QCheckBox(ConsoleTexts::text("ShowPassword", "Show Password"), config), "1201");
    m_pModel = named(new QLineEdit(config), "1009");
    m_pModel->setReadOnly(true);
    m_pMAC = named(new QLineEdit(config), "1050");
    m_pMAC->setReadOnly(true);
    m_pRemark = named(new QLineEdit(config), "1051");
    m_pRemoteSetting = pictureButton(config, "1144", "RemoteSetting", "Remote Setting", 408);
    m_pRemoteSetting->hide();

    auto* left = new QGridLayout;
    int row = 0;
    // Both grids share the row counter, which is why it is set back to 0 before the right one. An
    // extra widget goes into the same cell as the field, so only one of the two may be visible at
    // a time.
    auto addRow = [&row](QGridLayout* grid, QWidget* name, QWidget* field, QWidget* extra = nullptr) {
        grid->addWidget(name, row, 0);
        grid->addWidget(field, row, 1);
        if (extra)
            grid->addWidget(extra, row, 1);
        ++row;
    };
    addRow(left, namedLabel(config, "1010", label("ID", "ID")), m_pKey);
    addRow(left, namedLabel(config, "1011", label("Name", "Name")), m_pName);
    addRow(left, namedLabel(config, "1087", label("Type", "Type")), m_pType);
    // The destination combo box takes the place of a label here. The IP and the address field lie
    // in one cell, and OnCbnSelchangeDstType shows the one that fits.
    addRow(left, m_pDstType, m_pIP, m_pAddress);
    addRow(left, namedLabel(config, "1085", label("ConnectType", "Connect Type")), m_pStreamType);
    addRow(left, namedLabel(config, "1082", label("HTTPPort", "HTTP Port")), m_pHttpPort);
    addRow(left, namedLabel(config, "1083", label("RTSPPort", "RTSP Port")), m_pRtspPort);
    auto* right = new QGridLayout;
    row = 0;
    addRow(right, m_pPlaybackLabel, m_pPlaybackPort);
    addRow(right, namedLabel(config, "1080", label("Account", "Account")), m_pUser);
    auto* passwordRow = new QWidget(config);
    auto* passwordLayout = new QHBoxLayout(passwordRow);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->addWidget(m_pPassword, 1);
    passwordLayout->addWidget(m_pShowPassword);
    addRow(right, namedLabel(config, "1081", label("Password", "Password")), passwordRow);
    addRow(right, namedLabel(config, "1013", label("Model", "Model")), m_pModel);
    addRow(right, namedLabel(config, "1016", label("MAC", "MAC")), m_pMAC);
    addRow(right, namedLabel(config, "1086", label("Remark", "Remark")), m_pRemark);
    // After six addRow calls the counter stands at 6, the first free row below the remark.
    right->addWidget(m_pRemoteSetting, row, 1, Qt::AlignRight);
    auto* configLayout = new QHBoxLayout(config);
    configLayout->addLayout(left, 1);
    configLayout->addSpacing(12);
    configLayout->addLayout(right, 1);

    auto* cameras = named(new QGroupBox(ConsoleTexts::text("NVRCameraList", "NVR Camera List"), this), "1177");
    m_pSynchronization = pictureButton(cameras, "1180", "Synchronization", "Synchronization", 410);
    m_pCameraList = named(new CListCtrlEx(cameras), "1179");
    m_pCameraList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pCameraList->SetExtendedStyle(0x25);
    m_pCameraName = named(new QLineEdit(cameras), "1197");
    m_pRename = pictureButton(cameras, "1198", "Modify", "Modify", 439);
    m_pLowBitrate = named(new QCheckBox(ConsoleTexts::text("Lowbitrate", "Low bitrate"), cameras), "1208");
    auto* cameraTop = new QHBoxLayout;
    cameraTop->addWidget(namedLabel(cameras, "1184", label("NVRCameraList", "NVR Camera List")));
    cameraTop->addStretch(1);
    cameraTop->addWidget(m_pSynchronization);
    auto* cameraBottom = new QHBoxLayout;
    cameraBottom->addWidget(namedLabel(cameras, "1196", label("Cameraname", "Camera Name")));
    cameraBottom->addWidget(m_pCameraName);
    cameraBottom->addWidget(m_pRename);
    cameraBottom->addStretch(1);
    cameraBottom->addWidget(m_pLowBitrate);
    auto* cameraLayout = new QVBoxLayout(cameras);
    cameraLayout->addLayout(cameraTop);
    cameraLayout->addWidget(m_pCameraList, 1);
    cameraLayout->addLayout(cameraBottom);

    m_pOk = pictureButton(this, "1", "OK", "OK", 400);
    m_pCancel = pictureButton(this, "2", "Cancel", "Cancel", 403);
    m_pOk->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_pOk);
    bottom->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(config);
    layout->addWidget(cameras, 1);
    layout->addLayout(bottom);
    resize(920, 780);
    dud::common::placeOnScreen(this);

    // The signal activated comes from a choice by the user, not from setCurrentIndex, so the
    // handlers can change the combo boxes through selectData without calling each other again.
    connect(m_pType, &QComboBox::activated, this, &CNvrSettingDlg::OnCbnSelchangeType);
    connect(m_pDstType, &QComboBox::activated, this, &CNvrSettingDlg::OnCbnSelchangeDstType);
    connect(m_pShowPassword, &QCheckBox::clicked, this, &CNvrSettingDlg::OnBnClickedShowPassword);
    connect(m_pCameraList, &QTreeWidget::itemClicked, this, &CNvrSettingDlg::OnNMClickCameraList);
    connect(m_pRename, &QPushButton::clicked, this, &CNvrSettingDlg::OnBnClickedRename);
    connect(m_pLowBitrate, &QCheckBox::clicked, this, &CNvrSettingDlg::OnBnClickedLowBitrate);
    connect(m_pSynchronization, &QPushButton::clicked, this, &CNvrSettingDlg::OnBnClickedSynchronization);
    connect(m_pOk, &QPushButton::clicked, this, &CNvrSettingDlg::OnBnClickedOk);
    connect(m_pCancel, &QPushButton::clicked, this, &CNvrSettingDlg::reject);
}

// Covers a dialog that is destroyed without having gone through OK or Cancel.
CNvrSettingDlg::~CNvrSettingDlg()
{
    m_S_ReleaseNvr();
}

void CNvrSettingDlg::m_S_ReleaseNvr()
{
    CWndNvrBase::s_S_ReleaseNvrObject(&m_pNvr);
}

// Gives -1 for an empty selection, a value that matches neither of the types the handlers treat
// specially.
int CNvrSettingDlg::m_F_n_SelectedType() const
{
    return m_pType->currentIndex() < 0 ? -1 : m_pType->currentData().toInt();
}

// Unlike the type, a missing selection counts as a plain IP address, so callers get a usable kind
// in each case.
int CNvrSettingDlg::m_F_n_SelectedKind() const
{
    return m_pDstType->currentIndex() < 0 ? kKindIP : m_pDstType->currentData().toInt();
}

QString CNvrSettingDlg::m_F_s_AddressText() const
{
    return m_F_n_SelectedKind() == kKindIP ? m_pIP->text() : m_pAddress->text();
}

// Needs the key and the loaded document. The order matters: the members come first, as the change
// handlers fill the address fields from them; then the combo boxes, then the handlers, and the
// cameras last because their low bitrate column depends on the selected type.
void CNvrSettingDlg::OnInitDialog()
{
    // A missing user shows the default user of the stored type.
    constexpr dud::consoleshared::RecorderEntryDefaults kDefaults {
        .userOfType = [](int32_t type) { return typeUser(type).toStdString(); }};
    const dud::consoleshared::RecorderEntry e =
        dud::consoleshared::readRecorderEntry(m_objXml, m_sNvrKey.toStdString(), kDefaults);
    auto text = [](const std::string& value) { return QString::fromStdString(value); };
    m_pKey->setText(m_sNvrKey);
    // An empty stored name is what marks a recorder as new. It then shows its key as the name,
    // gets the default password of its type and the title for adding.
    const QString name = text(e.name);
    m_pName->setText(name.isEmpty() ? m_sNvrKey : name);

    m_nType = e.type;
    const int kind = e.dstType;
    // The stored address goes only into the member of its own kind. For kind 1 it fills m_sDomain,
    // and switching the combo box to IP shows m_sIP instead.
    if (kind == kKindIP)
        m_sIP = text(e.ip);
    else if (kind == kKindDomain)
        m_sDomain = text(e.ip);
    else if (kind == kKindKirv)
        m_sKirv = text(e.kirv);
    const int streamType = e.streamType;

    // Ports are kept as text, since OK compares the typed text with this one and the document gets
    // it unchanged.
    m_sHttpPort = text(e.httpPort.text);
    m_pHttpPort->setText(m_sHttpPort);
    m_pRtspPort->setText(text(e.rtspPort.text));
    m_pPlaybackPort->setText(text(e.playbackPort.text));

    m_sUser = text(e.user);
    m_pUser->setText(m_sUser);
    m_sPassword = text(e.password);
    if (name.isEmpty())
        m_sPassword = QString::fromStdString(CBrandCatalogue::s_F_s_GetNvrTypePassword(m_nType));
    m_pPassword->setText(m_sPassword);
    m_pShowPassword->setChecked(false);
    // setChecked does not emit clicked, so the echo mode has to be brought in line by hand.
    OnBnClickedShowPassword();

    m_sDefModel = text(e.defaultModel);
    m_pMAC->setText(text(e.mac));
    m_pModel->setText(text(e.model));
    m_pRemark->setText(text(e.remark));

    // The flag that lists a type in the combo box is read here for the first table row alone, and
    // it decides whether the playback port is shown for any type.
    const bool playbackListed = CBrandCatalogue::vs_arNvrTypeInfo[0].m_nFlag != 0;
    m_pPlaybackLabel->setVisible(playbackListed);
    m_pPlaybackPort->setVisible(playbackListed);

    // Must be set before m_S_FillTypes, which adds an unlisted type only for an existing recorder.
    // Rows kept from an earlier run are dropped along with it.
    m_bNew = name.isEmpty();
    m_oKept.reset();
    m_S_FillTypes();
    m_pDstType->clear();
    // The index is stored as item data, so the combo box yields the same number that the entry
    // stores.
    for (int i = 0; i < 3; ++i)
        m_pDstType->addItem(QString::fromUtf16(CPreDef::s_sNVRDstTypeName[i]) + " : ", i);
    selectData(m_pDstType, kind);
    m_pStreamType->clear();
    for (int i = 0; i < 3; ++i)
        m_pStreamType->addItem(QString::fromUtf16(CPreDef::s_sNVRStreamTypeName[i]), i);
    selectData(m_pStreamType, streamType);

    m_S_SetupCameraColumns();
    // Called by hand because filling the combo boxes emits no activated signal. It goes on to
    // OnCbnSelchangeDstType, which puts the address into its field.
    OnCbnSelchangeType();
    m_S_FillCameras();

    setWindowTitle(QStringLiteral("%1   <%2>").arg(
        ConsoleTexts::text("NVRManagement", "NVR Management"),
        name.isEmpty() ? ConsoleTexts::text("NVRAddNewNVR", "Add New NVR")
                       : ConsoleTexts::text("NVRModifyNVR", "Modify NVR Setting")));
}

void CNvrSettingDlg::m_S_FillTypes()
{
    // Add offers the listed types only. An existing recorder of a type that is not listed (a PC
    // recorder) is shown as what it is: taken for a listed type, OK would store it as one.
    m_pType->clear();
    bool own = false;
    for (const stDef_NvrTypeInfo& info : CBrandCatalogue::vs_arNvrTypeInfo) {
        // An existing recorder's own type is added even when its flag is 0, so that it can be
        // selected below.
        const bool mine = !m_bNew && info.m_nType == m_nType;
        if (info.m_nFlag || mine)
            m_pType->addItem(typeName(info), info.m_nType);
        own = own || mine;
    }
    // A type missing from the table altogether appears as its bare number and keeps that number as
    // data, so storing the entry does not change it.
    if (!m_bNew && !own)
        m_pType->addItem(QString::number(m_nType), m_nType);
    // findData gives -1 for a type that is not offered, and max turns that into 0, the first
    // entry.
    m_pType->setCurrentIndex(std::max(m_pType->findData(m_nType), 0));
}

// Type 0 is tied to an IP address and TCP, so both combo boxes are set and locked. Type 1 frees
// them but has no playback port. Other types leave those fields as they are.
void CNvrSettingDlg::OnCbnSelchangeType()
{
    const int type = m_F_n_SelectedType();
    m_pLowBitrate->setEnabled(false);
    if (type == 0) {
        selectData(m_pDstType, kKindIP);
        m_pDstType->setEnabled(false);
        selectData(m_pStreamType, kStreamTcp);
        m_pStreamType->setEnabled(false);
        m_pPlaybackPort->setEnabled(true);
    } else if (type == 1) {
        m_pDstType->setEnabled(true);
        m_pStreamType->setEnabled(true);
        m_pPlaybackPort->setEnabled(false);
        // The check box is freed only while the chosen type is the one the camera list was loaded
        // or synchronized with; after a switch the listed cameras belong to the other type.
        m_pLowBitrate->setEnabled(type == m_nType);
    }
    // The kind may have been changed just above without a signal, so the address fields are
    // updated here in every case.
    OnCbnSelchangeDstType();
}

// Shows the field for the chosen kind and fills it from the member. An address that was typed but
// not yet synchronized is replaced by the last known one.
void CNvrSettingDlg::OnCbnSelchangeDstType()
{
    const int kind = m_F_n_SelectedKind();
    const bool ip = kind == kKindIP;
    m_pIP->setVisible(ip);
    m_pAddress->setVisible(!ip);
    if (ip) {
        m_pIP->setText(m_sIP);
        m_pAddress->clear();
    } else {
        m_pAddress->setText(kind == kKindDomain ? m_sDomain : m_sKirv);
        m_pIP->clear();
    }
    // For this kind the port comes from the lookup in m_F_n_Synchronize and not from the user, and
    // the connection is set to HTTP.
    m_pHttpPort->setEnabled(kind != kKindKirv);
    if (kind == kKindKirv)
        selectData(m_pStreamType, kStreamHttp);
}

void CNvrSettingDlg::OnBnClickedShowPassword()
{
    m_pPassword->setEchoMode(m_pShowPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
    m_pPassword->setText(m_pPassword->text());
}

// Checks the input, queries the recorder if needed, then stores and closes. Each early return
// leaves the dialog open with the document unchanged.
void CNvrSettingDlg::OnBnClickedOk()
{
    using dud::console::leadingNumber;
    const QString name = m_pName->text();
    const int kind = m_F_n_SelectedKind();
    const QString address = m_F_s_AddressText();
    const QString httpPort = m_pHttpPort->text();
    const int http = leadingNumber(httpPort);
    const int rtsp = leadingNumber(m_pRtspPort->text());
    const int playback = leadingNumber(m_pPlaybackPort->text());
    const QString user = m_pUser->text();
    const QString password = m_pPassword->text();
    const int type = m_F_n_SelectedType();

    // Both ends are allowed: 0 and 65535 pass, -1 and 65536 do not.
    auto badPort = [](int port) { return port < 0 || port > 65535; };
    // A port is checked only where it applies: RTSP for every recorder, HTTP unless the kind is
    // kKindKirv, playback for type 0 alone.
    bool bad = name.isEmpty() || user.isEmpty() || badPort(rtsp);
    if (kind == kKindKirv)
        bad = bad || address.isEmpty();
    else
        bad = bad || address.isEmpty() || badPort(http) || (type == 0 && badPort(playback));
    if (bad) {
        dud::consoleshared::Prompts::show(this, ConsoleTexts::text("Error", "NVR Error!"),
                                          ConsoleTexts::text("DataError", "Data Error!"));
        return;
    }

    // The member of the chosen kind holds the address last read or synchronized, so this compares
    // against what the camera list belongs to.
    const QString& storedAddress = kind == kKindIP ? m_sIP : kind == kKindDomain ? m_sDomain : m_sKirv;
    // Only what is needed to reach the recorder counts here. A new name, remark, RTSP port,
    // playback port or connection type is stored without a query, provided cameras are listed.
    const bool unchanged = type == m_nType && address == storedAddress &&
                           (kind == kKindKirv || httpPort == m_sHttpPort) && user == m_sUser &&
                           password == m_sPassword;
    // An empty list forces a query as well. That matters after a failed attempt answered with No:
    // the members already equal the fields by then, but the list is empty, so the next OK tries
    // again.
    if (!unchanged || m_pCameraList->topLevelItemCount() == 0) {
        if (m_F_n_Synchronize() != 1) {
            const auto answer = dud::consoleshared::Prompts::show(
                this, ConsoleTexts::text("Error", "Error"),
                ConsoleTexts::text("NotFindNVRSaveTheData", "Can't Find NVR. Is Save The Data?"),
                QMessageBox::Yes | QMessageBox::No);
            // The dialog stays open with the emptied list, and the rows set aside remain in
            // m_oKept for a later Yes.
            if (answer != QMessageBox::Yes)
                return;
            // Saving an existing recorder without its answer changes only what was typed.
            if (!m_bNew)
                m_S_RestoreShownCameras();
        }
    }
    if (!m_objXml.m_F_b_IsOpen())
        return;
    m_S_Store();
    m_S_ReleaseNvr();
    accept();
}

// Replaces the whole entry: old camera nodes go first, then the recorder's values and the listed
// cameras are written. It relies on the checks and the comparison in OnBnClickedOk and should not
// be called without them.
void CNvrSettingDlg::m_S_Store()
{
    const std::string path = dud::consoleshared::recorderEntryPath(m_sNvrKey.toStdString());
    std::vector<std::string> children;
    m_objXml.m_F_n_GetChildKey(path, children);
    // Without this, a list that shrank from eight cameras to four would leave C004 to C007 behind.
    // Names starting with '#' are passed over here and in m_S_FillCameras, so they do not count as
    // cameras.
    for (const std::string& child : children)
        if (!child.empty() && child[0] != '#')
            m_objXml.m_F_b_RemoveNods(path, child);

    const int kind = m_F_n_SelectedKind();
    // Texts are stored as they stand, the ports too.
    auto port = [](const QString& text) {
        return dud::consoleshared::RecorderPort {text.toStdString(), dud::console::leadingNumber(text)};
    };
    dud::consoleshared::RecorderEntry e;
    e.name = m_pName->text().toStdString();
    e.type = m_F_n_SelectedType();
    e.dstType = kind;
    // For kKindKirv the address and port are the ones that a lookup in m_F_n_Synchronize put into
    // m_sKirvIP and m_sKirvPort; the ID itself goes into kirv.
    e.ip = (kind == kKindIP ? m_sIP : kind == kKindDomain ? m_sDomain : m_sKirvIP).toStdString();
    e.kirv = m_sKirv.toStdString();
    e.streamType = m_pStreamType->currentData().toInt();
    e.httpPort = port(kind == kKindKirv ? m_sKirvPort : m_pHttpPort->text());
    e.rtspPort = port(m_pRtspPort->text());
    e.playbackPort = port(m_pPlaybackPort->text());
    // User and password come from the members, which equal the fields at this point: either OK
    // found no difference or the synchronization has just copied them.
    e.user = m_sUser.toStdString();
    e.password = m_sPassword.toStdString();
    e.model = m_pModel->text().toStdString();
    e.defaultModel = m_sDefModel.toStdString();
    e.mac = m_pMAC->text().toStdString();
    // Has to agree with the number of nodes that m_S_WriteCameras writes below, so both go by the
    // same list.
    e.camCount = m_pCameraList->topLevelItemCount();
    e.remark = m_pRemark->text().toStdString();
    dud::consoleshared::writeRecorderEntry(m_objXml, m_sNvrKey.toStdString(), e);
    m_S_WriteCameras(path);
}

void CNvrSettingDlg::reject()
{
    m_S_ReleaseNvr();
    QDialog::reject();
}

// ---- The camera list ----

void CNvrSettingDlg::m_S_SetupCameraColumns()
{
    // A new tree widget starts with one column, so more than one means that this has already run.
    // A second OnInitDialog would otherwise add the columns again.
    if (m_pCameraList->columnCount() > 1)
        return;
    dud::console::insertColumns(*m_pCameraList, kCameraColumns);
}

// Reads the cameras from the document, not from the recorder. The type must be selected
// beforehand, since it decides the low bitrate column.
void CNvrSettingDlg::m_S_FillCameras()
{
    const int type = m_F_n_SelectedType();
    const std::string path = dud::consoleshared::recorderEntryPath(m_sNvrKey.toStdString());
    std::vector<std::string> children;
    m_objXml.m_F_n_GetChildKey(path, children);
    m_pCameraList->DeleteAllItems();
    for (const std::string& child : children) {
        if (child.empty() || child[0] == '#')
            continue;
        const std::string camera = path + "/" + child;
        auto text = [&](const char* attr) { return QString::fromStdString(m_objXml.m_F_s_GetValue(camera, attr, "")); };
        const int row = m_pCameraList->InsertItem(m_pCameraList->topLevelItemCount(), QString());
        m_pCameraList->SetItemText(row, 1, QString::fromStdString(child));
        m_pCameraList->SetItemText(row, 2, text("Name"));
        m_pCameraList->SetItemText(row, 3, text("DstName"));
        const bool low = m_objXml.m_F_n_GetValueInt(camera, "LowBitrate", 0) != 0;
        // Type 0 shows N/A whatever the document holds; for the other types any value but 0 counts
        // as on.
        m_pCameraList->SetItemText(row, 4, type == 0 ? kLowNone : low ? kLowOn : kLowOff);
        m_pCameraList->SetItemText(row, 5, text("Remark"));
        // A camera without an Enable value is read as 0 and appears unticked.
        m_pCameraList->SetCheck(row, 0, m_objXml.m_F_n_GetValueInt(camera, "Enable", 0) == 1);
    }
    m_S_SelectFirstCamera();
}

// Selecting by code emits no itemClicked, so the handler is called directly. It also runs for an
// empty list, where it clears the name field and disables the controls for a single camera.
void CNvrSettingDlg::m_S_SelectFirstCamera()
{
    if (QTreeWidgetItem* first = m_pCameraList->topLevelItem(0)) {
        m_pCameraList->setCurrentItem(first);
        first->setSelected(true);
    }
    OnNMClickCameraList();
}

int CNvrSettingDlg::m_F_n_SelectedCamera() const
{
    const QList<QTreeWidgetItem*> selected = m_pCameraList->selectedItems();
    return selected.isEmpty() ? -1 : m_pCameraList->indexOfTopLevelItem(selected.first());
}

// Brings the name field and the check box in line with the selected row, or disables them when
// there is none.
void CNvrSettingDlg::OnNMClickCameraList()
{
    const int row = m_F_n_SelectedCamera();
    m_pLowBitrate->setEnabled(row >= 0);
    m_pRename->setEnabled(row >= 0);
    if (row < 0) {
        m_pCameraName->clear();
        return;
    }
    const QTreeWidgetItem* item = m_pCameraList->topLevelItem(row);
    m_pCameraName->setText(item->text(2));
    // N/A matches neither mark, so the check box then keeps its earlier state.
    if (item->text(4) == kLowOn)
        m_pLowBitrate->setChecked(true);
    else if (item->text(4) == kLowOff)
        m_pLowBitrate->setChecked(false);
}

// Changes column 2 alone: column 3 keeps the name the recorder reported. An empty name is ignored,
// and the document gets the new one on OK.
void CNvrSettingDlg::OnBnClickedRename()
{
    const int row = m_F_n_SelectedCamera();
    if (!m_pCameraName->text().isEmpty() && row >= 0)
        m_pCameraList->SetItemText(row, 2, m_pCameraName->text());
}

void CNvrSettingDlg::OnBnClickedLowBitrate()
{
    const int row = m_F_n_SelectedCamera();
    if (row >= 0)
        m_pCameraList->SetItemText(row, 4, m_pLowBitrate->isChecked() ? kLowOn : kLowOff);
}

// Queries the recorder on demand, without the input checks that OK makes.
void CNvrSettingDlg::OnBnClickedSynchronization()
{
    if (m_F_n_Synchronize() == -1) {
        dud::consoleshared::Prompts::show(this, ConsoleTexts::text("Error", "Error"),
                                          ConsoleTexts::text("NotFindNVR", "Can't Find Camera."));
        return;
    }
    // The list now belongs to this type, so OK sees no type change and does not query again. After
    // a failure the old type stays, and a changed type still leads to a query.
    m_nType = m_F_n_SelectedType();
    // Selecting the first camera has enabled the check box for any type, so it is limited to type
    // 1 afterwards.
    m_pLowBitrate->setEnabled(m_nType == 1);
}

// Queries the recorder with the values in the fields and rebuilds the camera list from its answer.
// Returns 1 on success and -1 on failure, where the list, MAC and model end up empty. The fields
// are copied to the members in both cases, so OK treats them as known even after a failure.
int CNvrSettingDlg::m_F_n_Synchronize()
{
    stDef_NvrInit record;
    // The first character of the key is left out, so a key such as N12 gives 12.
    record.m_nID = dud::console::leadingNumber(m_sNvrKey.mid(1));
    const int kind = m_F_n_SelectedKind();
    const QString address = m_F_s_AddressText();
    if (kind == kKindKirv) {
        record.m_sKirvID = address.toStdString();
        record.m_bKirv = true;
        // An empty address, user or HTTP port does not replace the last known value. The password
        // has no such test, since an empty one may be meant.
        if (!address.isEmpty())
            m_sKirv = address;
    } else {
        record.m_sIP = address.toStdString();
        if (!address.isEmpty())
            (kind == kKindIP ? m_sIP : m_sDomain) = address;
    }
    record.m_sUser = m_pUser->text().toStdString();
    if (!m_pUser->text().isEmpty())
        m_sUser = m_pUser->text();
    record.m_sPassword = m_pPassword->text().toStdString();
    m_sPassword = m_pPassword->text();
    record.m_nHttpPort = dud::console::leadingNumber(m_pHttpPort->text());
    if (!m_pHttpPort->text().isEmpty())
        m_sHttpPort = m_pHttpPort->text();

    const int type = m_F_n_SelectedType();
    // Any earlier object is released before the pointer is overwritten; otherwise nothing would
    // refer to it any more.
    m_S_ReleaseNvr();
    m_pNvr = CWndNvrBase::s_F_p_CreateNvrObject(type, this, m_pEnv);

    SyncResult result;
    // With no object for the type, ok stays false and the failure branch below deals with it.
    if (m_pNvr) {
        // Up to 10 s per request: off the GUI thread, which keeps serving the heartbeat meanwhile.
        CWndNvrBase* nvr = m_pNvr;
        // The worker has its own copy of the record but writes to result by reference, so result
        // may be read only after run has returned. Widgets belong to the GUI thread, which is why
        // the fields were read beforehand and the lambda touches none.
        dud::consoleshared::BusyState::run("NvrCameraSync", [nvr, record, &result]() mutable {
            if (record.m_bKirv) {
                std::string ip = record.m_sIP;
                int32_t port = record.m_nHttpPort;
                // A failed lookup leaves result untouched, which counts as a failed
                // synchronization.
                if (!nvr->m_F_b_KirvToIpPort(record.m_sKirvID, ip, port))
                    return;
                // Noted before the login is tried, so that the address survives a failure there.
                // The record then goes on as one with a plain IP and port.
                result.resolved = true;
                result.resolvedIP = ip;
                result.resolvedPort = port;
                record.m_sIP = ip;
                record.m_nHttpPort = port;
                record.m_bKirv = false;
            }
            if (nvr->m_F_n_Init(record) == 0)
                return;
            result.ok = nvr->m_F_n_CameraSynchronization(result.entries);
        });
    }
    if (result.resolved) {
        if (result.resolvedIP != "0.0.0.0")
            m_sKirvIP = QString::fromStdString(result.resolvedIP);
        if (result.resolvedPort != 0)
            m_sKirvPort = QString::number(result.resolvedPort);
    }
    const std::vector<std::string>& entries = result.entries;
    // Number of entries ahead of the cameras: one for type 0, and three for the others, namely
    // MAC, model and default model.
    const size_t head = type == 0 ? 1 : 3;
    // For type 0 an empty first entry means failure, even if the query itself reported success.
    if (result.ok && type == 0 && (entries.empty() || entries[0].empty()))
        result.ok = false;
    m_S_ReleaseNvr();
    if (!result.ok) {
        // Must come before the list and the two fields are emptied, as it copies what they show.
        m_S_KeepShownCameras();
        m_pCameraList->DeleteAllItems();
        m_S_SelectFirstCamera();
        m_pMAC->clear();
        m_pModel->clear();
        return -1;
    }
    // A fresh answer makes the kept rows obsolete. If they stayed, a later failure would not
    // replace them, and saving would bring back the older list.
    m_oKept.reset();
    // An index past the end gives an empty text, so a short answer leaves fields blank instead of
    // reading beyond the vector.
    auto entry = [&](size_t i) { return i < entries.size() ? QString::fromStdString(entries[i]) : QString(); };
    if (type == 0) {
        m_pMAC->clear();
        m_pModel->clear();
    } else {
        m_pMAC->setText(entry(0));
        m_pModel->setText(entry(1));
        m_sDefModel = entry(2);
    }
    m_pCameraList->DeleteAllItems();
    // Each entry is "name;remark". For type 1 the entry at index 3, say "Door;Hall", becomes C000
    // with name Door and remark Hall; an empty one at index 4 becomes C001 with the name Cam001.
    for (size_t i = head; i < entries.size(); ++i) {
        const int index = int(i - head);
        const QStringList fields = entry(i).split(';');
        QString name = fields.value(0);
        if (name.isEmpty())
            name = QString::asprintf("Cam%03d", index);
        const int row = m_pCameraList->InsertItem(index, QString());
        m_pCameraList->SetItemText(row, 1, QString::asprintf("C%03d", index));
        m_pCameraList->SetItemText(row, 2, name);
        m_pCameraList->SetItemText(row, 3, name);
        // Every camera starts ticked and, except for type 0, with low bitrate on. Names, ticks and
        // remarks changed in the list before are lost.
        m_pCameraList->SetItemText(row, 4, type == 0 ? kLowNone : kLowOn);
        m_pCameraList->SetItemText(row, 5, fields.value(1));
        m_pCameraList->SetCheck(row, 0, true);
    }
    m_S_SelectFirstCamera();
    return 1;
}

void CNvrSettingDlg::m_S_KeepShownCameras()
{
    // Only the first failure in a row is kept: later ones find the list already emptied.
    if (m_oKept)
        return;
    // An empty list is kept too, so m_oKept is set after any failure and marks that the original
    // state has been recorded.
    ShownCameras kept;
    for (int row = 0; row < m_pCameraList->topLevelItemCount(); ++row) {
        ShownCameras::Row r;
        // Column 0 has no text, only the tick, which is saved separately; column 1 goes to
        // cells[0] and column 5 to cells[4].
        for (int column = 1; column <= 5; ++column)
            r.cells[column - 1] = m_pCameraList->topLevelItem(row)->text(column);
        r.enabled = m_pCameraList->GetCheck(row, 0);
        kept.rows.push_back(r);
    }
    kept.mac = m_pMAC->text();
    kept.model = m_pModel->text();
    m_oKept = std::move(kept);
}

// Puts back the cameras, MAC and model from before the failed query, so that m_S_Store writes them
// and their count instead of an empty list. The default model needs no copy, as a failure does not
// change it.
void CNvrSettingDlg::m_S_RestoreShownCameras()
{
    if (!m_oKept)
        return;
    m_pCameraList->DeleteAllItems();
    for (const ShownCameras::Row& r : m_oKept->rows) {
        const int row = m_pCameraList->InsertItem(m_pCameraList->topLevelItemCount(), QString());
        for (int column = 1; column <= 5; ++column)
            m_pCameraList->SetItemText(row, column, r.cells[column - 1]);
        m_pCameraList->SetCheck(row, 0, r.enabled);
    }
    m_pMAC->setText(m_oKept->mac);
    m_pModel->setText(m_oKept->model);
    // Dropped only after the last use, since the loop and both fields read from it. The next
    // failure can then record a new state.
    m_oKept.reset();
    m_S_SelectFirstCamera();
}

// Writes one node per row, named after column 1. m_S_Store has removed the old nodes before, so
// rows that are gone leave nothing behind.
void CNvrSettingDlg::m_S_WriteCameras(const std::string& path)
{
    for (int row = 0; row < m_pCameraList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_pCameraList->topLevelItem(row);
        const std::string camera = path + "/" + item->text(1).toStdString();
        m_objXml.m_F_b_SetValue(camera, "Name", item->text(2).toStdString());
        m_objXml.m_F_b_SetValue(camera, "DstName", item->text(3).toStdString());
        const QString low = item->text(4);
        // N/A and X are both stored as 0. The difference is not lost, because m_S_FillCameras
        // derives N/A from the recorder type again.
        m_objXml.m_F_b_SetValue(camera, "LowBitrate", low == kLowNone || low == kLowOff ? 0 : 1);
        m_objXml.m_F_b_SetValue(camera, "Enable", m_pCameraList->GetCheck(row, 0) ? 1 : 0);
        m_objXml.m_F_b_SetValue(camera, "Remark", item->text(5).toStdString());
    }
}
