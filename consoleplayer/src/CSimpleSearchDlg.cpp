/*
 * Asks for a time span, record types and cameras, and for a target folder in modes 1 and 2. The
 * constructor builds the controls and lists the cameras of the application's current target, which
 * is a recorder, a group or a division. OK runs accept, which tests the input step by step and
 * stays open with a message at the first refusal. Only when the tests have passed are the results
 * written to the members, so the caller reads them after the dialog was accepted. Cameras of
 * recorders with an unknown type are left out and named once, after the dialog is shown.
 */
#include <consoleplayer/CSimpleSearchDlg.h>
#include <consoleplayer/CQuilletApp.h>

#include "PlayerTexts.h"
#include "ToolImages.h"
#include "PlayerZone.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/Prompts.h>
#include <consoleshared/RecorderEntry.h>

#include <common/CSFunc.h>
#include <common/CXmlObj.h>
#include <common/TypedFolder.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

using dud::consoleplayer::internal::text;

namespace {

// Handed to readRecorderEntry as the fallback ports; readRecorder then picks one of the two by
// type.
constexpr dud::consoleshared::RecorderEntryDefaults kRecorderDefaults {.httpPort = 80, .playbackPort = 8866};
const char* const kPickerFormat = "yyyy/MM/dd HH:mm";

QString attr(const CXmlObj& xml, const QString& path, const char* name) {
    return QString::fromStdString(xml.m_F_s_GetValue(path.toStdString(), name, ""));
}

// The recorder's part of an entry, and its camera count into `camCount` when given; false when its
// type is neither PC (0) nor embedded (1).
bool readRecorder(const CXmlObj& xml, const std::string& key, CSimpleSearchDlg::stCamInfo& info,
                  int* camCount = nullptr) {
    const dud::consoleshared::RecorderEntry entry = dud::consoleshared::readRecorderEntry(xml, key, kRecorderDefaults);
    if (camCount)
        *camCount = entry.camCount;
    info.Type = entry.type;
    info.IP = QString::fromStdString(entry.ip);
    info.UID = QString::fromStdString(entry.user);
    info.PWD = QString::fromStdString(entry.password);
    info.sNvrName = QString::fromStdString(entry.name);
    // Type 0 is reached through its playback port, and other types through their HTTP port. The
    // fields are filled even when the result is false, because the caller still needs the
    // recorder's name for the skipped list.
    info.port = info.Type != 0 ? entry.httpPort.value : entry.playbackPort.value;
    return info.Type == 0 || info.Type == 1;
}

QString cameraLabel(const CSimpleSearchDlg::stCamInfo& info) {
    return info.sNvrName + QStringLiteral(" - ") + info.sCamName;
}

} // namespace

