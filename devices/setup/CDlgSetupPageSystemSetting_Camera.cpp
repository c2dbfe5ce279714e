/*
 * Manages the cameras of a recorder: listing, adding, detecting, updating and deleting them, and
 * setting the template values for new ones. One number n ties the data together: it is the entry
 * in the camera document, the row in the list and the slot of the camera object, so each operation
 * has to keep the three in step. A new camera or a change of vendor is first probed through the
 * recorder, and the document is written only when the probe finds a device. Afterwards the other
 * pages are told through the shared SheetCameras object. m_bQuiet mutes the list handlers while
 * code changes the list.
 */
#include "CDlgSetupPageSystemSetting_Camera.h"

#include "CDlgSetupPageSystemSetting_Camera_Template.h"
#include "NumberedRecords.h"
#include "src/RecorderRequest.h"
#include "SetupTexts.h"
#include "SetupWidgets.h"
#include "SheetCameras.h"

#include "src/CWaitCursor.h"

#include <devices/CBrandCatalogue.h>
#include <devices/CCamObj_Base.h>
#include <devices/CWndNvrEmbedded.h>

#include <consoleshared/Prompts.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using dud::devices::named;
using dud::devices::recordPath;
using dud::devices::setupLabel;
using dud::devices::setupText;

namespace {

// The document stores the frame rate itself, the combo its index: index 3 is stored as 15, and 15
// is read back as index 3.
constexpr int32_t kFpsStep = 5;
// The template dialog counts quality from the other end: a stored 80 is 20 in the dialog. The same
// subtraction turns it back.
constexpr int32_t kQualityTop = 100;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Builds the query from the given connection data, not from a stored entry, so values that are
// only typed so far can be tried.
std::string detectPath(const stDef_CamConnectInfo& info) {
    return "cgi-bin/param.cgi?action=detect&camid=0&" + CCamObj_Base::s_F_s_CameraQuery(info);
}

// False for a reply that is not open, has no document or lacks the element, so callers need no
// checks of their own.
bool hasElement(CXmlObj& reply, const char* path) {
    const auto doc = reply.m_F_b_IsOpen() ? reply.m_F_p_GetDOC() : nullptr;
    return doc && doc->first_element_by_path(path);
}

} // namespace

std::string CDlgSetupPageSystemSetting_Camera::s_F_s_Entry(int32_t n) {
    return recordPath(kCameras, kCam, n);
}

