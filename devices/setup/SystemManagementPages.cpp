/*
 * Each page fills itself in onInitDialog, mostly through a PageBuilder that lives just for that
 * call and leaves its widgets to Qt's parent ownership. The builder works like a cursor: group()
 * opens a box and resets the row, and later calls create controls in that box and add rows to it,
 * so a group has to come first. Texts come from the recorder object's table with a default as
 * fallback, while object names stay independent of the language. The System page's backup is the
 * one path that talks to the recorder: it fetches the configuration, asks for a file name, then
 * writes the file.
 */
#include "SystemManagementPages.h"

#include "src/RecorderRequest.h"
#include "SetupTexts.h"
#include "SetupWidgets.h"

#include <devices/CWndNvrEmbedded.h>

#include <common/CMemManage.h>
#include <consoleshared/Prompts.h>
#include <platform/Debug.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>

namespace {

constexpr char kBackupPath[] = "cgi-bin/backup.cgi";
constexpr int32_t kBackupTimeoutMs = 20000;

// Lays a page out in group boxes of rows: a label with its controls, or buttons. A text whose
// default is not given is its key.
class PageBuilder {
public:
    // The grid installs itself as the page's layout, so the page must not have one yet. A null nvr
    // is allowed and gives the default texts.
    PageBuilder(QWidget* page, const CWndNvrEmbedded* nvr) : m_pPage(page), m_pNvr(nvr) {
        m_pLayout = new QGridLayout(page);
    }

    QString text(const char* key, const char* defaultText = nullptr) const {
        return dud::devices::setupText(m_pNvr, key, defaultText ? defaultText : key);
    }

    // A new group box at (row, column) of the page; the next rows go into it.
    QGroupBox* group(const char* key, const char* defaultText, const char* name, int row, int column,
                     int rowSpan = 1, int columnSpan = 1) {
        // From here on this box is the target. Controls are created with the current group as
        // parent, so the calls that make them must come after this one.
        m_pGroup = new QGroupBox(text(key, defaultText), m_pPage);
        m_pGroup->setObjectName(QStringLiteral("Group") + QString::fromLatin1(name));
        m_pGrid = new QGridLayout(m_pGroup);
        m_nRow = 0;
        m_pLayout->addWidget(m_pGroup, row, column, rowSpan, columnSpan);
        return m_pGroup;
    }

    // A label (looked-up text + " : ", or `labelText` as given) and its controls on a new row.
    QLabel* field(const char* name, const QString& labelText, std::initializer_list<QWidget*> controls) {
        auto* label = new QLabel(labelText, m_pGroup);
        label->setObjectName(QStringLiteral("Label") + QString::fromLatin1(name));
        m_pGrid->addWidget(label, m_nRow, 0);
        // Column 0 holds the label and the controls follow from column 1, so a slider row with its
        // three controls reaches column 3.
        int column = 1;
        for (QWidget* control : controls)
            m_pGrid->addWidget(control, m_nRow, column++);
        ++m_nRow;
        return label;
    }
    // A literal or nullptr as second argument selects this overload, since a pointer conversion
    // ranks above building a QString. The key serves as role too: field("Hue", nullptr, ...) makes
    // "LabelHue" with the default text "Hue : ".
    QLabel* field(const char* key, const char* defaultText, std::initializer_list<QWidget*> controls) {
        return field(key, dud::devices::setupLabel(m_pNvr, key, defaultText ? defaultText : key), controls);
    }

