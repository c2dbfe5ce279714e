/*
 * Sends a new clock time, time zone and daylight-saving rule to the recorder as one XML document
 * of its own, apart from SystemXML. The constructor only makes the controls; the opener then sets
 * m_pNvrEmbedded, and the first exec() fills them and lays them out, because the stored values and
 * the texts are looked up through that object. OnOK runs through a chain of checks, from the
 * chosen zone and the confirmation to the recorder's answer, and an early exit leaves the dialog
 * open with its input. Only a 200 answer closes it, together with the sheet beneath.
 */
#include "CDlgSetupPageSystemSetting_System_Date.h"

#include "DateTimeSetting.h"
#include "src/RecorderRequest.h"
#include "SetupTexts.h"

#include <common/CXmlObj.h>
#include <consoleshared/Prompts.h>
#include <devices/CWndNvrEmbedded.h>
#include <devices/PropertySheet.h>

#include <platform/Debug.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using dud::consoleshared::Prompts;
using dud::devices::setupLabel;
using dud::devices::setupText;

namespace {

constexpr char kDatePageDateTime[] = "/root/system/DateTime";
constexpr char kSetTimePath[] = "cgi-bin/DateTimeSetting.cgi?action=updatetime";
// The time is in milliseconds, so the request may take up to 50 seconds.
constexpr int32_t kSetTimeTimeoutMs = 50000;

} // namespace

// Nothing here may use m_pNvrEmbedded, which is still null until the opener sets it. Work that
// needs the recorder waits for OnInitDialog.
CDlgSetupPageSystemSetting_System_Date::CDlgSetupPageSystemSetting_System_Date(QWidget* parent)
    : QDialog(parent), m_pCalendar(new QCalendarWidget(this)), m_pCurrentTime(new QTimeEdit(QTime::currentTime(), this)),
      m_pTimeZone(new QComboBox(this)), m_pDaylight(std::make_unique<dud::devices::DaylightControls>(this)) {
    setObjectName(QStringLiteral("CDlgSetupPageSystemSetting_System_Date"));
    m_pCalendar->setObjectName(QStringLiteral("CurrentDate"));
    // Date and time start from this computer's clock, not from the recorder's, and do not run on
    // while the dialog is open.
    m_pCalendar->setSelectedDate(QDate::currentDate());
    m_pCurrentTime->setObjectName(QStringLiteral("CurrentTime"));
    m_pCurrentTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_pTimeZone->setObjectName(QStringLiteral("TimeZone"));
    m_pTimeZone->setEditable(true);
    // A typed text only chooses an existing entry; it never becomes one.
    m_pTimeZone->setInsertPolicy(QComboBox::NoInsert);
}

// Defined here and not in the header because the unique_ptr needs the complete DaylightControls
// type to delete it, and the header only declares that class.
CDlgSetupPageSystemSetting_System_Date::~CDlgSetupPageSystemSetting_System_Date() = default;

int CDlgSetupPageSystemSetting_System_Date::exec() {
    // Filling happens once per object. A second run shows the controls as they were left, and a
    // second pass would try to give the dialog another layout, which Qt refuses.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    return QDialog::exec();
}