CDlgSetupPageSystemSetting_Camera::CDlgSetupPageSystemSetting_Camera(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Camera") {}

CDlgSetupPageSystemSetting_Camera::~CDlgSetupPageSystemSetting_Camera() = default;

// Null when there is no recorder or its camera document is not open; callers then leave things
// unchanged. The recorder keeps ownership.
CXmlObj* CDlgSetupPageSystemSetting_Camera::m_F_p_Cameras() const {
    CXmlObj* doc = m_pNvrEmbedded ? m_pNvrEmbedded->m_F_p_GetCameraXml() : nullptr;
    return doc && doc->m_F_b_IsOpen() ? doc : nullptr;
}

CXmlObj* CDlgSetupPageSystemSetting_Camera::m_F_p_System() const {
    CXmlObj* doc = m_pNvrEmbedded ? m_pNvrEmbedded->m_F_p_GetSystemXml() : nullptr;
    return doc && doc->m_F_b_IsOpen() ? doc : nullptr;
}

// Null until the sheet has handed over m_pCameras; a null result means that camera n can hold no
// object.
CCamObj_Base** CDlgSetupPageSystemSetting_Camera::m_F_pp_Slot(int32_t n) const {
    return m_pCameras ? m_pCameras->slot(n) : nullptr;
}

// Null has two causes, no slot or an empty slot, and callers treat both as a camera without an
// object.
CCamObj_Base* CDlgSetupPageSystemSetting_Camera::m_F_p_Object(int32_t n) const {
    CCamObj_Base** slot = m_F_pp_Slot(n);
    return slot ? *slot : nullptr;
}

int32_t CDlgSetupPageSystemSetting_Camera::m_F_n_MaxCam() const {
    // The sheet made one slot per camera the systeminfo reply allows (none when it is not open).
    const CXmlObj* info = m_pNvrEmbedded ? m_pNvrEmbedded->m_F_p_GetSysInfoXml() : nullptr;
    // A result of 0 makes the room tests fail, which keeps Add disabled.
    return m_pCameras && info && info->m_F_b_IsOpen() ? m_pCameras->count() : 0;
}

// The row number, which is also the entry number, or -1 when nothing is selected or the list has
// not been built yet.
int32_t CDlgSetupPageSystemSetting_Camera::m_F_n_Selected() const {
    if (!m_pCameraList)
        return -1;
    const auto selected = m_pCameraList->selectedItems();
    return selected.isEmpty() ? -1 : m_pCameraList->indexOfTopLevelItem(selected.front());
}

// Only creates and arranges the widgets. onInitDialog fills them and connects the signals
// afterwards, so filling them does not call a handler.
void CDlgSetupPageSystemSetting_Camera::m_S_BuildControls() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    // The page is only the first parent: adding the button to a group's layout moves it under that
    // group.
    auto button = [&](const char* key, const char* text, const char* name) {
        return named(new QPushButton(setupText(nvr, key, text), this), name);
    };
    auto label = [&](const char* key, const char* text, const char* name) {
        return named(new QLabel(setupLabel(nvr, key, text), this), name);
    };

    // Camera: the list and the two commands on many cameras.
    auto* cameraGroup = named(new QGroupBox(setupText(nvr, "Camera", "Camera"), this), "GroupCamera");
    m_pCameraList = named(new QTreeWidget(cameraGroup), "ListCamera");
    m_pCameraList->setHeaderHidden(true);
    m_pCameraList->setRootIsDecorated(false);
    m_pCameraList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Needed for customContextMenuRequested, the signal OnCameraListContextMenu depends on; Qt
    // sends it under this policy only.
    m_pCameraList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pCameraList->setMinimumHeight(240);
    m_pAutoSetting = button("AutoSetting", "Auto Setting", "AutoSetting");
    m_pQuickSetup = button("QuickSetup", "Quick Setup", "QuickSetup");
    auto* cameraLayout = new QVBoxLayout(cameraGroup);
    cameraLayout->addWidget(m_pCameraList, 1);
    auto* cameraButtons = new QHBoxLayout;
    cameraButtons->addWidget(m_pAutoSetting);
    cameraButtons->addWidget(m_pQuickSetup);
    cameraLayout->addLayout(cameraButtons);

    // Setting: one camera's connection.
    auto* settingGroup = named(new QGroupBox(setupText(nvr, "Setting", "Setting"), this), "GroupSetting");
    auto* grid = new QGridLayout(settingGroup);
    m_pVendor = named(new QComboBox(settingGroup), "Vendor");
    m_pModelName = dud::devices::readOnlyEdit(settingGroup, "ModelName");
    m_pCameraName = named(new QLineEdit(settingGroup), "CameraName");
    m_pIPAddress = named(new dud::devices::IpAddressEdit(settingGroup), "IPAddress");
    m_pHttpPort = named(new QLineEdit(settingGroup), "HTTPPort");
    m_pRtspPort = named(new QLineEdit(settingGroup), "RTSPPort");
    m_pAuthentication = named(new QComboBox(settingGroup), "Authentication");
    m_pAccount = named(new QLineEdit(settingGroup), "Account");
    m_pPassword = named(new QLineEdit(settingGroup), "Password");
    m_pShowPassword = named(new QCheckBox(setupText(nvr, "ShowPassword", "Show Password"), settingGroup), "ShowPassword");
    m_pIPLabel = label("IPAddress", "IP Address", "LabelIPAddress");
    m_pRtspLabel = label("RTSPPort", "RTSP Port", "LabelRTSPPort");
    // The row number is read once, before anything is added, so the label and its fields end up on
    // the same grid row.
    auto row = [&](QLabel* text, std::initializer_list<QWidget*> fields) {
        const int r = grid->rowCount();
        grid->addWidget(text, r, 0);
        auto* line = new QHBoxLayout;
        for (QWidget* field : fields)
            line->addWidget(field, 1);
        grid->addLayout(line, r, 1);
    };
    row(label("Vendor", "Vendor", "LabelVendor"), {m_pVendor});
    row(label("ModelName", "Model Name", "LabelModelName"), {m_pModelName});
    row(label("CameraName", "Camera Name", "LabelCameraName"), {m_pCameraName});
    row(m_pIPLabel, {m_pIPAddress});
    row(label("HTTPPort", "HTTP Port", "LabelHTTPPort"), {m_pHttpPort});
    // The port and the authentication box share this line; m_S_ShowRtspOrAuth shows one of them at
    // a time and changes the label to suit.
    row(m_pRtspLabel, {m_pRtspPort, m_pAuthentication});
    row(label("Account", "Account", "LabelAccount"), {m_pAccount});
    row(label("Password", "Password", "LabelPassword"), {m_pPassword});
    grid->addWidget(m_pShowPassword, grid->rowCount(), 1);
    m_pDetect = button("Detect", "Detect", "Detect");
    m_pParameter = button("Parameter", "Parameter", "Parameter");
    m_pAdd = button("Add", "Add", "Add");
    m_pDelete = button("Delete", "Delete", "Delete");
    m_pUpdate = button("Update", "Update", "Update");
    m_pClear = button("Clear", "Clear", "Clear");
    auto* settingButtons = new QGridLayout;
    QPushButton* const order[] = {m_pDetect, m_pParameter, m_pAdd, m_pDelete, m_pUpdate, m_pClear};
    for (int i = 0; i < 6; ++i)
        settingButtons->addWidget(order[i], i / 3, i % 3);
    grid->addLayout(settingButtons, grid->rowCount(), 0, 1, 2);

    // Template Setting: what new cameras get.
    auto* templateGroup =
        named(new QGroupBox(setupText(nvr, "TemplateSetting", "Template Setting"), this), "GroupTemplateSetting");
    auto* templateLayout = new QHBoxLayout(templateGroup);
    m_pTemplateResolution = named(new QComboBox(templateGroup), "TemplateResolution");
    m_pTemplateFPS = named(new QComboBox(templateGroup), "TemplateFPS");
    m_pAdvanced = button("Advanced", "Advanced", "Advanced");
    templateLayout->addWidget(label("Resolution", "Resolution", "LabelResolution"));
    templateLayout->addWidget(m_pTemplateResolution);
    templateLayout->addWidget(label("FPS", "FPS", "LabelFPS"));
    templateLayout->addWidget(m_pTemplateFPS);
    templateLayout->addStretch(1);
    templateLayout->addWidget(m_pAdvanced);

    // Search: the cameras on the recorder's network.
    auto* searchGroup = named(new QGroupBox(setupText(nvr, "Search", "Search"), this), "GroupSearch");
    const int widths[] = {130, 170, 130, 150, 100};
    m_pFoundList = dud::devices::makeReportList(
        searchGroup, QStringLiteral("ListFound"),
        {setupText(nvr, "Vendor", "Vendor"), setupText(nvr, "CameraName", "Camera Name"), setupText(nvr, "IP", "IP"),
         setupText(nvr, "MAC", "MAC"), setupText(nvr, "HTTPPort", "HTTP Port")},
        widths[0]);
    for (int i = 0; i < 5; ++i)
        m_pFoundList->setColumnWidth(i, widths[i]);
    m_pSearch = button("Search", "Search", "Search");
    auto* searchLayout = new QVBoxLayout(searchGroup);
    searchLayout->addWidget(m_pFoundList, 1);
    auto* searchButtons = new QHBoxLayout;
    searchButtons->addStretch(1);
    searchButtons->addWidget(m_pSearch);
    searchLayout->addLayout(searchButtons);

    auto* right = new QVBoxLayout;
    right->addWidget(settingGroup);
    right->addWidget(templateGroup);
    auto* top = new QHBoxLayout;
    top->addWidget(cameraGroup, 1);
    top->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 3);
    layout->addWidget(searchGroup, 2);
}

