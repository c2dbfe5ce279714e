/*
 * Shows the recorder's system settings in six groups and puts the edited values back into the
 * system XML document. onInitDialog builds the widgets, fills them from the system and system info
 * documents and then sets which controls are enabled; the click handlers repeat that last step
 * when the user changes a choice. m_nAdjust carries the time mode between the methods, and
 * m_stStored keeps the list values as they were read, so that onApply can write back one that no
 * list entry stands for. The widgets are made in onInitDialog, so it has to run before the other
 * methods.
 */
#include "CDlgSetupPageSystemSetting_System.h"

#include "CDlgSetupPageSystemSetting_System_Date.h"
#include "DateTimeSetting.h"
#include "SetupTexts.h"
#include "SetupWidgets.h"

#include <common/CHTTP.h>
#include <common/CMemManage.h>
#include <common/CXmlObj.h>
#include <consoleshared/BusyState.h>
#include <consoleshared/Prompts.h>
#include <devices/CBrandCatalogue.h>
#include <devices/CWndNvrEmbedded.h>
#include <platform/Debug.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <initializer_list>

using dud::devices::addFieldRow;
using dud::devices::comboSelectData;
using dud::devices::comboSelectedData;
using dud::devices::setupLabel;
using dud::devices::named;
using dud::devices::readOnlyEdit;
using dud::devices::setupText;

namespace {

// Paths in the system document, which m_S_Fill reads and onApply writes; both must use the same
// path and attribute for a setting to survive a round trip.
constexpr char kSystem[] = "/root/system";
constexpr char kDateTime[] = "/root/system/DateTime";
constexpr char kAutoFullScreen[] = "/root/system/AutoFullScreen";
constexpr char kQuadType[] = "/root/system/QuadType";
constexpr char kKIRV[] = "/root/system/network/KIRV";
constexpr char kAutoLogin[] = "/root/system/AutoLogin";
constexpr char kLog[] = "/root/system/log";
// These two paths belong to the system info document, which this page only reads.
constexpr char kSystemLocal[] = "/root/Local";
constexpr char kLanguages[] = "/root/Local/Language";
// The languages the recorder's count may offer: "Lang%03d" numbers them.
constexpr int32_t kMostLanguages = 1000;
// Ten seconds, given to the HTTP request of OnKIRVTest.
constexpr int32_t kKirvTestTimeoutMs = 10000;
// A KIRV host's reply is shown in a message box; more than this is cut.
constexpr qsizetype kKirvReplyMaxChars = 1000;

// The language name of a language file name: between the first and second "_", then before the
// first "." ("lang_english.xml" gives "english"); the whole text when it has no "_".
std::string languageName(const std::string& file) {
    // A name without "_" still loses its extension: "english.xml" gives "english". A file called
    // "lang_" gives an empty name, because substr accepts a start equal to the length; m_S_Fill
    // skips such names.
    const size_t underscore = file.find('_');
    std::string name = underscore == std::string::npos ? file : file.substr(underscore + 1);
    name = name.substr(0, name.find('_'));
    return name.substr(0, name.find('.'));
}

// Fills a list whose entries show their own item data, and selects `preselected`.
void fillNumbers(QComboBox* combo, std::initializer_list<int32_t> values, int32_t preselected) {
    // Clearing first keeps a second fill from doubling the entries.
    combo->clear();
    for (int32_t v : values)
        combo->addItem(QString::number(v), v);
    // Without this call Qt would make the first entry current, since that is what adding to an
    // empty combo box does.
    comboSelectData(combo, preselected);
}

// The list's selected item data, else the value read at opening; nothing when neither.
void writeList(CXmlObj& sx, const char* path, const char* attr, const QComboBox* combo,
               std::optional<int32_t> stored, int32_t factor = 1) {
    // The factor turns the list's unit into the document's and applies to a selected entry only;
    // the stored value is in the document's unit already. With factor 1000 a selected 15 is
    // written as 15000, while a stored 7500 with no entry selected goes back as 7500.
    if (combo->currentIndex() >= 0)
        sx.m_F_b_SetValue(path, attr, comboSelectedData(combo) * factor);
    else if (stored)
        sx.m_F_b_SetValue(path, attr, *stored);
}

} // namespace