CSimpleSearchDlg::CSimpleSearchDlg(int mode, const QString& title, QWidget* parent)
    : QDialog(parent), vm_nMode(mode), m_sTitle(title) {
    setWindowTitle(title);

    auto* period = new QGroupBox(text("TimePeriod", "Time Period"), this);
    pm_pStart = new QDateTimeEdit(period);
    pm_pEnd = new QDateTimeEdit(period);
    auto* periodLayout = new QGridLayout(period);
    periodLayout->addWidget(new QLabel(text("StartTime", "Start Time"), period), 0, 0);
    periodLayout->addWidget(pm_pStart, 0, 1);
    periodLayout->addWidget(new QLabel(text("EndTime", "End Time"), period), 1, 0);
    periodLayout->addWidget(pm_pEnd, 1, 1);
    for (QDateTimeEdit* picker : {pm_pStart, pm_pEnd}) {
        // UTC has no daylight-saving jumps, so Qt does not shift a typed time that falls into such
        // a gap. The conversion to real UTC waits until accept.
        picker->setTimeSpec(Qt::UTC);  // wall times of the player's zone, shown as they are
        picker->setDisplayFormat(kPickerFormat);
        picker->setCalendarPopup(true);
    }

    auto* types = new QGroupBox(text("RecordType", "Record Type"), this);
    auto* typesLayout = new QGridLayout(types);
    // The order is part of the result: box i becomes character i + 1 of m_szRecordMask. Reordering
    // these texts alone would make the mask select other types.
    const std::pair<const char*, const char*> typeTexts[4] = {{"RTC", "Round the Clock"},
                                                              {"MotionDetection", "Motion Detection"},
                                                              {"DIDetection", "DI Detection"},
                                                              {"AlarmDetection", "Alarm Detection"}};
    for (int i = 0; i < 4; ++i) {
        pm_pType[i] = new QCheckBox(text(typeTexts[i].first, typeTexts[i].second), types);
        // Two boxes to a row: box 3 goes to row 1, column 1.
        typesLayout->addWidget(pm_pType[i], i / 2, i % 2);
    }

    auto* cameras = new QGroupBox(text("Camera", "Camera"), this);
    pm_pList = new QTreeWidget(cameras);
    pm_pList->setRootIsDecorated(false);
    pm_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    pm_pList->setHeaderLabels({text("CameraName", "Camera Name"), QStringLiteral("NVR"), QStringLiteral("CH")});
    pm_pList->header()->setStretchLastSection(false);
    pm_pList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    pm_pList->setColumnWidth(1, 150);
    pm_pList->setColumnWidth(2, 50);
    (new QVBoxLayout(cameras))->addWidget(pm_pList);

    pm_pLowBitRate = new QCheckBox(text("Lowbitrate", "Low Bit-Rate"), this);
    pm_pSaveTo = new QPushButton(text("SaveTo", "Save To..."), this);
    pm_pSaveTo->setIcon(dud::consoleplayer::internal::toolImage(316));
    pm_pFolder = new QLineEdit(this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(pm_pSaveTo);
    folderRow->addWidget(pm_pFolder, 1);
    folderRow->addWidget(pm_pLowBitRate, 1);
    // Modes 1 and 2 write to a folder. Other modes show the low bit-rate box in its place, ticked
    // at the start.
    const bool saveTo = mode == 1 || mode == 2;
    pm_pSaveTo->setVisible(saveTo);
    pm_pFolder->setVisible(saveTo);
    pm_pLowBitRate->setVisible(!saveTo);
    pm_pLowBitRate->setChecked(!saveTo);
    connect(pm_pSaveTo, &QPushButton::clicked, this, &CSimpleSearchDlg::m_S_OnSaveTo);

    pm_pOK = new QPushButton(dud::consoleplayer::internal::toolImage(315), text("OK", "OK"), this);
    pm_pCancel = new QPushButton(dud::consoleplayer::internal::toolImage(314), text("Cancel", "Cancel"), this);
    pm_pOK->setDefault(true);
    connect(pm_pOK, &QPushButton::clicked, this, &CSimpleSearchDlg::accept);
    connect(pm_pCancel, &QPushButton::clicked, this, &CSimpleSearchDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pm_pOK);
    buttons->addWidget(pm_pCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(period);
    layout->addWidget(types);
    layout->addWidget(cameras, 1);
    layout->addLayout(folderRow);
    layout->addLayout(buttons);
    resize(520, 560);

    // Span: from an hour and the longest span before now to an hour and a minute before now.
    const uint64_t nowSeconds = CSFunc::s_F_n_GetCurTm() / 1000;
    // The default span passes the length test in accept. The pickers stand one minute less than
    // the limit apart, and accept adds 59.999 seconds at the end, which leaves the span just under
    // the limit if the limit is a whole number of minutes.
    pm_pStart->setDateTime(dud::consoleplayer::internal::localWallTime((nowSeconds - 3600 - vs_nMaxSpan) * 1000));
    pm_pEnd->setDateTime(dud::consoleplayer::internal::localWallTime((nowSeconds - 3600 - 60) * 1000));

    m_S_FillList();
}

CSimpleSearchDlg::~CSimpleSearchDlg() = default;

// Lists the enabled cameras of one recorder. The recorder's fields are read once and copied into
// each camera's entry.
void CSimpleSearchDlg::m_S_LoadNvrCameras(const QString& path, std::vector<stCamInfo>& list, QStringList& skipped) {
    // Taken before the shared XML is touched and held until the function returns, because `xml`
    // refers to the shared tree and not to a copy.
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    const CXmlObj& xml = *CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
    stCamInfo recorder;
    int count = 0;
    // The target path is the recorder's entry path: its last part is the key.
    const bool known = readRecorder(xml, path.section(u'/', -1).toStdString(), recorder, &count);
    for (int j = 0; j < count; ++j) {
        // Camera keys have three digits and count from 0: camera 7 is read from "/C007" below the
        // recorder's path.
        const QString camPath = path + QString::asprintf("/C%03d", j);
        if (xml.m_F_n_GetValueInt(camPath.toStdString(), "Enable", 0) == 0)
            continue;
        stCamInfo info = recorder;
        info.Cam = j;
        info.sCamName = attr(xml, camPath, "Name");
        // Tested for each camera and not once before the loop, so that the message can name the
        // enabled cameras that are left out.
        if (!known) {
            skipped << cameraLabel(info);
            continue;
        }
        // The row equals the entry's index in the list. accept relies on this to get from a ticked
        // tree item back to its camera.
        info.row = static_cast<int>(list.size());
        list.push_back(info);
    }
}

// Lists the cameras of a group or division. Each child entry holds a recorder number and a camera
// number, so the members may come from different recorders and the recorder's entry is read anew
// for each one. Unlike the recorder list, this one does not look at the camera's "Enable" value.
void CSimpleSearchDlg::m_S_LoadGroupCameras(const QString& path, std::vector<stCamInfo>& list, QStringList& skipped) {
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    const CXmlObj& xml = *CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
    std::vector<std::string> children;
    xml.m_F_n_GetChildKey(path.toStdString(), children);
    for (const std::string& child : children) {
        const std::string member = path.toStdString() + "/" + child;
        const int nvr = xml.m_F_n_GetValueInt(member, "NVR", 0);
        const int cam = xml.m_F_n_GetValueInt(member, "Cam", 0);
        // The group stores only numbers; the key and path built from them lead to the recorder's
        // own entry, where address, account and camera name are kept.
        const std::string key = dud::consoleshared::recorderKey(nvr);
        const QString nvrPath = QString::fromStdString(dud::consoleshared::recorderEntryPath(key));
        stCamInfo info;
        const bool known = readRecorder(xml, key, info);
        info.Cam = cam;
        info.sCamName = attr(xml, nvrPath + QString::asprintf("/C%03d", cam), "Name");
        if (!known) {
            skipped << cameraLabel(info);
            continue;
        }
        info.row = static_cast<int>(list.size());
        list.push_back(info);
    }
}

// Fills m_lstCam from the target and then makes one tree item per entry. Without an application
// object, or with a target of another kind, the list stays empty.
void CSimpleSearchDlg::m_S_FillList() {
    m_lstCam.clear();
    if (CQuilletApp* app = theApp()) {
        if (app->vm_nTargetKind == CQuilletApp::Recorder)
            m_S_LoadNvrCameras(app->m_sTargetPath, m_lstCam, m_lstSkipped);
        else if (app->vm_nTargetKind == CQuilletApp::Group || app->vm_nTargetKind == CQuilletApp::Division)
            m_S_LoadGroupCameras(app->m_sTargetPath, m_lstCam, m_lstSkipped);
    }
    for (const stCamInfo& info : m_lstCam) {
        // The last column shows the place in this list counted from 1, not the camera's number on
        // its recorder: the first entry shows 1 even if its Cam is 5.
        auto* item = new QTreeWidgetItem(pm_pList, {info.sCamName, info.sNvrName, QString::number(info.row + 1)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item that has a check state, so the flag alone would
        // not do.
        item->setCheckState(0, Qt::Unchecked);
        // The index travels with the item, so finding the camera does not depend on the item's
        // place in the tree.
        item->setData(0, Qt::UserRole, info.row);
    }
}

void CSimpleSearchDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_lstSkipped.isEmpty() || vm_bSkippedShown)
        return;
    // Set before the message is queued, so hiding and showing the dialog again does not repeat it.
    vm_bSkippedShown = true;
    // A zero timer lets the show event finish first; the message then comes up over a dialog that
    // is already visible.
    QTimer::singleShot(0, this, [this] {
        dud::consoleshared::Prompts::show(
            this, m_sTitle,
            text("SelCamUnknownType", "These cameras belong to a recorder of an unknown type and are not listed:") +
                u'\n' + m_lstSkipped.join(u'\n'));
    });
}

void CSimpleSearchDlg::m_S_OnSaveTo() {
    const CSFunc::FolderTexts refusals {text("FolderNotFound", "This folder does not exist:").toStdString(),
                                        text("FolderNotMade", "This folder could not be made:").toStdString(),
                                        text("FolderIsFile", "This is a file, not a folder:").toStdString()};
    const std::string folder = CSFunc::s_F_s_GetFolder(text("SaveTo", "Save To...").toStdString(), this,
                                                       pm_pFolder->text().toStdString(), "", true, refusals);
    // An empty result means no folder was chosen, and the typed text stays as it was.
    if (!folder.empty())
        pm_pFolder->setText(QString::fromStdString(folder));
}

// Tests the input in order: time order, span length, camera count, record type, folder, then field
// lengths. The first five return with the dialog still open. The last one only drops the cameras
// concerned and accepts with the rest.
void CSimpleSearchDlg::accept() {
    using namespace dud::consoleplayer::internal;
    QDateTime start = pm_pStart->dateTime();
    start.setTime(QTime(start.time().hour(), start.time().minute(), 0, 0));
    QDateTime end = pm_pEnd->dateTime();
    // The end minute counts in full. With 10:15 in both pickers the span runs from 10:15:00.000 to
    // 10:15:59.999, so equal times are valid.
    end.setTime(QTime(end.time().hour(), end.time().minute(), 59, 999));
    const uint64_t startMs = utcFromWallTime(start, false);
    const uint64_t endMs = utcFromWallTime(end, true);
    if (startMs >= endMs) {
        dud::consoleshared::Prompts::show(this, m_sTitle, text("ErrStartEndTm", "Error Start Time or End Time!"));
        return;
    }
    // Whole seconds are compared, and the filled-up end minute counts. Were the limit 3600 s,
    // 10:00 to 10:59 would give 3599 and pass, while 10:00 to 11:00 would give 3659 and be
    // refused.
    if ((endMs - startMs) / 1000 > uint64_t(vs_nMaxSpan)) {
        dud::consoleshared::Prompts::show(
            this, m_sTitle,
            QString::asprintf(qUtf8Printable(text("SelOverMaxPlayHours", "Selected over %d hours")), vs_nMaxSpan / 3600));
        return;
    }
    std::vector<stCamInfo> ticked;
    for (int i = 0; i < pm_pList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = pm_pList->topLevelItem(i);
        // Looked up by the stored row, which works because m_lstCam is still the list the tree was
        // filled from; a refused attempt must leave it unchanged.
        if (item->checkState(0) == Qt::Checked)
            ticked.push_back(m_lstCam[size_t(item->data(0, Qt::UserRole).toInt())]);
    }
    // The camera limit holds for mode 0 alone and counts the ticked cameras before any is dropped
    // for its field lengths.
    if (vm_nMode == 0 && ticked.size() > size_t(vs_nMaxPlayCameras)) {
        dud::consoleshared::Prompts::show(this, m_sTitle, text("SelCamOverlimit", "Select Camera Over limit!"));
        return;
    }
    const bool saveTo = vm_nMode == 1 || vm_nMode == 2;
    // A backup or export without a record type would copy nothing yet look done.
    const auto ticks = [](const QCheckBox* box) { return box->isChecked(); };
    if (saveTo && std::none_of(std::begin(pm_pType), std::end(pm_pType), ticks)) {
        dud::consoleshared::Prompts::show(this, m_sTitle, text("SelNoRecordType", "Tick at least one record type!"));
        return;
    }
    // Read as the folder chooser reads it; a relative name has no folder shown to lie in.
    const QString typedFolder = saveTo ? pm_pFolder->text().trimmed() : QString();
    const QString folder = dud::common::readTypedFolder(typedFolder);
    // Only text that was typed but cannot be read as a full path is refused; a blank field goes
    // through.
    if (!typedFolder.isEmpty() && folder.isEmpty()) {
        dud::consoleshared::Prompts::show(
            this, m_sTitle,
            text("FolderNotFullPath", "Type the folder's full path, beginning with / or ~:") + u'\n' + typedFolder);
        return;
    }
    // A field that does not fit its slot would reach a wrong host or account: such cameras are
    // refused, never shortened.
    QStringList tooLong;
    std::erase_if(ticked, [&](const stCamInfo& info) {
        // Sizes are UTF-8 bytes, not characters, and one byte is needed for the closing NUL. A
        // field of N bytes therefore takes at most N - 1, which is why a size equal to the limit
        // is already too long.
        const bool bad = info.UID.toUtf8().size() >= vs_nUserBytes || info.PWD.toUtf8().size() >= vs_nUserBytes ||
                         info.IP.toUtf8().size() >= vs_nAddressBytes;
        if (bad)
            tooLong << cameraLabel(info);
        return bad;
    });
    if (!tooLong.isEmpty())
        dud::consoleshared::Prompts::show(
            this, m_sTitle,
            text("SelCamFieldTooLong", "The recorder address, user or password of these cameras is too long; they are not used:") +
                u'\n' + tooLong.join(u'\n'));

    // Nothing before this point changes the result members, so a refusal leaves no half-written
    // result behind.
    vm_nStart = startMs;
    vm_nEnd = endMs;
    vm_byLowBitRate = vm_nMode == 0 && pm_pLowBitRate->isChecked() ? 1 : 0;
    // From here m_lstCam holds the chosen cameras only. Their `row` still gives the place in the
    // tree, which need not be their index in this shorter list.
    m_lstCam = std::move(ticked);
    // The mask is a fixed '0', one character per record type and a NUL. With Round the Clock and
    // DI Detection ticked it reads "01010".
    m_szRecordMask[0] = '0';
    for (int i = 0; i < 4; ++i)
        m_szRecordMask[i + 1] = pm_pType[i]->isChecked() ? '1' : '0';
    m_szRecordMask[5] = 0;
    m_sFolder = folder;
    QDialog::accept();
}