    QPushButton* button(const char* key, const char* defaultText = nullptr, const char* name = nullptr) {
        // The button has a parent but no place yet; it has to be passed to buttons() or field() to
        // enter the grid.
        auto* b = new QPushButton(text(key, defaultText), m_pGroup);
        b->setObjectName(QString::fromLatin1(name ? name : key));
        return b;
    }
    // Buttons on a row of their own, to the right.
    void buttons(std::initializer_list<QPushButton*> list) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        for (QPushButton* button : list)
            row->addWidget(button);
        // The span is the column count at this moment and does not grow later. In the Image group
        // the sliders have used columns 0 to 3, so the Default row spans four.
        m_pGrid->addLayout(row, m_nRow++, 0, 1, std::max(m_pGrid->columnCount(), 1));
    }
    // A widget across the group on a row of its own.
    template <class W>
    W* wide(W* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        // A widget made without a parent, such as the event count label, is given the group as
        // parent when the grid takes it in.
        m_pGrid->addWidget(widget, m_nRow++, 0, 1, std::max(m_pGrid->columnCount(), 1));
        return widget;
    }

    template <class W>
    W* make(const char* name) {
        // W needs a constructor that takes just a parent widget.
        auto* w = new W(m_pGroup);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    QTableWidget* list(const char* name) {
        auto* l = new QTableWidget(m_pGroup);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    }
    // A slider with its value edit and spin buttons, all empty.
    void slider(const char* key, const char* defaultText, const char* name) {
        // The name is a stem for three objects: "Hue" gives "HueSlider", "HueEdit" and "HueSpin".
        // No signals link them, so moving one leaves the others as they are.
        const QString n = QString::fromLatin1(name);
        auto* s = new QSlider(Qt::Horizontal, m_pGroup);
        s->setObjectName(n + QStringLiteral("Slider"));
        s->setMinimumWidth(140);
        auto* e = new QLineEdit(m_pGroup);
        e->setObjectName(n + QStringLiteral("Edit"));
        e->setMaximumWidth(60);
        auto* spin = new QSpinBox(m_pGroup);
        spin->setObjectName(n + QStringLiteral("Spin"));
        spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // Qt shows the special text while the value equals the minimum, and a new spin box has
        // both at 0. It is a space because an empty text would switch the feature off and show 0.
        spin->setSpecialValueText(QStringLiteral(" ")); // empty, as the edit beside it
        field(key, defaultText, {s, e, spin});
    }

    // Giving the row below the last group all the spare height keeps the groups at the top of the
    // page.
    void stretch(int row) { m_pLayout->setRowStretch(row, 1); }

private:
    QWidget* m_pPage;
    const CWndNvrEmbedded* m_pNvr;
    QGridLayout* m_pLayout = nullptr;
    QGroupBox* m_pGroup = nullptr;
    QGridLayout* m_pGrid = nullptr;
    // Next free row of m_pGrid; it starts again at 0 with each group.
    int m_nRow = 0;
};

} // namespace

// System -----------------------------------------------------------------------------------------