// Makes no widgets; m_S_Build does that when onInitDialog runs.
CDlgSetupPageSystemSetting_System::CDlgSetupPageSystemSetting_System(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_System") {}

// Defined here because the unique_ptr in m_pDaylight needs the complete DaylightControls type to
// delete its object.
CDlgSetupPageSystemSetting_System::~CDlgSetupPageSystemSetting_System() = default;

// The widgets are built even when a document is not open, so the page still has its layout; it
// then stays unfilled and m_stStored is not set. Both documents are needed, as m_S_Fill takes the
// model, version and language names from the system info and the settings from the system
// document.
void CDlgSetupPageSystemSetting_System::onInitDialog() {
    m_S_Build();
    if (!m_pNvrEmbedded || !m_pNvrEmbedded->m_F_p_GetSystemXml()->m_F_b_IsOpen() ||
        !m_pNvrEmbedded->m_F_p_GetSysInfoXml()->m_F_b_IsOpen())
        return;
    m_S_Fill();
    // Setting a radio button or check box from code does not emit the click signals connected in
    // m_S_Build, so the three handlers are called here to match the enabled state to the values
    // just filled in. With a mode other than 0 or 1 OnAdjust is skipped, and the date controls
    // keep the state they were built with.
    if (m_nAdjust == 0 || m_nAdjust == 1)
        OnAdjust();
    OnKIRV();
    OnAutoLogin();
}

// Creates the widgets, lays them out in two columns and connects them; values come later, in
// m_S_Fill. It must run once per page: a second run would create every widget again, and Qt
// refuses a second layout on the same widget. Captions are looked up through the recorder's texts,
// with the English text passed along.
void CDlgSetupPageSystemSetting_System::m_S_Build() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    const QString enable = setupText(nvr, "Enable", "Enable");
    const QString test = setupText(nvr, "Test", "Test");
    // Gives a titled box together with its grid. The grid is constructed with the box as parent,
    // which installs it as the box's layout, so rows added to it land inside the box.
    auto group = [&](const char* key, const char* text) {
        auto* box = new QGroupBox(setupText(nvr, key, text), this);
        return std::pair{box, new QGridLayout(box)};
    };

    // Device Info
    auto [deviceBox, device] = group("DeviceInfo", "Device Info");
    m_pModel = readOnlyEdit(this, "Model");
    m_pVersion = readOnlyEdit(this, "Version");
    m_pDeviceTitle = named(new QLineEdit(this), "DeviceTitle");
    addFieldRow(device, setupLabel(nvr, "ModelName", "Model Name"), {m_pModel});
    addFieldRow(device, setupLabel(nvr, "SoftwareVersion", "Software Version"), {m_pVersion});
    addFieldRow(device, setupLabel(nvr, "DeviceTitle", "Device Title"),
           {m_pDeviceTitle, new QLabel(QStringLiteral("(0 ~ 30 ") + setupText(nvr, "Characters", "Characters") +
                                       QStringLiteral(")"), this)});

    // Date Time Info
    auto [dateBox, date] = group("DateTimeInfo", "Date Time Info");
    // One reading of the local clock serves both fields, so date and time cannot fall on different
    // sides of midnight. The fields are disabled and onApply does not write them.
    const QDateTime now = QDateTime::currentDateTime();
    m_pCurrentDate = named(new QDateEdit(now.date(), this), "CurrentDate");
    m_pCurrentDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_pCurrentDate->setEnabled(false);
    m_pCurrentTime = named(new QTimeEdit(now.time(), this), "CurrentTime");
    m_pCurrentTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_pCurrentTime->setEnabled(false);
    m_pManual = named(new QRadioButton(setupText(nvr, "Manual", "Manual"), this), "Manual");
    m_pNTP = named(new QRadioButton(setupText(nvr, "SynchronizewithNTP", "Synchronize With NTP"), this), "NTP");
    // The button ids are the values of the "Adjust" attribute, 0 for manual and 1 for NTP, so the
    // click handler can store the id in m_nAdjust as it is. Changing an id changes what is written
    // to the recorder's document.
    m_pAdjustGroup = new QButtonGroup(this);
    m_pAdjustGroup->addButton(m_pManual, 0);
    m_pAdjustGroup->addButton(m_pNTP, 1);
    m_pSetting = named(new QPushButton(setupText(nvr, "Setting", "Setting"), this), "Setting");
    m_pNTPServer = named(new QLineEdit(this), "NTPServer");
    m_pNTPTest = named(new QPushButton(test, this), "NTPTest");
    m_pNTPSyncInterval = named(new QComboBox(this), "NTPSyncInterval");
    m_pTimeZone = named(new QComboBox(this), "TimeZone");
    // Has to exist before the daylight rows below, which place its widgets in the date grid. It is
    // given only the parent, so its two captions are set here.
    m_pDaylight = std::make_unique<dud::devices::DaylightControls>(this);
    dud::devices::DaylightControls& daylight = *m_pDaylight;
    daylight.disableButton()->setText(setupText(nvr, "Disable", "Disable"));
    daylight.enableButton()->setText(enable);
    addFieldRow(date, setupLabel(nvr, "CurrentTime", "Current Time"), {m_pCurrentDate, m_pCurrentTime});
    addFieldRow(date, setupLabel(nvr, "Adjust", "Adjust"), {m_pManual, m_pSetting});
    addFieldRow(date, QString(), {m_pNTP});
    addFieldRow(date, setupLabel(nvr, "NTPServer", "NTP Server"), {m_pNTPServer, m_pNTPTest});
    addFieldRow(date, setupLabel(nvr, "NTPSyncInterval", "NTP Sync Interval"), {m_pNTPSyncInterval});
    addFieldRow(date, setupLabel(nvr, "TimeZone", "Time Zone"), {m_pTimeZone});
    addFieldRow(date, setupLabel(nvr, "DaylightSavingTime", "Daylight SavingTime"),
           {daylight.disableButton(), daylight.enableButton()});
    addFieldRow(date, setupLabel(nvr, "DaylightSavingTimeStart", "Daylight SavingTime Start"),
           {daylight.startDate(), daylight.startTime()});
    addFieldRow(date, setupLabel(nvr, "DaylightSavingTimeEnd", "Daylight SavingTime End"),
           {daylight.endDate(), daylight.endTime()});
    addFieldRow(date, setupLabel(nvr, "DaylightSavingTimeOffset", "Daylight SavingTime Offset"), {daylight.offset()});

    // System
    auto [systemBox, system] = group("System", "System");
    m_pAutoFullScreen = named(new QCheckBox(setupText(nvr, "AutoFullScreen", "Auto Full Screen"), this), "AutoFullScreen");
    m_pLanguage = named(new QComboBox(this), "Language");
    m_pAutoSwitch = named(new QComboBox(this), "AutoSwitch");
    // The check box takes the first row and spans the label and field columns, as it carries its
    // own caption.
    system->addWidget(m_pAutoFullScreen, 0, 0, 1, 2);
    addFieldRow(system, setupLabel(nvr, "Language", "Language"), {m_pLanguage});
    addFieldRow(system, setupLabel(nvr, "AutoSwitch", "Auto Switch"),
           {m_pAutoSwitch, new QLabel(setupText(nvr, "Second", "Second"), this)});

    // KIRV
    auto [kirvBox, kirv] = group("KIRV", "KIRV");
    m_pKIRV = named(new QCheckBox(enable, this), "KIRVEnable");
    m_pKIRVID = readOnlyEdit(this, "KIRV");
    m_pKIRVTest = named(new QPushButton(test, this), "KIRVTest");
    kirv->addWidget(m_pKIRV, 0, 0, 1, 2);
    addFieldRow(kirv, setupLabel(nvr, "ID", "ID"), {m_pKIRVID, m_pKIRVTest});

    // Auto Login
    auto [loginBox, login] = group("AutoLogin", "Auto Login");
    m_pAutoLogin = named(new QCheckBox(enable, this), "AutoLoginEnable");
    m_pAutoLoginUser = named(new QLineEdit(this), "AutoLoginUser");
    m_pAutoLoginPassword = named(new QLineEdit(this), "AutoLoginPassword");
    // Hides the typed characters on screen; text() still returns the real password, which onApply
    // needs.
    m_pAutoLoginPassword->setEchoMode(QLineEdit::Password);
    login->addWidget(m_pAutoLogin, 0, 0, 1, 2);
    addFieldRow(login, setupLabel(nvr, "Account", "Account"), {m_pAutoLoginUser});
    addFieldRow(login, setupLabel(nvr, "Password", "Password"), {m_pAutoLoginPassword});

    // Recycle Days
    auto [recycleBox, recycle] = group("RecycleDays", "Recycle Days");
    m_pSystemLog = named(new QComboBox(this), "SystemLog");
    m_pEventLog = named(new QComboBox(this), "EventLog");
    m_pBitrateLog = named(new QComboBox(this), "BitrateLog");
    addFieldRow(recycle, setupLabel(nvr, "SystemLog", "System Log"), {m_pSystemLog});
    addFieldRow(recycle, setupLabel(nvr, "EventLog", "Event Log"), {m_pEventLog});
    addFieldRow(recycle, setupLabel(nvr, "BitrateLog", "Bitrate Log"), {m_pBitrateLog});

    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    for (QGroupBox* box : {deviceBox, dateBox})
        left->addWidget(box);
    for (QGroupBox* box : {systemBox, kirvBox, loginBox, recycleBox})
        right->addWidget(box);
    // The stretch takes up the spare height below the last box, so the shorter column stays at the
    // top instead of spreading its boxes.
    left->addStretch(1);
    right->addStretch(1);
    columns->addLayout(left);
    columns->addLayout(right);

    // idClicked reports user clicks only, so m_S_Fill can check the buttons without running this.
    // m_nAdjust must be set before OnAdjust, which reads it and not the buttons.
    connect(m_pAdjustGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_nAdjust = id;
        OnAdjust();
    });
    connect(m_pKIRV, &QCheckBox::clicked, this, [this] { OnKIRV(); });
    connect(m_pAutoLogin, &QCheckBox::clicked, this, [this] { OnAutoLogin(); });
    connect(m_pSetting, &QPushButton::clicked, this, [this] { OnSetting(); });
    connect(m_pNTPTest, &QPushButton::clicked, this, [this] { dud::devices::showNoCgi(this); });
    connect(m_pKIRVTest, &QPushButton::clicked, this, [this] { OnKIRVTest(); });
}

