/*
 * A modal dialog that edits one period of one camera's day. The caller sets the recorder object,
 * camera, day, period number and m_pState, then calls exec, which builds the controls on its first
 * run. Start and end come from m_pState, the other values from ScheduleXML. OnOK checks the input,
 * writes the period, moves it to its place by start time and leaves the new number in m_nSet for
 * the caller.
 */
#include "CDlgSetupPageSystemSetting_Schedule_Setting.h"

#include "ScheduleDocument.h"
#include "SetupTexts.h"
#include "SetupWidgets.h"

#include <common/CXmlObj.h>
#include <consoleshared/Prompts.h>
#include <devices/CWndNvrEmbedded.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using dud::consoleshared::Prompts;
using dud::devices::addFieldRow;
using dud::devices::named;
using dud::devices::setupLabel;
using dud::devices::setupText;
namespace schedule = dud::devices::internal;

namespace {

// The radio ids are 1500 plus the stored Mode, so 1501 to 1504 stand for modes 1 to 4.
constexpr int32_t kFirstTypeId = 1501;
// The DICam value of an input on the recorder itself rather than on a camera.
constexpr int32_t kLocalCamera = -1;
// Each entry of the input list carries its DICam and DIID values under these two roles, so OnOK
// need not parse the shown text.
constexpr int kScheduleCameraRole = Qt::UserRole;
constexpr int kInputRole = Qt::UserRole + 1;

// Whole minutes only: 30600000 ms gives 08:30.
QTime timeOfDay(uint64_t ms) { return QTime(int(ms / 3600000 % 24), int(ms / 60000 % 60)); }

int32_t minuteOfDay(const QTimeEdit* edit) { return edit->time().hour() * 60 + edit->time().minute(); }

QTimeEdit* picker(QWidget* parent, const char* name, const char* format) {
    auto* edit = named(new QTimeEdit(parent), name);
    edit->setDisplayFormat(QString::fromLatin1(format));
    return edit;
}

} // namespace

CDlgSetupPageSystemSetting_Schedule_Setting::CDlgSetupPageSystemSetting_Schedule_Setting(QWidget* pParent)
    : QDialog(pParent) {
    setObjectName(QStringLiteral("CDlgSetupPageSystemSetting_Schedule_Setting"));
}

CDlgSetupPageSystemSetting_Schedule_Setting::~CDlgSetupPageSystemSetting_Schedule_Setting() = default;

// The controls depend on members the caller sets after construction, so they are built here and
// not in the constructor. The flag keeps a second exec from adding them all again.
int CDlgSetupPageSystemSetting_Schedule_Setting::exec() {
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    return QDialog::exec();
}

