/*
 * Common base of the sheet's pages: it builds the lists and the destination row, turns ticked rows
 * into a digit mask and, on OK, checks the choice and copies it into the caller's result. A
 * derived page has to bring the camera and type masks up to date before it calls checkAndFill,
 * which takes them as they stand. The span limit, the time zone and the permitted cameras come
 * from the shared system record, and the code allows for its absence. Texts come from the language
 * file or the numbered library, with English behind both.
 */
#include "SearchPage.h"

#include "CMyListCtrl.h"
#include "JobRunner.h"

#include <lumbrith/Lumbrith.h>
#include <oskavel/MyFunc.h>
#include <platform/LeadingNumber.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstring>

namespace dud::player {

namespace {

struct TypeRow {
    const char* key;
    int id;
    const char* english;
    uint32_t colour;   // 0x00BBGGRR
};
// The order is part of the data: row i is stored under i + 1, its position in the type mask, so
// RTC is digit 1 and EventDetect digit 4. Digit 0 has no row.
constexpr TypeRow kTypes[] = {
    {"RTC", 2019, "Round the Clock", 0xFF0000},
    {"MotionDetection", 2020, "Motion Detection", 0x00FF00},
    {"DIDetect", 2182, "DI Detection", 0x800080},
    {"EventDetect", 2021, "Event Detection", 0x0000FF},
};
constexpr uint32_t kEventColour = 0xF073FB;   // RGB(251, 115, 240)

// The text with its first "%d" replaced by the number (language texts are never used as formats).
std::string withNumber(std::string text, int number) {
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(number));
    return text;
}

} // namespace

SearchPage::SearchPage(MyLib::CEnvObj* env, bool console, int mode, const std::string& caption,
                       SearchResult* result, QWidget* parent)
    : QWidget(parent), m_pEnv(env), m_bConsole(console), m_nMode(mode), m_bDestNeeded(mode == 1 || mode == 2),
      m_bCopyOffered(mode == 1), m_strCaption(caption), m_pResult(result) {
    m_pSys = env ? env->m_F_p_GetShmSystem() : nullptr;
    // Without the shared record, or for a mode outside 0 to 2, the limit stays 0, and checkAndFill
    // then refuses a span of one second or more.
    if (m_pSys && mode >= 0 && mode < 3)
        m_nLargestSpan = m_pSys->MaxPlaySecs[mode];
    std::memset(m_szCameraMask, '0', 64);
    m_szCameraMask[64] = 0;
    std::strcpy(m_szTypeMask, "00000");
    setWindowTitle(QString::fromStdString(caption));
}

std::string SearchPage::text(MyLib::CEnvObj* env, const char* key, int id, const char* english) {
    // With an open language file the number is not consulted; the English text is passed along as
    // the default.
    if (env && key && env->m_F_b_IsLangXmlOpen()) {
        std::string out;
        env->m_F_n_LoadString(key, out, english);
        return out;
    }
    return numberedText(env, id, english);
}

// "3,12,70,5" marks cameras 3 and 12: 70 is out of range and 5 has no comma after it. Other
// characters are skipped, and an empty value gives a mask of all zeros.
std::string SearchPage::parsePlayerSelect(const std::string& value) {
    std::string mask(64, '0');
    size_t i = 0;
    while (i < value.size()) {
        if (!std::isdigit(static_cast<unsigned char>(value[i]))) {
            ++i;
            continue;
        }
        const dud::platform::LeadingNumber number =
            dud::platform::readLeadingNumber(std::string_view(value).substr(i), dud::platform::NumberFront::Digits, 999);
        size_t j = i + number.end;
        // Steps over digits the reader left, so the tail of an overlong run is not taken for a
        // number of its own.
        while (j < value.size() && std::isdigit(static_cast<unsigned char>(value[j])))
            ++j;
        if (j < value.size() && value[j] == ',' && number.value < 64)
            mask[size_t(number.value)] = '1';
        i = j;
    }
    return mask;
}