CDlgSetupPageSystemManagement_System::CDlgSetupPageSystemManagement_System(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemManagement_System") {}

CDlgSetupPageSystemManagement_System::~CDlgSetupPageSystemManagement_System() = default;

void CDlgSetupPageSystemManagement_System::onInitDialog() {
    PageBuilder b(this, m_pNvrEmbedded);
    b.group("Style", nullptr, "Style", 0, 0);
    b.field("Resolution", nullptr, {b.make<QComboBox>("Resolution")});
    b.field("Style", nullptr, {b.make<QComboBox>("StyleList")});
    b.group("Audio", nullptr, "Audio", 1, 0);
    b.slider("InputGain", "Input Gain", "InputGain");
    b.slider("OutputGain", "Output Gain", "OutputGain");
    // Image spans rows 0 and 1 in the right column, beside Style and Audio, and Maintenance then
    // takes row 2 across both columns.
    b.group("Image", nullptr, "Image", 0, 1, 2, 1);
    b.slider("Brightness", nullptr, "Brightness");
    b.slider("Contrast", nullptr, "Contrast");
    b.slider("Saturation", nullptr, "Saturation");
    b.slider("Hue", nullptr, "Hue");
    b.buttons({b.button("Default")}); // the image Default has no handler
    b.group("Maintenance", nullptr, "Maintenance", 2, 0, 1, 2);
    // These buttons are kept in variables because they are used twice: placed beside a label by
    // field(), then connected below.
    QPushButton* factory = b.button("FactoryDefaultSetting", "Factory Default Setting");
    QPushButton* backup = b.button("Backup");
    QPushButton* restore = b.button("Restore");
    QPushButton* browser = b.button("Browser");
    QPushButton* upgrade = b.button("Upgrade");
    QPushButton* restart = b.button("Restart");
    b.field("DefaultSetting", "Default Setting", {factory});
    b.field("BackupSetting", "Backup Setting", {backup});
    b.field("RestoreSetting", "Restore Setting", {restore});
    b.field("FirmwareUpgrade", "Firmware Upgrade", {b.make<QLineEdit>("FirmwareFile"), browser, upgrade});
    b.field("SystemRestore", "System Restore", {restart});
    b.stretch(3);

    // Passing the page as context ends each connection with the page, so no lambda can run on a
    // destroyed one.
    connect(factory, &QPushButton::clicked, this, [this] { OnBnClickedFactoryDefault(); });
    connect(backup, &QPushButton::clicked, this, [this] { OnBnClickedBackup(); });
    connect(restore, &QPushButton::clicked, this, [this] { OnBnClickedRestore(); });
    connect(browser, &QPushButton::clicked, this, [this] { OnBnClickedBrowser(); });
    connect(upgrade, &QPushButton::clicked, this, [this] { OnBnClickedUpgrade(); });
    connect(restart, &QPushButton::clicked, this, [this] { OnBnClickedRestart(); });
}

// The configuration is fetched before the file dialog opens, so a failed request never asks for a
// name, and cancelling the dialog just drops the reply.
void CDlgSetupPageSystemManagement_System::OnBnClickedBackup() {
    if (!m_pNvrEmbedded)
        return;
    const QString error = dud::devices::setupText(m_pNvrEmbedded, "Error", "Error");
    // The reply owns the bytes that are written at the end, so it has to stay alive across the
    // dialog.
    CMemManage reply;
    const int32_t length =
        dud::devices::RecorderRequest(*m_pNvrEmbedded).getData(kBackupPath, &reply, kBackupTimeoutMs);
    // No body is no configuration: nothing to save.
    if (length <= 0) {
        // The returned length goes to the debug log alone; the operator gets a general message.
        dud::platform::debugLine("CDlgSetupPageSystemManagement: the configuration backup failed (" +
                                 std::to_string(length) + ")");
        dud::consoleshared::Prompts::show(
            this, error,
            dud::devices::setupText(m_pNvrEmbedded, "BackupFailed", "The recorder did not send its configuration."));
        return;
    }
    // Qt's own dialog: the same on every desktop, and driven by the tests.
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The suffix is added to a name that has none, so the suggested "Test" is saved as "Test.cfg".
    dialog.setDefaultSuffix(QStringLiteral("cfg"));
    dialog.setNameFilter(QStringLiteral("CFG Files (*.cfg)"));
    dialog.selectFile(QStringLiteral("Test"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The path is copied because the list returned by selectedFiles is a temporary that ends with
    // this statement.
    const QString path = dialog.selectedFiles().constFirst();
    // Exactly the body, and the chosen file is replaced only once it is whole.
    QSaveFile file(path);
    // The order matters: each step runs only if the one before succeeded, and commit is what puts
    // the new file in place of the old. If 4000 of 4096 bytes were written, commit is skipped and
    // an existing file keeps its content. Passing the length keeps zero bytes in the body from
    // cutting it short, and without the Text flag line ends are not converted.
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.write(reply.m_F_p_GetStrCHAR(), length) == length && file.commit();
    if (!saved) {
        file.cancelWriting();
        dud::consoleshared::Prompts::show(
            this, error,
            dud::devices::setupText(m_pNvrEmbedded, "BackupSaveFailed", "The configuration could not be saved to:") +
                QStringLiteral("\n") + QDir::toNativeSeparators(path));
    }
}

// Disk Management --------------------------------------------------------------------------------

CDlgSetupPageSystemManagement_Disk::CDlgSetupPageSystemManagement_Disk(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemManagement_Disk") {}

CDlgSetupPageSystemManagement_Disk::~CDlgSetupPageSystemManagement_Disk() = default;

void CDlgSetupPageSystemManagement_Disk::onInitDialog() {
    // Two empty lists and no text.
    auto* layout = new QGridLayout(this);
    for (const char* name : {"DiskList", "DiskInformation"}) {
        auto* list = new QTableWidget(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // rowCount is 1 for the empty grid, so the lists land in rows 1 and 2.
        layout->addWidget(list, layout->rowCount(), 0);
    }
}

// Snapshot ---------------------------------------------------------------------------------------

CDlgSetupPageSystemManagement_Snapshot::CDlgSetupPageSystemManagement_Snapshot(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemManagement_Snapshot") {}

CDlgSetupPageSystemManagement_Snapshot::~CDlgSetupPageSystemManagement_Snapshot() = default;

void CDlgSetupPageSystemManagement_Snapshot::onInitDialog() {
    PageBuilder b(this, m_pNvrEmbedded);
    // The source side fills column 0 and the destination side column 1. The destination list spans
    // two rows to match the source list plus the time range, which puts both previews level in row
    // 2.
    b.group("SourceSnapshotList", "Source Snapshot List", "SourceSnapshotList", 0, 0);
    b.wide(b.list("SourceList"), "SourceList");
    b.buttons({b.button("Copy"), b.button("Delete", nullptr, "DeleteSource")});
    b.group("FileTimeRange", "File Time Range", "FileTimeRange", 1, 0);
    b.field("StartTime", "Start Time", {b.make<QDateTimeEdit>("StartTime")});
    b.field("EndTime", "End Time", {b.make<QDateTimeEdit>("EndTime")});
    b.buttons({b.button("Search")});
    // No rows follow, so this box stays an empty frame.
    b.group("SourceSnapshotPreview", "Source Snapshot Preview", "SourceSnapshotPreview", 2, 0);
    b.group("DestinationSnapshotList", "Destination Snapshot List", "DestinationSnapshotList", 0, 1, 2, 1);
    b.wide(b.list("DestinationList"), "DestinationList");
    b.buttons({b.button("Delete", nullptr, "DeleteDestination")});
    b.group("DestinationSnapshotPreview", "Destination Snapshot Preview", "DestinationSnapshotPreview", 2, 1);
}

// Event Snapshot ---------------------------------------------------------------------------------

CDlgSetupPageSystemManagement_Event::CDlgSetupPageSystemManagement_Event(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemManagement_Event") {}

CDlgSetupPageSystemManagement_Event::~CDlgSetupPageSystemManagement_Event() = default;

void CDlgSetupPageSystemManagement_Event::onInitDialog() {
    PageBuilder b(this, m_pNvrEmbedded);
    b.group("EventSnapshot", "Event Snapshot", "EventSnapshot", 0, 0, 2, 1);
    b.field("EventType", "Event Type", {b.make<QComboBox>("EventType")});
    b.field("Input", nullptr, {b.make<QComboBox>("Input")});
    b.field("Camera", nullptr, {b.make<QComboBox>("Camera")});
    b.field("Time", nullptr, {b.make<QDateTimeEdit>("Time")});
    b.buttons({b.button("Search")});
    b.wide(b.list("EventList"), "EventList");
    // wide() sets the name as given, without a prefix, so "Label" is written out here. The 0 is
    // fixed text.
    b.wide(new QLabel(b.text("DisplayCount") + QStringLiteral(" 0")), "LabelDisplayCount");
    b.group("EventSnapshotViewer", "Event Snapshot Viewer", "EventSnapshotViewer", 0, 1);
    b.group("Information", nullptr, "Information", 1, 1);
    // The search's "Event Type" and this "Type" share a key: a table that has it shows one text.
    b.field("InfoTime", dud::devices::setupLabel(m_pNvrEmbedded, "EventTime", "Time"), {b.make<QLineEdit>("InfoTime")});
    // Giving the label text directly separates the role from the text key. Using "EventType" as
    // the role again would give this label and edit the same object names as the search row's
    // label and combo box.
    b.field("InfoType", dud::devices::setupLabel(m_pNvrEmbedded, "EventType", "Type"), {b.make<QLineEdit>("InfoType")});
    b.field("Device", nullptr, {b.make<QLineEdit>("Device")});
    b.buttons({b.button("Snapshot"), b.button("Backup")});
}

// Samba Server -----------------------------------------------------------------------------------

CDlgSetupPageSystemManagement_Server::CDlgSetupPageSystemManagement_Server(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemManagement_Server") {}

CDlgSetupPageSystemManagement_Server::~CDlgSetupPageSystemManagement_Server() = default;

void CDlgSetupPageSystemManagement_Server::onInitDialog() {
    PageBuilder b(this, m_pNvrEmbedded);
    b.group("Setting", nullptr, "Setting", 0, 0);
    b.wide(b.list("ServerList"), "ServerList");
    b.field("Name", nullptr, {b.make<QLineEdit>("Name")});
    b.field("IP", "IP Address", {b.make<QLineEdit>("IP")});
    b.field("Path", nullptr, {b.make<QLineEdit>("Path")});
    b.field("Account", nullptr, {b.make<QLineEdit>("Account")});
    b.field("Password", nullptr, {b.make<QLineEdit>("Password")});
    // Key and object name differ for the second button: its text is looked up under "Modify1",
    // with "Modify" as default, and its object is named "Modify".
    b.buttons({b.button("Add"), b.button("Modify1", "Modify", "Modify"), b.button("Delete")});
}

// Joystick ---------------------------------------------------------------------------------------

CDlgSetupPageSystemManagement_Joystick::CDlgSetupPageSystemManagement_Joystick(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemManagement_Joystick") {}

CDlgSetupPageSystemManagement_Joystick::~CDlgSetupPageSystemManagement_Joystick() = default;

void CDlgSetupPageSystemManagement_Joystick::onInitDialog() {
    PageBuilder b(this, m_pNvrEmbedded);
    b.group("JoyStickInformation", "JoyStick Information", "JoyStickInformation", 0, 0);
    // Each pair is a text key and its default text. The key also names the edit, so the first row
    // yields the edit "JoyStickModel" and the label "LabelJoyStickModel".
    constexpr const char* kInformation[7][2] = {
        {"JoyStickModel", "JoyStick Model"}, {"AxisCount", "Axis Count"},   {"ButtonCount", "Button Count"},
        {"AxisXValue", "Axis X Value"},      {"AxisYValue", "Axis Y Value"}, {"AxisZValue", "Axis Z Value"},
        {"ButtonsStatus", "Buttons Status"},
    };
    for (const auto& info : kInformation)
        b.field(info[0], info[1], {b.make<QLineEdit>(info[0])});
    b.group("JoystickButtonSetting", "Joystick Button Setting", "JoystickButtonSetting", 0, 1);
    b.field("AxisZID", "Axis Z ID", {b.make<QComboBox>("AxisZID")});
    // One looked-up word serves all twelve rows, so the table needs no entry per button. With the
    // default text, i = 3 gives the label text "Button 3 : ", the combo box "Button3" and the
    // label object "LabelButton3".
    const QString button = b.text("Button");
    for (int i = 1; i <= 12; ++i) {
        // The string has to outlive the call below, which receives pointers into it; the object
        // names are copies, so it may go afterwards.
        const std::string name = "Button" + std::to_string(i);
        b.field(name.c_str(), button + QStringLiteral(" %1 : ").arg(i), {b.make<QComboBox>(name.c_str())});
    }
}