// Copies both documents into the widgets and records the raw list values for onApply. A missing
// attribute reads as 0 or as empty text. The caller has checked that both documents are open.
void CDlgSetupPageSystemSetting_System::m_S_Fill() {
    const CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetSystemXml();
    const CXmlObj& si = *m_pNvrEmbedded->m_F_p_GetSysInfoXml();
    auto text = [](const CXmlObj& doc, const char* path, const char* attr) {
        return QString::fromStdString(doc.m_F_s_GetValue(path, attr, ""));
    };
    auto number = [&](const char* path, const char* attr) { return sx.m_F_n_GetValueInt(path, attr, 0); };

    // Collected locally and assigned to m_stStored at the end, so the member never holds a
    // half-read set.
    StoredLists stored;
    m_pModel->setText(text(si, kSystemLocal, "Model"));
    m_pVersion->setText(text(si, kSystemLocal, "Version"));
    m_pDeviceTitle->setText(text(sx, kSystem, "DeviceTitle"));

    // The number is kept as read. A value such as 2 checks neither button, and onApply writes 2
    // back unless the user clicks one of them.
    m_nAdjust = number(kDateTime, "Adjust");
    m_pManual->setChecked(m_nAdjust == 0);
    m_pNTP->setChecked(m_nAdjust == 1);
    m_pNTPServer->setText(text(sx, kDateTime, "NTPServer"));

    const QString hour = setupText(m_pNvrEmbedded, "Hour", "Hour");
    m_pNTPSyncInterval->clear();
    // The item data is one less than the hours shown: "6 Hour" carries 5, and 5 is what the
    // document stores.
    for (int32_t hours = 1; hours <= 24; ++hours)
        m_pNTPSyncInterval->addItem(QStringLiteral("%1 %2").arg(hours).arg(hour), hours - 1);
    // Adding to an empty combo box selects its first entry; this undoes that, so one hour is not
    // taken as chosen before the stored value is looked up. The time zone list below needs the
    // same.
    m_pNTPSyncInterval->setCurrentIndex(-1);
    stored.ntpSyncInterval = number(kDateTime, "NTPSyncInterval");
    comboSelectData(m_pNTPSyncInterval, stored.ntpSyncInterval);

    m_pTimeZone->clear();
    dud::devices::addTimeZones(m_pTimeZone);
    m_pTimeZone->setCurrentIndex(-1);
    stored.timeZone = number(kDateTime, "NTPTimeZone");
    comboSelectData(m_pTimeZone, stored.timeZone);

    // Takes the flag and the three texts together; onApply gets them back through flag(),
    // startText(), stopText() and offsetText().
    m_pDaylight->load(number(kDateTime, "isDaylight"), sx.m_F_s_GetValue(kDateTime, "DaylightStart", ""),
                      sx.m_F_s_GetValue(kDateTime, "DaylightStop", ""), sx.m_F_s_GetValue(kDateTime, "DaylightOffset", ""));

    m_pAutoFullScreen->setChecked(number(kAutoFullScreen, "isAutoFullScreen") != 0);
    stored.language = sx.m_F_s_GetValue(kSystem, "Language", "");
    m_pLanguage->clear();
    // Stays -1 when no name matches, which leaves the list without a selection and makes onApply
    // write the stored file name back.
    int selected = -1;
    const int32_t languages = si.m_F_n_GetValueInt(kLanguages, "LangNum", 0);
    if (languages > kMostLanguages)
        dud::platform::debugLine("setup page: the recorder counts " + std::to_string(languages) + " languages; the first " +
                                 std::to_string(kMostLanguages) + " are read");
    for (int32_t i = 0; i < languages && i < kMostLanguages; ++i) {
        char attr[16];
        // The numbering starts at "Lang000". As i stays below 1000, the text has at most seven
        // characters and fits the buffer with its terminator.
        std::snprintf(attr, sizeof attr, "Lang%03d", int(i));
        const QString name = QString::fromStdString(languageName(si.m_F_s_GetValue(kLanguages, attr, "")));
        // A count beyond the files listed (or a file name without a language) gives no name: such
        // an entry would match any stored language and be written back as "lang_.xml".
        if (name.isEmpty())
            continue;
        // Shown in upper case but compared and written in lower case: "lang_english.xml" appears
        // as "ENGLISH", and onApply turns it into "lang_english.xml" again.
        m_pLanguage->addItem(name.toUpper());
        // The later match wins.
        if (stored.language.find(name.toLower().toStdString()) != std::string::npos)
            selected = m_pLanguage->count() - 1;
    }
    m_pLanguage->setCurrentIndex(selected);

    // The document holds milliseconds and the list seconds: 15000 is looked up as 15. The
    // unrounded number stays in stored, and onApply multiplies a selected entry by 1000.
    stored.autoSwitchMs = number(kQuadType, "AutoSwitchInterval");
    fillNumbers(m_pAutoSwitch, {5, 10, 15, 20, 30, 60}, 5);
    comboSelectData(m_pAutoSwitch, stored.autoSwitchMs / 1000);

    // Any value but 0 counts as on; onApply writes a checked box as 1.
    m_pKIRV->setChecked(number(kKIRV, "Enable") != 0);
    m_pKIRVID->setText(text(si, kSystemLocal, "KIRV"));
    m_pAutoLogin->setChecked(number(kAutoLogin, "isAutologin") != 0);
    m_pAutoLoginUser->setText(text(sx, kAutoLogin, "UserName"));
    m_pAutoLoginPassword->setText(text(sx, kAutoLogin, "Password"));

    stored.systemLog = number(kLog, "SystemLogRecycleDay");
    stored.eventLog = number(kLog, "EventLogRecycleDay");
    stored.bitrateLog = number(kLog, "BitrateLogRecycleDay");
    fillNumbers(m_pSystemLog, {10, 20, 30, 60}, 10);
    comboSelectData(m_pSystemLog, stored.systemLog);
    fillNumbers(m_pEventLog, {10, 20, 30, 60}, 10);
    comboSelectData(m_pEventLog, stored.eventLog);
    fillNumbers(m_pBitrateLog, {30, 60, 90, 180, 360}, 30);
    comboSelectData(m_pBitrateLog, stored.bitrateLog);
    m_stStored = stored;
}