uint64_t SearchPage::toUtcMs(int y, int mo, int d, int h, int mi, int s, int ms, bool later) const {
    SYSTEMTIME local;
    local.wYear = uint16_t(y);
    local.wMonth = uint16_t(mo);
    local.wDay = uint16_t(d);
    local.wHour = uint16_t(h);
    local.wMinute = uint16_t(mi);
    local.wSecond = uint16_t(s);
    local.wMilliseconds = uint16_t(ms);
    SYSTEMTIME utc;
    MyLib::g_S_LocalTimeToSystemTime(m_pSys ? &m_pSys->TimeZone : nullptr, &local, &utc, later);
    uint64_t out = 0;
    MyLib::g_S_ChangeTimeType(utc, out);
    return out;
}

void SearchPage::message(const std::string& text) {
    QMessageBox::warning(this, QString::fromStdString(m_strCaption), QString::fromStdString(text), QMessageBox::Ok);
}

bool SearchPage::cameraAllowed(int camera) const {
    return m_pSys && camera >= 0 && camera < 64 && m_pSys->CamMask[camera] == '1';
}

void SearchPage::setUpTypeList(MyLib::CMyListCtrl* list) {
    list->m_S_SetFontScale(1.4);
    list->setHeaderLabels({"", QString::fromStdString(text("RecordType", 2150, "Record Type"))});
    list->header()->resizeSection(0, 20);
    for (int i = 0; i < 4; ++i) {
        auto* item = new QTreeWidgetItem(list, QStringList {"", QString::fromStdString(text(kTypes[i].key, kTypes[i].id, kTypes[i].english))});
        // readTypeMask goes by this stored number, not by the row. The colour below does go by
        // row, so the list must be empty on entry.
        item->setData(0, Qt::UserRole, i + 1);
        item->setCheckState(0, Qt::Checked);
        list->m_S_SetRowColor(i, kTypes[i].colour);
    }
}

void SearchPage::readTypeMask(const MyLib::CMyListCtrl* list) {
    std::strcpy(m_szTypeMask, "00000");
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        const unsigned data = item->data(0, Qt::UserRole).toUInt();
        // The bound keeps the write inside the five digits and off the terminating null. With only
        // RTC and Event Detection ticked the mask becomes "01001".
        if (item->checkState(0) == Qt::Checked && data < 5)
            m_szTypeMask[data] = '1';
    }
}

void SearchPage::setUpEventList(MyLib::CMyListCtrl* list, bool enabled) {
    list->m_S_SetFontScale(1.4);
    list->setHeaderLabels({"", QString::fromStdString(numberedText(m_pEnv, 2614, "Event Type"))});
    list->header()->resizeSection(0, 20);
    if (!enabled) {
        list->setEnabled(false);
        return;
    }
    MyLib::CEventLog log(m_pEnv);
    log.m_S_LoadTypeString();
    for (int i = 1; i < MyLib::CEventLog::kTypeCount; ++i) {
        const char* name = MyLib::CEventLog::vm_aryType[i].pName;
        if (!name || !*name)
            continue;
        auto* item = new QTreeWidgetItem(list, QStringList {"", QString::fromUtf8(name)});
        // Types without a name get no row, so row and type number can differ; the type number is
        // kept here, and the colour goes to the row just added.
        item->setData(0, Qt::UserRole, i);
        item->setCheckState(0, Qt::Checked);
        list->m_S_SetRowColor(list->topLevelItemCount() - 1, kEventColour);
    }
}