// Fills the controls first and connects the signals last. In the other order, setting the template
// combos would write their values back into the system document.
void CDlgSetupPageSystemSetting_Camera::onInitDialog() {
    m_S_BuildControls();

    // Each item carries the vendor ID as its data. Unlisted brands are left out, so a combo index
    // must not be taken for an ID.
    for (const stDef_BrandInfo& brand : CBrandCatalogue::vs_arBrandInfo)
        if (brand.m_bListed)
            m_pVendor->addItem(qs(std::string(brand.m_sLabel)), brand.m_nID);
    m_pAuthentication->addItem(setupText(m_pNvrEmbedded, "None", "None"), 0);
    m_pAuthentication->addItem(QStringLiteral("WSSE"), 1);
    m_pAuthentication->setCurrentIndex(1);
    m_pVendor->setCurrentIndex(0);
    m_S_ResetFields();
    m_S_FillCameraList();

    CDlgSetupPageSystemSetting_Camera_Template::s_S_FillResolution(m_pTemplateResolution);
    CDlgSetupPageSystemSetting_Camera_Template::s_S_FillFPS(m_pTemplateFPS);
    m_pTemplateResolution->setCurrentIndex(0);
    m_pTemplateFPS->setCurrentIndex(0);
    // Replaces the first items chosen above with the stored template, when the system document is
    // open.
    if (const CXmlObj* system = m_F_p_System()) {
        m_pTemplateResolution->setCurrentIndex(system->m_F_n_GetValueInt(kTemplate, "Resolution", 0));
        m_pTemplateFPS->setCurrentIndex(system->m_F_n_GetValueInt(kTemplate, "FPS", 0) / kFpsStep);
    }
    m_S_EnableCameraButtons(false);
    m_pAdd->setEnabled(m_pCameraList->topLevelItemCount() < m_F_n_MaxCam());

    // Whatever moved the selection (a click, a key), the fields show the selected camera.
    connect(m_pCameraList, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Code that selects rows itself sets m_bQuiet and calls m_S_ShowSelected afterwards, once
        // the document and the slots are up to date.
        if (!m_bQuiet)
            m_S_ShowSelected();
    });
    // A click on the camera already selected changes no selection; this connection still reloads
    // its fields, which drops unsaved typing.
    connect(m_pCameraList, &QTreeWidget::itemClicked, this, [this] { m_S_ShowSelected(); });
    connect(m_pCameraList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { OnCameraItemChanged(item); });
    connect(m_pCameraList, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OnCameraListContextMenu(pos); });
    connect(m_pVendor, &QComboBox::currentIndexChanged, this, [this] { OnVendorChanged(); });
    connect(m_pTemplateResolution, &QComboBox::currentIndexChanged, this, [this] { OnTemplateResolution(); });
    connect(m_pTemplateFPS, &QComboBox::currentIndexChanged, this, [this] { OnTemplateFPS(); });
    connect(m_pShowPassword, &QCheckBox::clicked, this, [this] { OnShowPassword(); });
    connect(m_pFoundList, &QTableWidget::cellClicked, this, [this](int row) { OnFoundClicked(row); });
    connect(m_pFoundList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { OnFoundColumn(column); });
    const std::pair<QPushButton*, void (CDlgSetupPageSystemSetting_Camera::*)()> buttons[] = {
        {m_pDetect, &CDlgSetupPageSystemSetting_Camera::OnBnClickedDetect},
        {m_pParameter, &CDlgSetupPageSystemSetting_Camera::OnBnClickedParameter},
        {m_pAdd, &CDlgSetupPageSystemSetting_Camera::OnBnClickedAdd},
        {m_pDelete, &CDlgSetupPageSystemSetting_Camera::OnBnClickedDelete},
        {m_pUpdate, &CDlgSetupPageSystemSetting_Camera::OnBnClickedUpdate},
        {m_pClear, &CDlgSetupPageSystemSetting_Camera::OnBnClickedClear},
        {m_pAutoSetting, &CDlgSetupPageSystemSetting_Camera::OnBnClickedAutoSetting},
        {m_pQuickSetup, &CDlgSetupPageSystemSetting_Camera::OnBnClickedQuickSetup},
        {m_pAdvanced, &CDlgSetupPageSystemSetting_Camera::OnBnClickedAdvanced},
        {m_pSearch, &CDlgSetupPageSystemSetting_Camera::OnBnClickedSearch},
    };
    // The handler is copied into the lambda under its own name, since the loop's bindings end with
    // each round while the connection lives on.
    for (const auto& [widget, handler] : buttons)
        connect(widget, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
}

bool CDlgSetupPageSystemSetting_Camera::onApply() {
    m_S_FreeFound();
    return true;
}

void CDlgSetupPageSystemSetting_Camera::onCancel() {
    m_S_FreeFound();
}