// Manual mode leaves only the Setting button usable, NTP mode the server, interval, time zone and
// daylight controls. Disabled fields keep their contents, and onApply writes them in either mode.
void CDlgSetupPageSystemSetting_System::OnAdjust() {
    const bool ntp = m_nAdjust == 1;
    m_pSetting->setEnabled(!ntp);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pNTPServer, m_pNTPTest, m_pNTPSyncInterval, m_pTimeZone})
        w->setEnabled(ntp);
    m_pDaylight->setAllEnabled(ntp);
    // Comes after setAllEnabled, which treats the daylight controls alike whatever the flag says.
    // For a flag other than 0 or 1 the state set by setAllEnabled stands.
    if (ntp && (m_pDaylight->flag() == 0 || m_pDaylight->flag() == 1))
        m_pDaylight->applyRule();
}

void CDlgSetupPageSystemSetting_System::OnKIRV() {
    m_pKIRVID->setEnabled(m_pKIRV->isChecked());
    m_pKIRVTest->setEnabled(m_pKIRV->isChecked());
}

void CDlgSetupPageSystemSetting_System::OnAutoLogin() {
    m_pAutoLoginUser->setEnabled(m_pAutoLogin->isChecked());
    m_pAutoLoginPassword->setEnabled(m_pAutoLogin->isChecked());
}