QWidget* SearchPage::makeDestinationRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pCopyPlayer = new QCheckBox(QString::fromStdString(text("CopyPlayer", 2359, "Copy Player")), row);
    m_pCopyPlayer->setObjectName("1039");
    m_pDestination = new QLineEdit(row);
    m_pDestination->setObjectName("1028");
    m_pDestination->setReadOnly(true);
    m_pChoose = new QPushButton(QString::fromStdString(text("SaveTo", 2149, "Save To")), row);
    m_pChoose->setObjectName("1027");
    layout->addWidget(m_pCopyPlayer);
    layout->addWidget(m_pDestination, 1);
    layout->addWidget(m_pChoose);
    connect(m_pChoose, &QPushButton::clicked, this, [this] { chooseDestination(); });
    m_pCopyPlayer->setChecked(m_bCopyOffered);
    // Shown and ticked from the start in a backup; in the other modes the box stays unticked and
    // hidden.
    m_pCopyPlayer->setVisible(m_bDestNeeded && m_bCopyOffered);
    m_pDestination->setVisible(m_bDestNeeded);
    m_pChoose->setVisible(m_bDestNeeded);
    row->setVisible(m_bDestNeeded);
    return row;
}

std::pair<QLabel*, QLabel*> SearchPage::makeTimeLabels() {
    auto* start = new QLabel(QString::fromStdString(text("StartTime", 2016, "Start Time")), this);
    start->setObjectName("1012");
    auto* end = new QLabel(QString::fromStdString(text("EndTime", 2017, "End Time")), this);
    end->setObjectName("1013");
    return {start, end};
}

void SearchPage::chooseDestination() {
    std::string folder;
    const std::string title = text("SaveTo", 2149, "Save To");
    const CSFunc::FolderTexts refusals {text("FolderNotFound", 0, "This folder does not exist:"),
                                        text("FolderNotMade", 0, "This folder could not be made:"),
                                        text("FolderIsFile", 0, "This is a file, not a folder:")};
    // A failed call or an empty folder leaves the earlier destination in place.
    if (MyLib::g_F_n_GetFolder(&folder, title.c_str(), this, nullptr, nullptr, true, refusals) && !folder.empty())
        setDestination(folder);
}

void SearchPage::setDestination(const std::string& folder) {
    // Cut to 259 bytes before it is shown, so the field displays what the result will carry.
    m_strDestination = folder.substr(0, 259);
    if (m_pDestination)
        m_pDestination->setText(QString::fromStdString(m_strDestination));
}

// The first failed check shows its message and returns with the registry and the result untouched.
// Once all have passed, the cameras are remembered even when there is no result to fill.
bool SearchPage::checkAndFill(int cameraCount, uint64_t start, uint64_t end, const std::string& playerSelect) {
    if (m_nMode == 0 && cameraCount > 16) {
        message(withNumber(text("SelOverPlayerMaxCam", 2604, "Select over %d camera!"), 16));
        return false;
    }
    if (m_bDestNeeded && m_strDestination.empty()) {
        message(text("NoSeldesti", 2600, "Please select Destination!"));
        return false;
    }
    // Whole seconds are compared: with a limit of 7200, a span of 7200999 ms passes and 7201000 ms
    // is refused, with 7200 / 3600 = 2 as the hours in the message.
    if (spanTooLong(start, end, m_nLargestSpan)) {
        message(withNumber(text("SelOverMaxPlayHours", 2629, "Selected over %d hours"), m_nLargestSpan / 3600));
        return false;
    }
    // isVisibleTo asks whether the box would show along with the page, so the answer holds even
    // while the page itself is hidden. A tick in a hidden box does not count.
    const bool copy = m_pCopyPlayer && m_pCopyPlayer->isVisibleTo(this) && m_pCopyPlayer->isChecked();
    m_oReg.m_S_WriteSZ("system", "PlayerSelect", playerSelect.c_str());
    if (m_pResult) {
        m_pResult->destination = m_strDestination;
        m_pResult->start = start;
        m_pResult->end = end;
        m_pResult->cameraMask = m_szCameraMask;
        m_pResult->typeMask = m_szTypeMask;
        m_pResult->secondStream = false;
        m_pResult->copyPlayer = copy;
    }
    return true;
}

} // namespace dud::player