// Makes one list row per document entry and, where possible, one camera object. A row is added
// even without an object, because row numbers must match entry numbers.
void CDlgSetupPageSystemSetting_Camera::m_S_FillCameraList() {
    CXmlObj* cams = m_F_p_Cameras();
    if (!cams)
        return;
    const int32_t count = dud::devices::readRecordCount(*cams, kCameras, 0);
    for (int32_t n = 0; n < count; ++n) {
        const std::string entry = s_F_s_Entry(n);
        stDef_CamConnectInfo info;
        info.m_nVendorID = cams->m_F_n_GetValueInt(entry, "VendorID", -1);
        info.m_sModel = cams->m_F_s_GetValue(entry, "Model", "");
        info.m_sName = cams->m_F_s_GetValue(entry, "Name", "");
        info.m_sIP = cams->m_F_s_GetValue(entry, "IP", "");
        info.m_nHttpPort = cams->m_F_n_GetValueInt(entry, "HttpPort", 80);
        info.m_nRtspPort = cams->m_F_n_GetValueInt(entry, "RtspPort", 554);
        info.m_nOnvifAuth = cams->m_F_n_GetValueInt(entry, "OnvifAuth", 1);
        info.m_sUserName = cams->m_F_s_GetValue(entry, "UserName", "");
        info.m_sPassword = cams->m_F_s_GetValue(entry, "Password", "");
        // An entry beyond the slots, or of a vendor without a family, is listed without an object.
        if (m_F_pp_Slot(n)) {
            if (CCamObj_Base* object = CCamObj_Base::s_F_p_CreateCamObject(info.m_nVendorID, m_pNvrEmbedded)) {
                // The object gets its connection and its number before it enters the slot, so
                // other pages do not find it half set up.
                object->m_F_b_SetConnectInfo(info);
                object->m_S_SetCamIndex(n);
                m_S_PutIntoSlot(n, object);
            }
        }
        auto* item = new QTreeWidgetItem;
        m_S_SetItem(item, n);
        const QSignalBlocker quiet(m_pCameraList);
        m_pCameraList->addTopLevelItem(item);
    }
}

// Rewrites one row from its entry: name, number and tick. Used both for new rows and for rows
// whose entry has changed or moved.
void CDlgSetupPageSystemSetting_Camera::m_S_SetItem(QTreeWidgetItem* item, int32_t n) {
    const CXmlObj* cams = m_F_p_Cameras();
    if (!item || !cams)
        return;
    // The old value is kept and restored, so a caller that is already quiet stays quiet. Without
    // the flag, setting the text or the tick would reach OnCameraItemChanged and write to the
    // document.
    const bool quiet = m_bQuiet;
    m_bQuiet = true;
    const std::string entry = s_F_s_Entry(n);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setText(0, qs(cams->m_F_s_GetValue(entry, "Name", "")));
    // Has to be set again when rows move up after a deletion, or the row would carry its old
    // number.
    item->setData(0, Qt::UserRole, n);
    item->setCheckState(0, cams->m_F_n_GetValueInt(entry, "Enable", 0) != 0 ? Qt::Checked : Qt::Unchecked);
    m_bQuiet = quiet;
}

// Selects row n without loading the fields; callers do that themselves when they need it. A row
// that does not exist, such as -1, clears the selection instead.
void CDlgSetupPageSystemSetting_Camera::m_S_Select(int32_t n) {
    const bool quiet = m_bQuiet;
    m_bQuiet = true;
    QTreeWidgetItem* item = m_pCameraList->topLevelItem(n);
    if (item) {
        m_pCameraList->setCurrentItem(item);
        item->setSelected(true);
    } else {
        m_pCameraList->clearSelection();
        m_pCameraList->setCurrentItem(nullptr);
    }
    m_pCameraList->setFocus();
    m_bQuiet = quiet;
}

// Puts the default connection values into the fields but leaves the vendor and the authentication
// choice alone; OnBnClickedClear resets those two itself.
void CDlgSetupPageSystemSetting_Camera::m_S_ResetFields() {
    m_pModelName->setText(QStringLiteral("Any"));
    m_pCameraName->clear();
    m_pIPAddress->setAddress(QStringLiteral("0.0.0.0"));
    m_pHttpPort->setText(QStringLiteral("80"));
    m_pAccount->setText(QStringLiteral("admin"));
    m_pPassword->clear();
    m_pShowPassword->setChecked(false);
    // setChecked does not emit clicked, the signal OnShowPassword is connected to, so the hiding
    // of the password has to be restored here.
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_S_ShowRtspOrAuth(false);
    m_pRtspPort->setText(QStringLiteral("554"));
}

void CDlgSetupPageSystemSetting_Camera::m_S_ShowRtspOrAuth(bool onvif) {
    m_pRtspLabel->setText(onvif ? setupLabel(m_pNvrEmbedded, "Authentication", "Authentication")
                                : setupLabel(m_pNvrEmbedded, "RTSPPort", "RTSP Port"));
    m_pAuthentication->setVisible(onvif);
    m_pRtspPort->setVisible(!onvif);
}

// Sets a starting value for whichever field becomes visible. The RTSP port keeps its text while
// hidden, and m_F_b_FieldCheck still requires it to be above 0.
void CDlgSetupPageSystemSetting_Camera::OnVendorChanged() {
    if (dud::devices::comboSelectedData(m_pVendor) == kOnvifVendor) {
        m_S_ShowRtspOrAuth(true);
        m_pAuthentication->setCurrentIndex(0);
    } else {
        m_S_ShowRtspOrAuth(false);
        m_pRtspPort->setText(QStringLiteral("554"));
    }
}

void CDlgSetupPageSystemSetting_Camera::OnBnClickedClear() {
    m_S_ResetFields();
    {
        // Keeps OnVendorChanged from running, since the fields have just been reset.
        const QSignalBlocker quiet(m_pVendor);
        m_pVendor->setCurrentIndex(0);
    }
    m_pAuthentication->setCurrentIndex(0);
    m_pIPLabel->setText(setupLabel(m_pNvrEmbedded, "IPAddress", "IP Address"));
    // The fields show no camera now, so none stays chosen for the camera buttons.
    m_S_Select(-1);
    m_S_EnableCameraButtons(false);
}