// Creates the controls, fills them from the state and the documents, and only then arranges them.
// A new period has no element yet, so the defaults given to each read become its first values.
void CDlgSetupPageSystemSetting_Schedule_Setting::OnInitDialog() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    m_pStart = picker(this, "1512", "HH:mm");
    m_pEnd = picker(this, "1513", "HH:mm");
    m_pPre = picker(this, "1514", "ss");
    m_pPost = picker(this, "1515", "ss");
    m_pEventForce = named(new QCheckBox(setupText(nvr, "EventFR", "Event Force Record"), this), "1500");
    m_pRecordType = new QButtonGroup(this);
    m_pDI = named(new QComboBox(this), "1518");
    m_pDIFalse = named(new QRadioButton(setupText(nvr, "False", "False"), this), "1505");
    m_pDITrue = named(new QRadioButton(setupText(nvr, "True", "True"), this), "1506");
    auto* diState = new QButtonGroup(this);
    diState->addButton(m_pDIFalse, 0);
    diState->addButton(m_pDITrue, 1);

    if (m_pState) {
        m_pStart->setTime(timeOfDay(m_pState->nStart));
        m_pEnd->setTime(timeOfDay(m_pState->nEnd));
    }

    const char* typeKeys[4][2] = {{"RoundTheClock", "Round The Clock"},
                                  {"MotionDetection", "Motion Detection"},
                                  {"DIDetection", "DI Detection"},
                                  {"EventDetection", "Event Detection"}};
    auto* typeBox = named(new QGroupBox(setupText(nvr, "RecordType", "Record Type"), this), "1516");
    auto* typeLayout = new QVBoxLayout(typeBox);
    // Entry i gets id 1501 + i and so means mode i + 1; the order of typeKeys must not change.
    for (int32_t i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(setupText(nvr, typeKeys[i][0], typeKeys[i][1]), typeBox);
        radio->setObjectName(QString::number(kFirstTypeId + i));
        m_pRecordType->addButton(radio, kFirstTypeId + i);
        typeLayout->addWidget(radio);
    }

    // All three documents are needed: the period from the schedule, the input counts from the
    // camera and system data. If one is closed, the controls keep their initial state.
    if (m_pNvrEmbedded && m_pNvrEmbedded->m_F_p_GetSysInfoXml()->m_F_b_IsOpen() &&
        m_pNvrEmbedded->m_F_p_GetCameraXml()->m_F_b_IsOpen() && m_pNvrEmbedded->m_F_p_GetScheduleXml()->m_F_b_IsOpen()) {
        const CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
        const std::string p = schedule::periodPath(m_nCamera, m_nDay, m_nSet);
        // The pickers show 0 to 59 seconds; a stored value beyond is shown at the nearer end and
        // written so only when the operator confirms.
        m_pPre->setTime(QTime(0, 0, std::clamp(sx.m_F_n_GetValueInt(p, "Pre", 3), 0, 59)));
        m_pPost->setTime(QTime(0, 0, std::clamp(sx.m_F_n_GetValueInt(p, "Post", 3), 0, 59)));
        m_pEventForce->setChecked(sx.m_F_n_GetValueInt(p, "EventForceRecord", 0) == 1);
        m_nMode = sx.m_F_n_GetValueInt(p, "Mode", 1);
        // An unknown mode has no button; then no type is checked, and m_nMode keeps the stored
        // value for OnOK to write back.
        if (QAbstractButton* radio = m_pRecordType->button(1500 + m_nMode))
            radio->setChecked(true);

        const int32_t inputs = schedule::boundedCount(
            m_pNvrEmbedded->m_F_p_GetCameraXml()->m_F_n_GetValueInt(schedule::cameraEntryPath(m_nCamera), "DINum", 1),
            "DINum");
        const int32_t diCamera = sx.m_F_n_GetValueInt(p, "DICam", 0);
        const int32_t diInput = sx.m_F_n_GetValueInt(p, "DIID", 0);
        m_pDI->clear();
        int selected = -1;
        auto addInput = [&](const QString& text, int32_t cam, int32_t input, bool chosen) {
            m_pDI->addItem(text);
            m_pDI->setItemData(m_pDI->count() - 1, cam, kScheduleCameraRole);
            m_pDI->setItemData(m_pDI->count() - 1, input, kInputRole);
            // The first match wins, so a later entry cannot replace it.
            if (chosen && selected < 0)
                selected = m_pDI->count() - 1;
        };
        // Any DICam except -1 counts as this camera, and only DIID is compared. A period that
        // still names another camera therefore shows this camera's input, and OK stores m_nCamera.
        for (int32_t i = 0; i < inputs; ++i)
            addInput(QStringLiteral("DI_%1").arg(i), m_nCamera, i, diCamera != kLocalCamera && diInput == i);
        const int32_t localInputs = schedule::boundedCount(
            m_pNvrEmbedded->m_F_p_GetSysInfoXml()->m_F_n_GetValueInt("/root/Local", "DINum", 1), "DINum");
        const QString local = setupText(nvr, "Local", "Local");
        // The recorder's inputs follow the camera's. With 2 of each, DICam -1 and DIID 1 select
        // entry 3.
        for (int32_t j = 0; j < localInputs; ++j)
            addInput(QStringLiteral("%1 DI_%2").arg(local).arg(j), kLocalCamera, j,
                     diCamera == kLocalCamera && diInput == j);
        // A stored input that is no longer offered falls back to the first entry; an empty list
        // has no selection, which OnOK checks for.
        m_pDI->setCurrentIndex(selected >= 0 ? selected : (m_pDI->count() > 0 ? 0 : -1));

        m_nDIMode = sx.m_F_n_GetValueInt(p, "DIMode", 1);
        if (QAbstractButton* radio = diState->button(m_nDIMode))
            radio->setChecked(true);
    }
    // idClicked reports only clicks by the user, not setChecked, so the matching controls are
    // enabled by hand for the loaded type.
    if (QAbstractButton* chosen = m_pRecordType->checkedButton())
        OnRecordType(m_pRecordType->id(chosen));
    connect(m_pRecordType, &QButtonGroup::idClicked, this, [this](int id) { OnRecordType(id); });

    setWindowTitle(setupText(nvr, "Setting", "Setting"));
    auto* timeBox = named(new QGroupBox(setupText(nvr, "Time", "Time"), this), "1507");
    auto* timeGrid = new QGridLayout(timeBox);
    const QString seconds = setupText(nvr, "Secord", "Secord");
    addFieldRow(timeGrid, setupLabel(nvr, "StartTime", "Start Time"), {m_pStart});
    addFieldRow(timeGrid, setupLabel(nvr, "EndTime", "End Time"), {m_pEnd});
    addFieldRow(timeGrid, setupLabel(nvr, "PreAlarm", "PreAlarm"), {m_pPre, new QLabel(seconds, timeBox)});
    addFieldRow(timeGrid, setupLabel(nvr, "PostAlarm", "PostAlarm"), {m_pPost, new QLabel(seconds, timeBox)});
    // rowCount places the box below the rows added so far, across both columns.
    timeGrid->addWidget(m_pEventForce, timeGrid->rowCount(), 0, 1, 2);

    auto* diBox = named(new QGroupBox(setupText(nvr, "DISetting", "DI Setting"), this), "1517");
    auto* diLayout = new QVBoxLayout(diBox);
    diLayout->addWidget(m_pDI);
    auto* diRadios = new QHBoxLayout;
    diRadios->addWidget(m_pDIFalse);
    diRadios->addWidget(m_pDITrue);
    diRadios->addStretch(1);
    diLayout->addLayout(diRadios);

    // The buttons keep the dialog template's own texts.
    auto* ok = named(new QPushButton(QStringLiteral("確定"), this), "1");
    ok->setDefault(true);
    auto* cancel = named(new QPushButton(QStringLiteral("取消"), this), "2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* right = new QVBoxLayout;
    right->addWidget(typeBox);
    right->addWidget(diBox);
    auto* columns = new QHBoxLayout;
    columns->addWidget(timeBox);
    columns->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    // OK goes through OnOK, which calls accept only after its checks have passed.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Sets m_nMode from the radio id and enables what that type uses. Event Detection checks the force
// box and locks it; choosing another type unlocks it but leaves it checked. The DI controls belong
// to mode 3, yet OnOK stores their values for every type.
void CDlgSetupPageSystemSetting_Schedule_Setting::OnRecordType(int32_t nId) {
    if (nId < kFirstTypeId || nId >= kFirstTypeId + 4)
        return;
    if (QAbstractButton* radio = m_pRecordType->button(nId))
        radio->setChecked(true);
    m_nMode = nId - 1500;
    const bool eventDetection = m_nMode == 4;
    const bool diDetection = m_nMode == 3;
    m_pEventForce->setEnabled(!eventDetection);
    if (eventDetection)
        m_pEventForce->setChecked(true);
    m_pDI->setEnabled(diDetection);
    m_pDIFalse->setEnabled(diDetection);
    m_pDITrue->setEnabled(diDetection);
}

// Every check comes before the first write, so a refused input leaves the document unchanged and
// the dialog open. With ScheduleXML closed, nothing is checked or stored, and only m_pState is
// updated.
void CDlgSetupPageSystemSetting_Schedule_Setting::OnOK() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    const int32_t start = minuteOfDay(m_pStart);
    const int32_t end = minuteOfDay(m_pEnd);
    if (m_pNvrEmbedded && m_pNvrEmbedded->m_F_p_GetScheduleXml()->m_F_b_IsOpen()) {
        CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
        const std::string day = schedule::dayPath(m_nCamera, m_nDay);
        const QString error = setupText(nvr, "Error", "Error");
        // Equal times are refused too, so a period lasts at least one minute and cannot run past
        // midnight.
        if (start >= end) {
            Prompts::show(this, error, setupText(nvr, "Edit", "Start Time More Then End Time!"));
            return;
        }
        const int32_t count = schedule::periodCount(sx, m_nCamera, m_nDay);
        for (int32_t k = 0; k < count; ++k) {
            // The period must not be compared with its own stored times. A new one has a number
            // past the last, so it is compared with all.
            if (k == m_nSet)
                continue;
            const std::string other = schedule::periodPath(m_nCamera, m_nDay, k);
            const int32_t s = schedule::periodStartMinute(sx, other);
            const int32_t e = sx.m_F_n_GetValueInt(other, "EHour", 0) * 60 + sx.m_F_n_GetValueInt(other, "EMin", 0);
            // Both ends count as part of a period. Beside 08:00 to 10:00 (480 to 600), a start at
            // 10:00 is refused because 600 >= 600, while 10:01 passes.
            if (s <= end && e >= start) {
                Prompts::show(this, error, setupText(nvr, "EditRange", "Time Range Is Incorrect!"));
                return;
            }
        }
        // DI Detection without any input would store an input that does not exist.
        if (m_nMode == 3 && m_pDI->currentIndex() < 0) {
            Prompts::show(this, error, setupText(nvr, "NoDIInput", "There Is No DI To Detect."));
            return;
        }

        const std::string p = schedule::periodPath(m_nCamera, m_nDay, m_nSet);
        sx.m_F_b_SetValue(p, "SHour", m_pStart->time().hour());
        sx.m_F_b_SetValue(p, "SMin", m_pStart->time().minute());
        sx.m_F_b_SetValue(p, "EHour", m_pEnd->time().hour());
        sx.m_F_b_SetValue(p, "EMin", m_pEnd->time().minute());
        sx.m_F_b_SetValue(p, "Pre", m_pPre->time().second());
        sx.m_F_b_SetValue(p, "Post", m_pPost->time().second());
        sx.m_F_b_SetValue(p, "EventForceRecord", m_pEventForce->isChecked() ? 1 : 0);
        sx.m_F_b_SetValue(p, "Mode", m_nMode);
        const int index = m_pDI->currentIndex();
        // Without a selection the list reports -1: camera 0, input -1.
        sx.m_F_b_SetValue(p, "DICam", index < 0 ? 0 : m_pDI->itemData(index, kScheduleCameraRole).toInt());
        sx.m_F_b_SetValue(p, "DIID", index < 0 ? -1 : m_pDI->itemData(index, kInputRole).toInt());
        // With neither button checked, the value read at the start is written back unchanged.
        sx.m_F_b_SetValue(p, "DIMode", m_pDIFalse->isChecked() ? 0 : m_pDITrue->isChecked() ? 1 : m_nDIMode);
        // True for a new period only: with SetCount 2, number 2 raises it to 3, while editing
        // period 1 leaves it at 2.
        if (sx.m_F_n_GetValueInt(day, "SetCount", 0) == m_nSet)
            sx.m_F_b_SetValue(day, "SetCount", m_nSet + 1);
        // The caller reads m_nSet after OK to select the period at its new place.
        m_nSet = m_F_n_Reorder(day, start);
    }
    if (m_pState) {
        // Minutes back to milliseconds: 08:30 is 510, and 510 * 60000 = 30600000.
        m_pState->nStart = uint64_t(start) * 60000;
        m_pState->nEnd = uint64_t(end) * 60000;
        m_pState->nColor = schedule::modeColor(m_nMode);
    }
    accept();
}