void CDlgSetupPageSystemSetting_System_Date::OnInitDialog() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    dud::devices::DaylightControls& daylight = *m_pDaylight;
    if (m_pNvrEmbedded && m_pNvrEmbedded->m_F_p_GetSystemXml()->m_F_b_IsOpen()) {
        const CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetSystemXml();
        // Shown in text order, as a sorting combo box shows them; found by zone number only.
        std::vector<std::pair<QString, int32_t>> zones;
        // The position in kTimeZones is the zone number that the recorder stores and receives, so
        // it travels with the text through the sort. After sorting, zone 5 may stand at index 0,
        // and a list index must not be used as a zone number.
        for (size_t zone = 0; zone < dud::devices::kTimeZones.size(); ++zone)
            zones.emplace_back(QString::fromLatin1(dud::devices::kTimeZones[zone]), int32_t(zone));
        std::stable_sort(zones.begin(), zones.end(), [](const auto& a, const auto& b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
        m_pTimeZone->clear();
        for (const auto& [text, zone] : zones)
            m_pTimeZone->addItem(text, zone);
        // A stored number outside the table gives index -1, which leaves the combo without a
        // selection, so OK asks for a zone instead of sending a wrong one.
        m_pTimeZone->setCurrentIndex(m_pTimeZone->findData(sx.m_F_n_GetValueInt(kDatePageDateTime, "NTPTimeZone", 0)));
        const int32_t flag = sx.m_F_n_GetValueInt(kDatePageDateTime, "isDaylight", 0);
        daylight.load(flag, sx.m_F_s_GetValue(kDatePageDateTime, "DaylightStart", ""),
                      sx.m_F_s_GetValue(kDatePageDateTime, "DaylightStop", ""), sx.m_F_s_GetValue(kDatePageDateTime, "DaylightOffset", ""));
        // Any other stored flag is loaded as it is, without running the rule.
        if (flag == 0 || flag == 1)
            daylight.applyRule();
    } else {
        // Without an open SystemXML the zone list stays empty as well, so OnOK stops at its first
        // check and sends nothing.
        m_pTimeZone->setCurrentIndex(-1);
    }

    setWindowTitle(setupText(nvr, "SetDateTime", "Set Date Time"));
    auto* box = new QGroupBox(setupText(nvr, "DateTimeSetting", "Date Time Setting"), this);
    auto* grid = new QGridLayout(box);
    // Appends one labelled line to the grid. The fields were created as children of the dialog and
    // move into the group box when their line joins the grid.
    auto row = [&](const QString& label, std::initializer_list<QWidget*> fields) {
        const int r = grid->rowCount();
        grid->addWidget(new QLabel(label, box), r, 0, Qt::AlignTop);
        auto* line = new QHBoxLayout;
        for (QWidget* field : fields)
            line->addWidget(field);
        line->addStretch(1);
        grid->addLayout(line, r, 1);
    };
    daylight.disableButton()->setText(setupText(nvr, "Disable", "Disable"));
    daylight.enableButton()->setText(setupText(nvr, "Enable", "Enable"));
    row(setupLabel(nvr, "CurrentDate", "Current Date"), {m_pCalendar});
    row(setupLabel(nvr, "CurrentTime", "Current Time"), {m_pCurrentTime});
    row(setupLabel(nvr, "TimeZone", "Time Zone"), {m_pTimeZone});
    row(setupLabel(nvr, "DaylightSavingTime", "Daylight Saving Time"), {daylight.disableButton(), daylight.enableButton()});
    row(setupLabel(nvr, "DaylightSavingTimeStart", "Daylight Saving Time Start"), {daylight.startDate(), daylight.startTime()});
    row(setupLabel(nvr, "DaylightSavingTimeEnd", "Daylight Saving Time End"), {daylight.endDate(), daylight.endTime()});
    row(setupLabel(nvr, "DaylightSavingTimeOffset", "Daylight Saving Time Offset"), {daylight.offset()});

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Goes by the text and not by the current index, because typing in an editable combo changes the
// text without choosing an entry. The match is exact, so a part of a name or other letter case
// gives -1.
int32_t CDlgSetupPageSystemSetting_System_Date::m_F_n_SelectedZone() const {
    const int index = m_pTimeZone->findText(m_pTimeZone->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    return index < 0 ? -1 : m_pTimeZone->itemData(index).toInt();
}

void CDlgSetupPageSystemSetting_System_Date::OnOK() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    // A zone the recorder does not know is never sent.
    const int32_t zone = m_F_n_SelectedZone();
    if (zone < 0) {
        Prompts::show(this, setupText(nvr, "Error", "Error"),
                      setupText(nvr, "SelectTimeZone", "Please Select A Time Zone From The List."));
        return;
    }
    // Any answer but Yes returns to the open dialog before a document is built.
    if (Prompts::show(this, setupText(nvr, "Warning", "Warning"),
                      setupText(nvr, "ModifyDateTime",
                                "Modify System Time Will Re-Start Record Service, Please Click \"Yes\" To Coutinue "
                                "Or \"No\" To Cancel."),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!m_pNvrEmbedded)
        return;

    const QDate date = m_pCalendar->selectedDate();
    const QTime time = m_pCurrentTime->time();
    char manual[32];
    // For example 2024-03-05 07:08:09, padded with zeros to 19 characters, which fits the buffer
    // with its terminator.
    std::snprintf(manual, sizeof manual, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                  time.hour(), time.minute(), time.second());
    // The document is built from an empty root, so it carries just these six values. The DateTime
    // node is added first, since the values are then set on its path.
    CXmlObj doc;
    doc.m_F_b_LoadXML("<root></root>");
    doc.m_F_b_AddNods("", "DateTime");
    doc.m_F_b_SetValue("/root/DateTime", "ManuDateTime", std::string(manual));
    doc.m_F_b_SetValue("/root/DateTime", "NTPTimeZone", zone);
    doc.m_F_b_SetValue("/root/DateTime", "isDaylight", m_pDaylight->flag());
    doc.m_F_b_SetValue("/root/DateTime", "DaylightStart", m_pDaylight->startText());
    doc.m_F_b_SetValue("/root/DateTime", "DaylightStop", m_pDaylight->stopText());
    doc.m_F_b_SetValue("/root/DateTime", "DaylightOffset", m_pDaylight->offsetText());

    // The status decides the outcome: 200 counts as taken, and any other value leads to the error
    // message and keeps the dialog open.
    const int32_t status =
        dud::devices::RecorderRequest(*m_pNvrEmbedded).post(kSetTimePath, doc.m_F_s_GetXML(), kSetTimeTimeoutMs);
    if (status != 200) {
        // The operator must not believe the clock was set: both stay open for another try.
        dud::platform::debugLine("CDlgSetupPageSystemSetting_System_Date: the recorder did not take the date and time (" +
                                 std::to_string(status) + ")");
        Prompts::show(this, setupText(nvr, "Error", "Error"),
                      setupText(nvr, "SetDateTimeFailed", "The Recorder Did Not Take The New Date And Time."));
        return;
    }
    // The sheet beneath ends as cancelled once this dialog has closed.
    if (auto* sheet = dynamic_cast<dud::devices::PropertySheet*>(parentWidget() ? parentWidget()->window() : nullptr))
        sheet->closeAsCancel();
    // OnOK reaches this only after a 200 answer, so a caller that sees Accepted knows the recorder
    // took the values.
    accept();
}