// Loads the fields from entry n of the document, not from the camera object, so cameras without an
// object are shown as well.
void CDlgSetupPageSystemSetting_Camera::m_S_ShowCamera(int32_t n) {
    const CXmlObj* cams = m_F_p_Cameras();
    if (!cams)
        return;
    const std::string entry = s_F_s_Entry(n);
    auto text = [&](const char* attr) { return qs(cams->m_F_s_GetValue(entry, attr, "")); };
    m_pIPLabel->setText(setupLabel(m_pNvrEmbedded, "IPAddress", "IP Address"));
    {
        // Blocked so that OnVendorChanged does not put its defaults in the fields. A vendor
        // missing from the combo leaves it without a choice, and m_F_b_FieldCheck then refuses an
        // update until one is picked.
        const QSignalBlocker quiet(m_pVendor);
        if (!dud::devices::comboSelectData(m_pVendor, cams->m_F_n_GetValueInt(entry, "VendorID", 0)))
            m_pVendor->setCurrentIndex(-1);
    }
    m_pModelName->setText(text("Model"));
    m_pCameraName->setText(text("Name"));
    m_pIPAddress->setAddress(text("IP"));
    m_pHttpPort->setText(text("HttpPort"));
    // Set even while hidden: Update reads it, and it must be this camera's.
    m_pRtspPort->setText(text("RtspPort"));
    const bool onvif = dud::devices::comboSelectedData(m_pVendor) == kOnvifVendor;
    m_S_ShowRtspOrAuth(onvif);
    // An entry without the attribute counts as 1. A value the combo does not offer leaves it
    // empty, which m_F_st_FieldRecord also turns into 1.
    if (onvif && !dud::devices::comboSelectData(m_pAuthentication, cams->m_F_n_GetValueInt(entry, "OnvifAuth", 1)))
        m_pAuthentication->setCurrentIndex(-1);
    m_pAccount->setText(text("UserName"));
    m_pPassword->setText(text("Password"));
}

// With no selection the fields keep their contents and only the buttons are disabled.
void CDlgSetupPageSystemSetting_Camera::m_S_ShowSelected() {
    const int32_t n = m_F_n_Selected();
    if (n >= 0) {
        CWaitCursor wait;
        m_S_ShowCamera(n);
    }
    m_S_EnableCameraButtons(n >= 0);
}

void CDlgSetupPageSystemSetting_Camera::m_S_EnableCameraButtons(bool on) {
    m_pDelete->setEnabled(on);
    m_pUpdate->setEnabled(on);
    // Parameter needs more than a selection: a camera listed without an object has no parameter
    // dialog to open.
    m_pParameter->setEnabled(on && m_F_p_Object(m_F_n_Selected()) != nullptr);
}

// Compares the listed cameras with the slots: with 16 slots, the 16th camera disables both
// buttons. To be called after each change in the number of rows.
void CDlgSetupPageSystemSetting_Camera::m_S_EnableAddButtons() {
    const bool room = m_pCameraList->topLevelItemCount() < m_F_n_MaxCam();
    m_pAdd->setEnabled(room);
    m_pAutoSetting->setEnabled(room);
}

void CDlgSetupPageSystemSetting_Camera::OnCameraItemChanged(QTreeWidgetItem* item) {
    CXmlObj* cams = m_F_p_Cameras();
    if (m_bQuiet || !item || !cams)
        return;
    // The row is looked up when the tick changes, since earlier deletions may have moved the item.
    const int32_t n = m_pCameraList->indexOfTopLevelItem(item);
    if (n >= 0)
        cams->m_F_b_SetValue(s_F_s_Entry(n), "Enable", item->checkState(0) == Qt::Checked ? 1 : 0);
}

void CDlgSetupPageSystemSetting_Camera::m_S_ShowError(const char* key, const char* text) {
    dud::consoleshared::Prompts::show(this, setupText(m_pNvrEmbedded, "Error", "Error"),
                                      setupText(m_pNvrEmbedded, key, text));
}

void CDlgSetupPageSystemSetting_Camera::m_S_ShowDetect(const char* key, const char* text) {
    dud::consoleshared::Prompts::show(this, setupText(m_pNvrEmbedded, "Detect", "Detect"),
                                      setupText(m_pNvrEmbedded, key, text));
}