// The dialog is modal and lives on the stack, so it is gone when exec returns. The recorder
// pointer must be set before exec; the fields of this page are not refilled afterwards.
void CDlgSetupPageSystemSetting_System::OnSetting() {
    CDlgSetupPageSystemSetting_System_Date dialog(this);
    dialog.m_pNvrEmbedded = m_pNvrEmbedded;
    dialog.exec();
}

// Asks the KIRV host about this recorder and shows the reply. It works from the system info
// document, not from the widgets, so settings not yet applied have no effect on it.
void CDlgSetupPageSystemSetting_System::OnKIRVTest() {
    if (!m_pNvrEmbedded)
        return;
    const CXmlObj& si = *m_pNvrEmbedded->m_F_p_GetSysInfoXml();
    const std::string externalIP = si.m_F_s_GetValue(kSystemLocal, "ExternalIP", "");
    const std::string host = si.m_F_s_GetValue(kSystemLocal, "KIRV_URL", "");
    std::string cgi = si.m_F_s_GetValue(kSystemLocal, "KIRV_CGI", "");
    const std::string id = si.m_F_s_GetValue(kSystemLocal, "KIRV", "");
    const std::string publicIP = si.m_F_s_GetValue(kSystemLocal, "PublicIP", "");
    // With an external IP the recorder is reached through its external port, otherwise through its
    // HTTP port; 80 stands in when the attribute is missing.
    const int32_t port = si.m_F_n_GetValueInt(kSystemLocal, externalIP.empty() ? "HttpPort" : "ExternalPort", 80);
    // The client takes the path without its leading "/".
    if (!cgi.empty() && cgi.front() == '/')
        cgi.erase(0, 1);
    // The id and IP are encoded so that characters such as "&" cannot split the query. With no
    // ExternalIP and an HttpPort of 8080, the path ends in "&port=8080".
    const std::string path = cgi + "?id=" + CHTTP::s_F_s_EncodeQueryValue(id) +
                             "&ip=" + CHTTP::s_F_s_EncodeQueryValue(publicIP) + "&port=" + std::to_string(port);
    // The recorder's own port goes into the query only; the KIRV host listens on the service's port.
    const int32_t kirvPort = CBrandCatalogue::s_F_n_GetKirvPort();

    CMemManage body;
    // Starts as a failure, so the message reads "FAILED" unless the request sets a result of 0 or
    // more.
    int32_t result = -1;
    // The lambda works on body and result by reference and both are read right after, so run must
    // not return before the request has ended.
    dud::consoleshared::BusyState::run("kirv-test", [&] {
        CHTTP http;
        result = http.m_F_n_HTTPGetDataDirect(host.c_str(), "", "", kirvPort, path.c_str(), &body, kKirvTestTimeoutMs);
    });
    QString text = QStringLiteral("FAILED");
    // The result doubles as the length of the reply in bytes. The test for a negative one matters,
    // because fromUtf8 takes a negative size to mean text that ends at a null character. Cutting
    // after decoding keeps a multi-byte UTF-8 character from being split.
    if (result >= 0)
        text = QString::fromUtf8(body.m_F_p_GetStrCHAR(), result).left(kKirvReplyMaxChars).toUpper();
    dud::consoleshared::Prompts::show(this, setupText(m_pNvrEmbedded, "KIRVTest", "KIRV Test"), text);
}