// Moves the period past its neighbours one exchange at a time and returns its final number. It
// relies on the other periods being in order already, and on ScheduleXML being open, which OnOK
// has tested.
int32_t CDlgSetupPageSystemSetting_Schedule_Setting::m_F_n_Reorder(const std::string& day, int32_t startMinute) {
    CXmlObj& sx = *m_pNvrEmbedded->m_F_p_GetScheduleXml();
    const int32_t count = schedule::periodCount(sx, m_nCamera, m_nDay);
    const std::string prefix = day + "/";
    auto startOf = [&](int32_t n) { return schedule::periodStartMinute(sx, prefix + schedule::periodElement(n)); };
    int32_t at = m_nSet;
    // With starts 480 and 720 and a new period 2 at 360, it changes places with 1 and then with 0,
    // and the result is 0. An equal start ends the loop, so no needless exchange is made.
    for (int32_t n = m_nSet - 1; n >= 0 && startOf(n) > startMinute; --n) {
        schedule::exchangePeriods(sx, day, n, n + 1);
        at = n;
    }
    // The other direction, for a period given a later start: period 0 moved to 900 passes 600 and
    // 720 and ends as 2. After a move down this loop does nothing, since the next period starts
    // later still.
    for (int32_t j = m_nSet + 1; j < count && startOf(j) < startMinute; ++j) {
        schedule::exchangePeriods(sx, day, j - 1, j);
        at = j;
    }
    return at;
}