// Tells whether the fields can make a camera record. It may ask the user and fill in a name, so it
// is more than a test.
bool CDlgSetupPageSystemSetting_Camera::m_F_b_FieldCheck() {
    // Refused without a message; this is the state after showing a camera whose vendor the combo
    // does not offer.
    if (m_pVendor->currentIndex() < 0)
        return false;
    if (m_pCameraName->text().isEmpty()) {
        const auto answer = dud::consoleshared::Prompts::show(
            this, setupText(m_pNvrEmbedded, "Error", "Error"),
            setupText(m_pNvrEmbedded, "CameraNameEmpty", "Camera Name Is Empty, Do You Want To Use Default Name?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return false;
        // The default name is the model, a space and the address. It is set before the checks
        // below and stays in the field even if they fail.
        m_pCameraName->setText(m_pModelName->text() + QLatin1Char(' ') + m_pIPAddress->address());
    }
    // toInt gives 0 for empty or non-numeric text, so the test above 0 rejects those ports along
    // with 0 and negative ones. The address that m_S_ResetFields puts in counts as not filled in.
    if (m_pIPAddress->address() != QStringLiteral("0.0.0.0") && m_pHttpPort->text().toInt() > 0 &&
        m_pRtspPort->text().toInt() > 0 && !m_pAccount->text().isEmpty())
        return true;
    m_S_ShowError("ConfigurationDataError", "Configuration Data Error. Please Re-check!");
    return false;
}

// Reads the fields as they stand, without checking them; Add and Update call m_F_b_FieldCheck
// first.
stDef_CamConnectInfo CDlgSetupPageSystemSetting_Camera::m_F_st_FieldRecord() const {
    stDef_CamConnectInfo info;
    info.m_nVendorID = dud::devices::comboSelectedData(m_pVendor);
    info.m_sModel = m_pModelName->text().toStdString();
    info.m_sName = m_pCameraName->text().toStdString();
    info.m_sIP = m_pIPAddress->address().toStdString();
    info.m_nHttpPort = m_pHttpPort->text().toInt();
    info.m_nRtspPort = m_pRtspPort->text().toInt();
    const int32_t auth = dud::devices::comboSelectedData(m_pAuthentication);
    // The choice counts only for the ONVIF vendor: there "None" gives 0 and WSSE gives 1. For
    // another vendor, or with nothing chosen, the record gets 1.
    info.m_nOnvifAuth = info.m_nVendorID == kOnvifVendor && auth >= 0 ? auth : 1;
    info.m_sUserName = m_pAccount->text().toStdString();
    info.m_sPassword = m_pPassword->text().toStdString();
    return info;
}

// Asks the recorder about the device without changing the document. The two answers are kept
// apart: detected decides whether the camera is accepted, while a missing support reply costs only
// the stream defaults.
void CDlgSetupPageSystemSetting_Camera::m_S_Probe(const stDef_CamConnectInfo& info, Probe& probe) const {
    if (!m_pNvrEmbedded)
        return;
    const dud::devices::RecorderRequest request(*m_pNvrEmbedded);
    probe.detectSent = request.getDocument(detectPath(info), &probe.detect, kRequestTimeoutMs);
    // A reply alone is not enough; it must also contain the detected camera's element. The first
    // test keeps an unanswered request from being searched.
    probe.detected = probe.detectSent && hasElement(probe.detect, kDetectEntry);
    probe.supported = request.getDocument(CCamObj_Base::s_F_s_SupportPath(info), &probe.support, kRequestTimeoutMs);
}

// Null when the vendor has no camera family. Otherwise the caller owns the object, which is in no
// slot yet, and has to pass it to m_S_PutIntoSlot.
CCamObj_Base* CDlgSetupPageSystemSetting_Camera::m_F_p_MakeCamera(int32_t vendor, int32_t n, Probe& probe) const {
    CCamObj_Base* object = CCamObj_Base::s_F_p_CreateCamObject(vendor, m_pNvrEmbedded);
    if (!object)
        return nullptr;
    object->m_S_SetCamIndex(n);
    object->m_F_b_SetCameraXml(&probe.detect);
    // Without the support reply the stream defaults stay unset rather than made up.
    if (probe.supported)
        object->m_F_b_SetDefaultProfile(&probe.detect, &probe.support);
    return object;
}

// Writes entry n and returns its object, which may be null. info is changed as well: it leaves
// with the model and port that the entry ends up with. The caller must have checked that the
// camera document is open.
CCamObj_Base* CDlgSetupPageSystemSetting_Camera::m_F_p_FillEntry(int32_t n, stDef_CamConnectInfo& info, Probe& probe) {
    CXmlObj* cams = m_F_p_Cameras();
    CCamObj_Base* object = m_F_p_MakeCamera(info.m_nVendorID, n, probe);
    const std::string entry = s_F_s_Entry(n);
    // Read only after m_F_p_MakeCamera has run, so the record and the field show the model the
    // entry holds at that point.
    info.m_sModel = cams->m_F_s_GetValue(entry, "Model", "");
    m_pModelName->setText(qs(info.m_sModel));
    cams->m_F_b_SetValue(entry, "Name", info.m_sName);
    // A port above 0 goes into the entry. Otherwise the entry's own port is taken, or 554 if it
    // has none, so the object does not get 0.
    if (info.m_nRtspPort > 0)
        cams->m_F_b_SetValue(entry, "RtspPort", info.m_nRtspPort);
    else
        info.m_nRtspPort = cams->m_F_n_GetValueInt(entry, "RtspPort", 554);
    // Last, because the model and the port in info are final only now.
    if (object)
        object->m_F_b_SetConnectInfo(info);
    return object;
}

// Completes a camera whose entry m_F_p_FillEntry has written. n must equal the current number of
// rows, since the new row is added at the end.
void CDlgSetupPageSystemSetting_Camera::m_S_AppendCamera(int32_t n, CCamObj_Base* object) {
    CXmlObj* cams = m_F_p_Cameras();
    // The new item is ticked; its entry says so too.
    cams->m_F_b_SetValue(s_F_s_Entry(n), "Enable", 1);
    auto* item = new QTreeWidgetItem;
    m_S_SetItem(item, n);
    {
        const QSignalBlocker quiet(m_pCameraList);
        m_pCameraList->addTopLevelItem(item);
    }
    m_S_PutIntoSlot(n, object);
    // Raised only now that the entry has been filled: with n 3 the count becomes 4.
    cams->m_F_b_SetValue(kCameras, "count", n + 1);
    m_S_Select(n);
    // m_S_Select is quiet, so the fields are loaded here. The object is already in its slot, which
    // lets the Parameter button be enabled.
    m_S_ShowSelected();
    // Comes last, so the pages that are told about the camera find its entry, its object and the
    // new count in place.
    if (m_pCameras)
        m_pCameras->addCamera(n);
}

// Takes ownership of object and deletes the one it replaces; a null object just empties the slot.
// The object must not be the one already in that slot, which would be deleted and then stored
// again.
void CDlgSetupPageSystemSetting_Camera::m_S_PutIntoSlot(int32_t n, CCamObj_Base* object) {
    CCamObj_Base** slot = m_F_pp_Slot(n);
    if (slot && *slot)
        (*slot)->m_S_DeleteSelf(slot);
    // Without a slot there is nowhere to keep the object, so it is deleted at once instead of
    // leaking.
    if (slot)
        *slot = object;
    else if (object)
        object->m_S_DeleteSelf(nullptr);
}

// Goes through the local checks first, then the slow probe, then the writing. Each early return
// leaves the document and the list as they were.
void CDlgSetupPageSystemSetting_Camera::OnBnClickedAdd() {
    if (m_pVendor->currentIndex() < 0)
        return;
    // The number of rows is also the number of the new entry and its slot.
    const int32_t index = m_pCameraList->topLevelItemCount();
    if (index >= m_F_n_MaxCam()) {
        m_pAdd->setEnabled(false);
        m_pAutoSetting->setEnabled(false);
        m_S_ShowError("CameraMAX", "NVR Camera List Is Full!");
        return;
    }
    if (!m_F_b_FieldCheck())
        return;
    CXmlObj* cams = m_F_p_Cameras();
    if (!cams)
        return;
    CWaitCursor wait;
    stDef_CamConnectInfo info = m_F_st_FieldRecord();
    Probe probe;
    m_S_Probe(info, probe);
    if (!probe.detected) {
        m_S_ShowDetect("InputFail", "Please Check Input Data.");
        return;
    }
    // The entry is filled before m_S_AppendCamera starts, since that call is its argument. The
    // object may be null; the camera is then listed without one.
    m_S_AppendCamera(index, m_F_p_FillEntry(index, info, probe));
    m_S_EnableAddButtons();
}

// Takes one of two ways. With the same vendor the object stays and gets the new connection without
// a probe; with another vendor the device is probed and the object is replaced.
void CDlgSetupPageSystemSetting_Camera::OnBnClickedUpdate() {
    const int32_t n = m_F_n_Selected();
    if (n < 0 || !m_F_b_FieldCheck())
        return;
    CWaitCursor wait;
    CXmlObj* cams = m_F_p_Cameras();
    if (!cams)
        return;
    stDef_CamConnectInfo info = m_F_st_FieldRecord();
    const std::string entry = s_F_s_Entry(n);
    // An entry without a vendor reads as -1, which differs from a listed vendor's ID, and so takes
    // the longer way below.
    if (info.m_nVendorID == cams->m_F_n_GetValueInt(entry, "VendorID", -1)) {
        if (CCamObj_Base* object = m_F_p_Object(n))
            object->m_F_b_SetConnectInfo(info);
        cams->m_F_b_SetValue(entry, "Model", m_pModelName->text().toStdString());
        cams->m_F_b_SetValue(entry, "Name", info.m_sName);
        cams->m_F_b_SetValue(entry, "IP", info.m_sIP);
        cams->m_F_b_SetValue(entry, "HttpPort", m_pHttpPort->text().toStdString());
        cams->m_F_b_SetValue(entry, "RtspPort", m_pRtspPort->text().toStdString());
        cams->m_F_b_SetValue(entry, "UserName", info.m_sUserName);
        cams->m_F_b_SetValue(entry, "Password", info.m_sPassword);
        // The name may have changed, so the row is written again from the entry.
        m_S_SetItem(m_pCameraList->topLevelItem(n), n);
        // true says that the camera object is still the same one.
        if (m_pCameras)
            m_pCameras->updateCamera(n, true);
        return;
    }
    Probe probe;
    m_S_Probe(info, probe);
    if (!probe.detected) {
        m_S_ShowDetect("InputFail", "Please Check Input Data.");
        return;
    }
    // Only after a successful probe, so a failed one leaves the old object in use. The old object
    // is gone before m_F_p_FillEntry makes its successor for the same number.
    m_S_PutIntoSlot(n, nullptr);
    CCamObj_Base* object = m_F_p_FillEntry(n, info, probe);
    m_S_PutIntoSlot(n, object);
    m_S_SetItem(m_pCameraList->topLevelItem(n), n);
    m_S_Select(n);
    m_S_ShowSelected();
    // false says that the slot now holds a different object, so a pointer to the old one must not
    // be used.
    if (m_pCameras)
        m_pCameras->updateCamera(n, false);
}

// Removes camera n from the document, the list and the slots, and moves the later cameras down by
// one in all three so that their numbers still agree.
void CDlgSetupPageSystemSetting_Camera::OnBnClickedDelete() {
    const int32_t n = m_F_n_Selected();
    CXmlObj* cams = m_F_p_Cameras();
    const CXmlObj* info = m_pNvrEmbedded ? m_pNvrEmbedded->m_F_p_GetSysInfoXml() : nullptr;
    if (n < 0 || !cams || !info || !info->m_F_b_IsOpen())
        return;
    // Taken before the row is removed: both removeRecord and the loop below need the old count.
    const int32_t count = m_pCameraList->topLevelItemCount();
    dud::devices::removeRecord(*cams, kCameras, kCam, n, count);
    {
        // Removing the selected row changes the selection, and the fields must not be loaded while
        // the slots still have the old numbering.
        m_bQuiet = true;
        const QSignalBlocker quiet(m_pCameraList);
        // takeTopLevelItem only detaches the item and passes ownership to the caller, hence the
        // delete.
        delete m_pCameraList->takeTopLevelItem(n);
        m_bQuiet = false;
    }
    // Deletes the removed camera's object and leaves its slot free for the first move.
    m_S_PutIntoSlot(n, nullptr);
    // With four cameras and n 1, the object in slot 2 goes to slot 1 and the one in slot 3 to slot
    // 2, leaving slot 3 empty. Going upwards matters: each target has been emptied before it is
    // filled.
    for (int32_t i = n + 1; i < count; ++i) {
        CCamObj_Base** from = m_F_pp_Slot(i);
        CCamObj_Base* object = from ? *from : nullptr;
        // The old slot is cleared before the object is passed on, so two slots never own the same
        // object; the next round would otherwise delete it.
        if (from)
            *from = nullptr;
        if (object)
            object->m_S_SetCamIndex(i - 1);
        m_S_PutIntoSlot(i - 1, object);
        // The row has already moved up; this gives it its new number and the contents of the entry
        // now at i - 1.
        m_S_SetItem(m_pCameraList->topLevelItem(i - 1), i - 1);
    }
    const int32_t left = std::max(count - 1, 0);
    // Told last, with the number of cameras left, when the entries, rows and slots agree again.
    if (m_pCameras)
        m_pCameras->removeCamera(n, left);
    m_S_EnableAddButtons();
    // Leaves no camera selected and the camera buttons disabled, so a second click on Delete
    // cannot remove the camera that moved up.
    OnBnClickedClear();
}

// Tries the typed connection without changing the document; only the model and port fields take
// over what was found. The other fields are not checked first, so a device can be detected before
// a name is given.
void CDlgSetupPageSystemSetting_Camera::OnBnClickedDetect() {
    if (!m_pNvrEmbedded)
        return;
    CWaitCursor wait;
    CXmlObj reply;
    if (!dud::devices::RecorderRequest(*m_pNvrEmbedded)
             .getDocument(detectPath(m_F_st_FieldRecord()), &reply, kRequestTimeoutMs)) {
        m_S_ShowDetect("InputFail", "Please Check Input Data.");
        return;
    }
    std::string model;
    // The model "Any", which m_S_ResetFields also uses as its default, counts as not detected even
    // though the reply has a value.
    const bool found = reply.m_F_n_GetValue(kDetectEntry, "Model", model, "") > 0;
    if (!found || model == "Any")
        m_S_ShowDetect("DetectFail", "Detect Device Fail.");
    else
        m_S_ShowDetect("DetectSuccess", "Success!");
    // Done after a failed detection as well, so the field does not keep the model of an earlier
    // device.
    m_pModelName->setText(qs(model));
    m_pRtspPort->setText(qs(reply.m_F_s_GetValue(kDetectEntry, "RtspPort", "")));
}

void CDlgSetupPageSystemSetting_Camera::OnBnClickedParameter() {
    if (CCamObj_Base* object = m_F_p_Object(m_F_n_Selected()))
        object->m_S_ShowParameterDlg();
}

void CDlgSetupPageSystemSetting_Camera::OnShowPassword() {
    dud::devices::showPassword(m_pPassword, m_pShowPassword);
}

void CDlgSetupPageSystemSetting_Camera::OnTemplateResolution() {
    if (CXmlObj* system = m_F_p_System())
        system->m_F_b_SetValue(kTemplate, "Resolution", m_pTemplateResolution->currentIndex());
}

// The combo index times five is stored: index 6 is written as 30.
void CDlgSetupPageSystemSetting_Camera::OnTemplateFPS() {
    if (CXmlObj* system = m_F_p_System())
        system->m_F_b_SetValue(kTemplate, "FPS", kFpsStep * m_pTemplateFPS->currentIndex());
}

// Opens the full template dialog with the page's two combos and the stored values, and writes to
// the document only when it is accepted.
void CDlgSetupPageSystemSetting_Camera::OnBnClickedAdvanced() {
    // Used only to fill the dialog; without a document the dialog keeps its own defaults for rate
    // control, account and password.
    const CXmlObj* stored = m_F_p_System();
    CDlgSetupPageSystemSetting_Camera_Template dialog(this);
    dialog.m_pNvrEmbedded = m_pNvrEmbedded;
    dialog.m_nResolution = m_pTemplateResolution->currentIndex();
    dialog.m_nFPS = m_pTemplateFPS->currentIndex();
    const int32_t quality = stored ? stored->m_F_n_GetValueInt(kTemplate, "Quality", 0) : 0;
    if (stored) {
        dialog.m_nRateCtrl = stored->m_F_n_GetValueInt(kTemplate, "RateCtrl", 0);
        dialog.m_strAccount = qs(stored->m_F_s_GetValue(kTemplate, "Account", ""));
        dialog.m_strPassword = qs(stored->m_F_s_GetValue(kTemplate, "Password", ""));
    }
    // A stored 75 opens as 25. With 0 or nothing stored this gives 100.
    dialog.m_nQuality = kQualityTop - quality;
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Fetched again because the dialog ran its own event loop, and the document may not be open
    // any more.
    CXmlObj* system = m_F_p_System();
    if (!system)
        return;
    system->m_F_b_SetValue(kTemplate, "Resolution", dialog.m_nResolution);
    system->m_F_b_SetValue(kTemplate, "FPS", kFpsStep * dialog.m_nFPS);
    system->m_F_b_SetValue(kTemplate, "RateCtrl", dialog.m_nRateCtrl);
    // No Quality item was chosen (none is shown for a stored 0 or none): the stored value stays.
    if (dialog.m_nQuality >= 0)
        system->m_F_b_SetValue(kTemplate, "Quality", kQualityTop - dialog.m_nQuality);
    system->m_F_b_SetValue(kTemplate, "Account", dialog.m_strAccount.toStdString());
    system->m_F_b_SetValue(kTemplate, "Password", dialog.m_strPassword.toStdString());
    // The values have just been written, so the combos are updated without running
    // OnTemplateResolution and OnTemplateFPS, which would write them a second time.
    const QSignalBlocker quietResolution(m_pTemplateResolution);
    const QSignalBlocker quietFps(m_pTemplateFPS);
    m_pTemplateResolution->setCurrentIndex(dialog.m_nResolution);
    m_pTemplateFPS->setCurrentIndex(dialog.m_nFPS);
}