// Moves the widgets' values into the system document. Returns false, with nothing written, when
// there is no recorder or its system document is not open; the system info document is not needed
// here.
bool CDlgSetupPageSystemSetting_System::onApply() {
    if (!m_pNvrEmbedded || !m_pNvrEmbedded->m_F_p_GetSystemXml()->m_F_b_IsOpen())
        return false;
    CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetSystemXml();
    // Picks one stored list value by member pointer. It gives nothing when m_S_Fill has not run,
    // and writeList then leaves the attribute alone if its list has no selection.
    const auto stored = [this](int32_t StoredLists::*member) -> std::optional<int32_t> {
        if (!m_stStored)
            return std::nullopt;
        return (*m_stStored).*member;
    };
    sx.m_F_b_SetValue(kSystem, "DeviceTitle", m_pDeviceTitle->text().toStdString());
    sx.m_F_b_SetValue(kDateTime, "Adjust", m_nAdjust);
    sx.m_F_b_SetValue(kDateTime, "NTPServer", m_pNTPServer->text().toStdString());
    writeList(sx, kDateTime, "NTPSyncInterval", m_pNTPSyncInterval, stored(&StoredLists::ntpSyncInterval));
    writeList(sx, kDateTime, "NTPTimeZone", m_pTimeZone, stored(&StoredLists::timeZone));
    sx.m_F_b_SetValue(kDateTime, "isDaylight", m_pDaylight->flag());
    sx.m_F_b_SetValue(kDateTime, "DaylightStart", m_pDaylight->startText());
    sx.m_F_b_SetValue(kDateTime, "DaylightStop", m_pDaylight->stopText());
    sx.m_F_b_SetValue(kDateTime, "DaylightOffset", m_pDaylight->offsetText());
    sx.m_F_b_SetValue(kAutoFullScreen, "isAutoFullScreen", int32_t(m_pAutoFullScreen->isChecked() ? 1 : 0));
    // The same rule as writeList, written out because the language is text: the selected entry
    // becomes a file name, otherwise the name read at opening goes back unchanged.
    if (m_pLanguage->currentIndex() >= 0)
        sx.m_F_b_SetValue(kSystem, "Language", "lang_" + m_pLanguage->currentText().toLower().toStdString() + ".xml");
    else if (m_stStored)
        sx.m_F_b_SetValue(kSystem, "Language", m_stStored->language);
    // The only list whose unit differs from the document's: a selected 30 is written as 30000.
    writeList(sx, kQuadType, "AutoSwitchInterval", m_pAutoSwitch, stored(&StoredLists::autoSwitchMs), 1000);
    sx.m_F_b_SetValue(kKIRV, "Enable", int32_t(m_pKIRV->isChecked() ? 1 : 0));
    sx.m_F_b_SetValue(kAutoLogin, "isAutologin", int32_t(m_pAutoLogin->isChecked() ? 1 : 0));
    sx.m_F_b_SetValue(kAutoLogin, "UserName", m_pAutoLoginUser->text().toStdString());
    sx.m_F_b_SetValue(kAutoLogin, "Password", m_pAutoLoginPassword->text().toStdString());
    writeList(sx, kLog, "SystemLogRecycleDay", m_pSystemLog, stored(&StoredLists::systemLog));
    writeList(sx, kLog, "EventLogRecycleDay", m_pEventLog, stored(&StoredLists::eventLog));
    writeList(sx, kLog, "BitrateLogRecycleDay", m_pBitrateLog, stored(&StoredLists::bitrateLog));
    return true;
}
