/*
 * Drives the recorder setting dialog through its Add and Modify states, its checks on entries,
 * synchronization with a recorder, and saving when the recorder does not answer, then runs it from
 * the recorder list. A test loads a configuration, sets the recorder key, calls OnInitDialog,
 * changes controls found by their object names and calls the handlers. FakeNvr plays a recorder
 * that answers, and ClosedPort supplies a port where none does. OK contacts the recorder when the
 * connection has changed or no cameras are known, so whether a question comes up is itself part of
 * what is tested. Modal answers are queued before the call that raises them.
 */
#include "recorders/CNvrMangDlg.h"
#include "recorders/CNvrSettingDlg.h"
#include "recorders/ConfigRepair.h"

#include <fakenvr/FakeNvr.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/ModalAnswerer.h>

#include <consoleshared/CWinAES_DUD.h>
#include <controls/CListCtrlEx.h>
#include <platform/SettingsStore.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <pugixml.hpp>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

const QString kAddTitle = "NVR Management   <Add New NVR>";
const QString kModifyTitle = "NVR Management   <Modify NVR Setting>";
const QString kNotFound = "Can't Find NVR. Is Save The Data?";

// A recorder element of type 1 on 127.0.0.1:`port` with `cameras` inside.
std::string recorder(const std::string& key, uint16_t port, const std::string& cameras = {},
                     const std::string& extra = {})
{
    // The password is stored encrypted, as the dialog decrypts it for display. `extra` goes
    // straight after the Remark value inside the start tag, so it has to begin with a space.
    return "<" + key + " Name=\"Hall\" Type=\"1\" DstType=\"0\" IP=\"127.0.0.1\" HttpPort=\"" + std::to_string(port) +
           "\" UID=\"admin\" PWD=\"" + CWinAES_DUD::s_F_s_Encrypt("pw") + "\" Remark=\"old\"" + extra + ">" + cameras +
           "</" + key + ">";
}

std::string configuration(const std::string& recorders)
{
    return "<root><NVR>" + recorders + "</NVR></root>";
}

// One camera is enabled with low bit rate on, the other has both off. C001 has no Remark, which
// lets the tests see that a missing attribute is shown as an empty cell.
const std::string kTwoCameras =
    "<C000 Name=\"Gate\" DstName=\"G\" LowBitrate=\"1\" Enable=\"1\" Remark=\"r0\"/>"
    "<C001 Name=\"Yard\" DstName=\"Y\" LowBitrate=\"0\" Enable=\"0\"/>";

// The attribute names of an element, in document order.
std::vector<std::string> attributeNames(CXmlObj& document, const std::string& key)
{
    std::vector<std::string> names;
    // A missing element gives a null pugixml node, which has no attributes, so the result is then
    // an empty list rather than a crash.
    const pugi::xml_node node = document.m_F_p_GetDOC()->child("root").child("NVR").child(key.c_str());
    for (const pugi::xml_attribute& a : node.attributes())
        names.push_back(a.name());
    return names;
}

class SettingDlg : public ::testing::Test {
protected:
    void open(const std::string& xml, const QString& key)
    {
        ASSERT_TRUE(dlg.m_F_r_Document().m_F_b_LoadXML(xml));
        // The key has to be set before OnInitDialog, which uses it to fill the controls.
        dlg.m_S_SetNvrKey(key);
        dlg.OnInitDialog();
    }
    QLineEdit* edit(const char* id) { return dlg.findChild<QLineEdit*>(id); }
    QComboBox* combo(const char* id) { return dlg.findChild<QComboBox*>(id); }
    QCheckBox* check(const char* id) { return dlg.findChild<QCheckBox*>(id); }
    void setKind(int kind)
    {
        // Changing a combo box from code does not emit the `activated` signal a user's choice
        // would, so the handler is called by hand. The other tests do the same for the type combo.
        combo("1065")->setCurrentIndex(kind);
        dlg.OnCbnSelchangeDstType();
    }
    CListCtrlEx& cameras() { return *dlg.m_F_p_CameraList(); }
    QStringList row(int r)
    {
        QStringList cells;
        // Columns 1 to 5 are key, name, the recorder's own name, low bit rate and remark. The
        // check box in column 0 has no text here and is read through GetCheck.
        for (int c = 1; c < 6; ++c)
            cells << cameras().topLevelItem(r)->text(c);
        return cells;
    }
    std::string value(const std::string& path, const char* attr)
    {
        return dlg.m_F_r_Document().m_F_s_GetValue(path, attr, "<none>");
    }

    CNvrSettingDlg dlg;
};

TEST_F(SettingDlg, AddShowsTheKeyAndTheTypesDefaults)
{
    // N004 is not in the document, so the dialog opens for adding, and the key also serves as the
    // first name.
    open(configuration(""), "N004");
    EXPECT_EQ(dlg.windowTitle(), kAddTitle);
    EXPECT_EQ(edit("1006")->text(), "N004");
    EXPECT_EQ(edit("1007")->text(), "N004");
    EXPECT_EQ(edit("1054")->text(), "80");
    EXPECT_EQ(edit("1055")->text(), "554");
    EXPECT_EQ(edit("1056")->text(), "8866");
    EXPECT_EQ(edit("1052")->text(), "admin");
    EXPECT_EQ(edit("1053")->text(), "tessmor");
    EXPECT_EQ(edit("1053")->echoMode(), QLineEdit::Password);
    // Only listed types; the PC recorder is not, so its playback port stays hidden.
    ASSERT_EQ(combo("1066")->count(), 1);
    EXPECT_EQ(combo("1066")->itemText(0), "Keldrax");
    EXPECT_TRUE(edit("1056")->isHidden());
    EXPECT_TRUE(dlg.findChild<QLabel*>("1084")->isHidden());
    EXPECT_TRUE(dlg.findChild<QPushButton*>("1144")->isHidden());
    EXPECT_EQ(combo("1065")->itemText(2), "KIRV ID : ");
    EXPECT_EQ(cameras().topLevelItemCount(), 0);
    EXPECT_EQ(cameras().columnWidth(0), 21);   // the check boxes
    EXPECT_FALSE(dlg.findChild<QPushButton*>("1198")->isEnabled());
    for (const char* id : {"1144", "1180", "1198", "1", "2"})
        EXPECT_FALSE(dlg.findChild<QPushButton*>(id)->icon().pixmap(16, 16).isNull()) << id;
}

TEST_F(SettingDlg, ModifyReadsTheRecorderAndKindSwitchingShowsTheStoredValues)
{
    open(configuration(recorder("N002", 8080, kTwoCameras, " StreamType=\"2\" MAC=\"00:11\" Model=\"KX\"")), "N002");
    EXPECT_EQ(dlg.windowTitle(), kModifyTitle);
    EXPECT_EQ(edit("1007")->text(), "Hall");
    EXPECT_EQ(edit("1053")->text(), "pw");
    EXPECT_EQ(edit("1050")->text(), "00:11");
    EXPECT_EQ(combo("1067")->currentText(), "UDP");
    EXPECT_FALSE(edit("1297")->isHidden());
    EXPECT_EQ(edit("1297")->text(), "127.0.0.1");

    edit("1297")->setText("10.9.9.9");
    setKind(1);
    EXPECT_TRUE(edit("1297")->isHidden());
    EXPECT_FALSE(edit("1060")->isHidden());
    EXPECT_EQ(edit("1060")->text(), "");
    edit("1060")->setText("typed.example");
    setKind(0);
    EXPECT_EQ(edit("1297")->text(), "127.0.0.1");
    EXPECT_EQ(edit("1060")->text(), "");
    setKind(2);
    // Kind 2 gets its port from a look-up, so the port box is closed and the stream type moves
    // from UDP to HTTP. Going back to kind 1 opens the port box again.
    EXPECT_FALSE(edit("1054")->isEnabled());
    EXPECT_EQ(combo("1067")->currentText(), "HTTP");
    setKind(1);
    EXPECT_TRUE(edit("1054")->isEnabled());

    check("1201")->setChecked(true);
    // setChecked does not emit `clicked`, so the handler is called after each change of the box.
    dlg.OnBnClickedShowPassword();
    EXPECT_EQ(edit("1053")->echoMode(), QLineEdit::Normal);
    check("1201")->setChecked(false);
    dlg.OnBnClickedShowPassword();
    EXPECT_EQ(edit("1053")->echoMode(), QLineEdit::Password);

    // The camera list: check boxes from Enable, low bit rate as O / X, row 0 selected.
    ASSERT_EQ(cameras().topLevelItemCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"C000", "Gate", "G", "O", "r0"}));
    EXPECT_EQ(row(1), (QStringList{"C001", "Yard", "Y", "X", ""}));
    EXPECT_TRUE(cameras().GetCheck(0, 0));
    EXPECT_FALSE(cameras().GetCheck(1, 0));
    EXPECT_EQ(edit("1197")->text(), "Gate");
    EXPECT_TRUE(check("1208")->isChecked());
    EXPECT_TRUE(check("1208")->isEnabled());
}

struct Entry {
    const char* what;
    int kind;         // -1: leave it
    const char* box;  // object name of the edit to change, or null
    const char* text;
    // True means the entry passes the dialog's checks, not that it is saved: the question that
    // follows is answered with No.
    bool valid;
};

class SettingValidation : public SettingDlg, public ::testing::WithParamInterface<Entry> {};

// A recorder without cameras is contacted at every OK: valid entries reach the unreachable
// recorder's question, invalid ones stop at "Data Error!".
TEST_P(SettingValidation, RefusesBadEntriesWithDataError)
{
    ClosedPort closed;
    open(configuration(recorder("N001", closed.port())), "N001");
    const std::string before = dlg.m_F_r_Document().m_F_s_GetXML();
    const Entry& e = GetParam();
    // The kind is set before the text because switching refills the address boxes. In the "domain"
    // entry, nvr.example would otherwise be wiped by the switch to kind 1.
    if (e.kind >= 0)
        setKind(e.kind);
    if (e.box)
        edit(e.box)->setText(e.text);
    {
        ModalAnswerer answerer;
        if (e.valid)
            answerer.expectBox("Error", kNotFound, QMessageBox::No);
        else
            answerer.expectBox("NVR Error!", "Data Error!");
        dlg.OnBnClickedOk();
    }
    // QDialog's result starts at 0 and Accepted is 1, so 0 means OK did not accept the dialog. The
    // unchanged XML shows that nothing was written on the way either.
    EXPECT_EQ(dlg.result(), 0) << e.what;
    EXPECT_EQ(dlg.m_F_r_Document().m_F_s_GetXML(), before) << e.what;
}

// Ports are accepted from 0 to 65535: 65535 passes, while 65536, 70000 and -1 are refused. "port"
// does not parse and counts as 0, which is within the range. The empty domain and empty kirv
// entries need no text of their own, because the recorder has neither value stored and the switch
// leaves the box empty.
INSTANTIATE_TEST_SUITE_P(Entries, SettingValidation, ::testing::Values(
    Entry{"unchanged", -1, nullptr, "", true},
    Entry{"empty name", -1, "1007", "", false},
    Entry{"empty user", -1, "1052", "", false},
    Entry{"rtsp 70000", -1, "1055", "70000", false},
    Entry{"rtsp -1", -1, "1055", "-1", false},
    Entry{"rtsp 65535", -1, "1055", "65535", true},
    Entry{"http 0", -1, "1054", "0", true},
    Entry{"http 65536", -1, "1054", "65536", false},
    Entry{"http text reads 0", -1, "1054", "port", true},
    Entry{"empty address", -1, "1297", "", false},
    Entry{"empty domain", 1, nullptr, "", false},
    Entry{"domain", 1, "1060", "nvr.example", true},
    Entry{"empty kirv", 2, nullptr, "", false},
    Entry{"kirv id", 2, "1060", "AB12", true}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "rtsp -1"
        // becomes "rtsp__1". Two entries must not end up with the same name. The cast is needed
        // because std::isalnum is undefined for negative char values.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(SettingDlg, AnUnchangedConnectionWithCamerasStoresAtOnce)
{
    // The recorder is unreachable: contacting it would bring up a question no step answers.
    ClosedPort closed;
    // The bare Extra element is a third child beside the two cameras, which is why CamCount is
    // expected to be 3 after OK.
    open(configuration(recorder("N001", closed.port(), kTwoCameras + "<Extra/>")), "N001");
    edit("1007")->setText("Renamed");
    edit("1051")->setText("new remark");
    cameras().SetCheck(1, 0, true);
    cameras().SetCheck(0, 0, false);
    // Rename and low bit rate act on the remembered camera, which starts as row 0. Setting the
    // current item and running the click handler moves it to row 1; otherwise the changes would
    // land on C000.
    cameras().setCurrentItem(cameras().topLevelItem(1));
    dlg.OnNMClickCameraList();
    edit("1197")->setText("Back yard");
    dlg.OnBnClickedRename();
    check("1208")->setChecked(true);
    dlg.OnBnClickedLowBitrate();
    dlg.OnBnClickedOk();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(value("/root/NVR/N001", "Name"), "Renamed");
    EXPECT_EQ(value("/root/NVR/N001", "Remark"), "new remark");
    EXPECT_EQ(value("/root/NVR/N001", "CamCount"), "3");
    EXPECT_EQ(value("/root/NVR/N001/C000", "Enable"), "0");
    EXPECT_EQ(value("/root/NVR/N001/C001", "Enable"), "1");
    EXPECT_EQ(value("/root/NVR/N001/C001", "Name"), "Back yard");
    // A rename changes Name alone. DstName keeps the name the recorder itself uses.
    EXPECT_EQ(value("/root/NVR/N001/C001", "DstName"), "Y");
    EXPECT_EQ(value("/root/NVR/N001/C001", "LowBitrate"), "1");
    // An element with no attributes is still a row and is written back with its values.
    EXPECT_EQ(value("/root/NVR/N001/Extra", "LowBitrate"), "0");
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(value("/root/NVR/N001", "PWD")), "pw");
}

TEST_F(SettingDlg, AnUnreachableNewRecorderIsStoredOnYesWithAttributesInOrderAndNoCameras)
{
    ClosedPort closed;
    // N000 is in the document and N001 is not, so this adds a recorder beside an existing one that
    // must stay as it is.
    open(configuration(recorder("N000", closed.port(), kTwoCameras)), "N001");
    edit("1297")->setText("127.0.0.1");
    edit("1054")->setText(QString::number(closed.port()));
    edit("1052")->setText("operator");
    edit("1053")->setText("new secret");
    {
        ModalAnswerer answerer;
        answerer.expectBox("Error", kNotFound, QMessageBox::Yes);
        dlg.OnBnClickedOk();
    }
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    // Comparing the whole list catches a missing, an extra and a misplaced attribute alike. KIRV,
    // Model and MAC are written even though they have no value here.
    EXPECT_EQ(attributeNames(dlg.m_F_r_Document(), "N001"),
              (std::vector<std::string>{"Name", "Type", "DstType", "IP", "KIRV", "StreamType", "HttpPort", "RtspPort",
                                        "PlayBackPort", "UID", "PWD", "Model", "DstModel", "MAC", "CamCount", "Remark"}));
    EXPECT_EQ(value("/root/NVR/N001", "Name"), "N001");
    EXPECT_EQ(value("/root/NVR/N001", "Type"), "1");
    EXPECT_EQ(value("/root/NVR/N001", "IP"), "127.0.0.1");
    EXPECT_EQ(value("/root/NVR/N001", "UID"), "operator");
    EXPECT_EQ(value("/root/NVR/N001", "CamCount"), "0");
    const std::string stored = value("/root/NVR/N001", "PWD");
    // The search is for a part of the password, so plain text with something around it would fail
    // too. Decrypting then shows that the full text, space included, was kept.
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(stored), "new secret");
    std::vector<std::string> children;
    EXPECT_EQ(dlg.m_F_r_Document().m_F_n_GetChildKey("/root/NVR/N001", children), 0);
    // The other recorder is untouched.
    EXPECT_EQ(value("/root/NVR/N000/C001", "Name"), "Yard");
}

TEST_F(SettingDlg, AKirvIdWithoutALookUpStoresAnEmptyAddressAndPort)
{
    ClosedPort closed;
    open(configuration(recorder("N000", closed.port())), "N000");
    setKind(2);
    edit("1060")->setText("AB12");
    {
        // No look-up service is configured, so the look-up fails.
        ModalAnswerer answerer;
        answerer.expectBox("Error", kNotFound, QMessageBox::Yes);
        dlg.OnBnClickedOk();
    }
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(value("/root/NVR/N000", "DstType"), "2");
    EXPECT_EQ(value("/root/NVR/N000", "KIRV"), "AB12");
    // The address and port the recorder had before are not carried over: with kind 2 they come
    // from the look-up, and a failed look-up leaves both empty. StreamType 0 is the HTTP that kind
    // 2 selects.
    EXPECT_EQ(value("/root/NVR/N000", "IP"), "");
    EXPECT_EQ(value("/root/NVR/N000", "HttpPort"), "");
    EXPECT_EQ(value("/root/NVR/N000", "StreamType"), "0");
}

// ---- Saving without the recorder's answer ----

// A synchronised embedded recorder N001 with two cameras on, a PC recorder N002 with one, a
// division, a group and a map showing all three.
const std::string kOnCameras = "<C000 Name=\"Gate\" DstName=\"G\" LowBitrate=\"1\" Enable=\"1\" Remark=\"r0\"/>"
                               "<C001 Name=\"Yard\" DstName=\"Y\" LowBitrate=\"0\" Enable=\"1\" Remark=\"\"/>";

std::string pcRecorder(uint16_t port)
{
    // The attributes stand in the order in which the dialog writes them, and none is left out. The
    // test that presses OK on an untouched N002 compares the whole document text, so a change of
    // order here would break it.
    return "<N002 Name=\"Office PC\" Type=\"0\" DstType=\"0\" IP=\"127.0.0.1\" KIRV=\"\" StreamType=\"1\" HttpPort=\"" +
           std::to_string(port) + "\" RtspPort=\"554\" PlayBackPort=\"8866\" UID=\"admin\" PWD=\"" +
           CWinAES_DUD::s_F_s_Encrypt("pw") +
           "\" Model=\"\" DstModel=\"\" MAC=\"\" CamCount=\"1\" Remark=\"\">"
           "<C000 Name=\"Desk\" DstName=\"Desk\" LowBitrate=\"0\" Enable=\"1\" Remark=\"\"/></N002>";
}

std::string mappedConfiguration(uint16_t port)
{
    // Members name a recorder and a camera by number: NVR="1" Cam="0" is C000 of N001, and Div01
    // writes the same camera as 001:000. If OK dropped a camera or a recorder, these references
    // would point to nothing and the repair would have cause to remove them.
    return "<root><NVR>" +
           recorder("N001", port, kOnCameras, " MAC=\"00:1A:2B\" Model=\"KX-16\" DstModel=\"KX\" CamCount=\"2\"") +
           pcRecorder(port) +
           "</NVR><Group><G000 Count=\"3\"><M NVR=\"1\" Cam=\"0\"/><M NVR=\"1\" Cam=\"1\"/><M NVR=\"2\" Cam=\"0\"/>"
           "</G000></Group><Division><D000 Count=\"2\" Div01=\"001:000,001:001,002:000,-01:-01\">"
           "<M NVR=\"1\" Cam=\"1\"/><M NVR=\"2\" Cam=\"0\"/></D000></Division></root>";
}

const char* const kMap = "<root><Map><M000 CamCount=\"3\"><C000 NVR=\"1\" Cam=\"0\"/><C001 NVR=\"1\" Cam=\"1\"/>"
                         "<C002 NVR=\"2\" Cam=\"0\"/></M000></Map></root>";

// What the recorder apply sequence does to the configuration and the map after OK.
struct Repaired {
    std::string system;
    std::string map;
};

Repaired repairAfter(CXmlObj& document)
{
    CXmlObj map;
    // EXPECT is used since GoogleTest's ASSERT macros work only in functions that return void.
    EXPECT_TRUE(map.m_F_b_LoadXML(kMap));
    // The order matters: the configuration is repaired in place first, and the map is then pruned
    // against the repaired result. The caller's document is changed by this.
    EXPECT_TRUE(console::repairConfig(document));
    EXPECT_TRUE(console::pruneMapNodes(map, document));
    return {document.m_F_s_GetXML(), map.m_F_s_GetXML()};
}

std::string evaluate(const std::string& xml, const char* query)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    // The result is turned into text whatever the query yields, so a count is compared as "3" and
    // a missing attribute gives "".
    return pugi::xpath_query(query).evaluate_string(doc);
}

// Every division, group and map member of the three cameras is still there.
void expectMembersKept(const Repaired& after)
{
    // The member elements and the Count attributes are stored separately, so both are checked; a
    // repair that removed a member could change one or both.
    EXPECT_EQ(evaluate(after.system, "count(/root/Group/G000/M)"), "3");
    EXPECT_EQ(evaluate(after.system, "string(/root/Group/G000/@Count)"), "3");
    EXPECT_EQ(evaluate(after.system, "count(/root/Division/D000/M)"), "2");
    EXPECT_EQ(evaluate(after.system, "string(/root/Division/D000/@Div01)"), "001:000,001:001,002:000,-01:-01");
    EXPECT_EQ(evaluate(after.map, "count(/root/Map/M000/*)"), "3");
    EXPECT_EQ(evaluate(after.map, "string(/root/Map/M000/@CamCount)"), "3");
}

struct Unanswered {
    const char* name;
    bool syncFirst; // the Synchronization button failed before OK
};

class SettingUnanswered : public SettingDlg, public ::testing::WithParamInterface<Unanswered> {};

TEST_P(SettingUnanswered, YesKeepsTheCamerasMacAndModelAndStoresWhatWasTyped)
{
    ClosedPort closed;
    // The stored port is 8080 and the test types another one below. That makes it a changed
    // connection, so OK has to contact the recorder although cameras are present.
    open(mappedConfiguration(8080), "N001");
    // The operator's edits: a camera renamed, the remark, then the HTTP port to one nobody answers.
    cameras().setCurrentItem(cameras().topLevelItem(1));
    dlg.OnNMClickCameraList();
    edit("1197")->setText("Back yard");
    dlg.OnBnClickedRename();
    edit("1051")->setText("moved");
    edit("1054")->setText(QString::number(closed.port()));
    {
        ModalAnswerer answerer;
        if (GetParam().syncFirst)
            answerer.expectBox("Error", "Can't Find Camera.");
        answerer.expectBox("Error", kNotFound, QMessageBox::Yes);
        if (GetParam().syncFirst) {
            // The failed synchronization empties the list on screen, yet OK with Yes is still
            // expected to store both cameras, including the rename made before it. The visible
            // rows are therefore not the sole source of what is saved.
            dlg.OnBnClickedSynchronization();
            EXPECT_EQ(cameras().topLevelItemCount(), 0);
        }
        dlg.OnBnClickedOk();
        // Nothing pending means that the expected questions did come up. Without this check a
        // dialog that stored silently would pass.
        EXPECT_EQ(answerer.pending(), 0u);
    }
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    const std::string n = "/root/NVR/N001";
    EXPECT_EQ(value(n, "HttpPort"), std::to_string(closed.port()));
    EXPECT_EQ(value(n, "Remark"), "moved");
    EXPECT_EQ(value(n, "Type"), "1");
    EXPECT_EQ(value(n, "MAC"), "00:1A:2B");
    EXPECT_EQ(value(n, "Model"), "KX-16");
    EXPECT_EQ(value(n, "DstModel"), "KX");
    EXPECT_EQ(value(n, "CamCount"), "2");
    EXPECT_EQ(value(n + "/C000", "Name"), "Gate");
    EXPECT_EQ(value(n + "/C000", "LowBitrate"), "1");
    EXPECT_EQ(value(n + "/C000", "Remark"), "r0");
    EXPECT_EQ(value(n + "/C001", "Name"), "Back yard");
    EXPECT_EQ(value(n + "/C001", "DstName"), "Y");
    EXPECT_EQ(value(n + "/C001", "LowBitrate"), "0");
    EXPECT_EQ(value(n + "/C001", "Enable"), "1");
    expectMembersKept(repairAfter(dlg.m_F_r_Document()));
}

INSTANTIATE_TEST_SUITE_P(Ways, SettingUnanswered,
                         ::testing::Values(Unanswered{"OkAlone", false}, Unanswered{"AfterAFailedSynchronization", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingDlg, NoAfterAFailedSynchronizationKeepsTheDocumentAndALaterYesTheCameras)
{
    ClosedPort closed;
    open(mappedConfiguration(8080), "N001");
    const std::string before = dlg.m_F_r_Document().m_F_s_GetXML();
    edit("1054")->setText(QString::number(closed.port()));
    {
        ModalAnswerer answerer;
        // The two OK calls take these answers in order. No leaves the dialog open and the document
        // as it was. The later Yes must still find the cameras and the MAC, although the first
        // failed contact came in between.
        answerer.expectBox("Error", kNotFound, QMessageBox::No);
        answerer.expectBox("Error", kNotFound, QMessageBox::Yes);
        dlg.OnBnClickedOk();
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_EQ(dlg.m_F_r_Document().m_F_s_GetXML(), before);
        dlg.OnBnClickedOk();
    }
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(value("/root/NVR/N001", "CamCount"), "2");
    EXPECT_EQ(value("/root/NVR/N001/C001", "Name"), "Yard");
    EXPECT_EQ(value("/root/NVR/N001", "MAC"), "00:1A:2B");
}

TEST_F(SettingDlg, APcRecorderShowsItsOwnTypeAndOkUntouchedStoresItUnchanged)
{
    ClosedPort closed;
    open(mappedConfiguration(closed.port()), "N002");
    const std::string before = dlg.m_F_r_Document().m_F_s_GetXML();
    QComboBox* type = combo("1066");
    // The stored type 0 is not one of the listed types, so it is added for this recorder. Without
    // it the combo would have to show Keldrax, and an untouched OK would turn the type into 1.
    ASSERT_EQ(type->count(), 2);
    EXPECT_EQ(type->itemText(0), "Norvex HD");
    EXPECT_EQ(type->itemText(1), "Keldrax");
    EXPECT_EQ(type->currentData().toInt(), 0);
    EXPECT_EQ(row(0), (QStringList{"C000", "Desk", "Desk", "N/A", ""}));
    EXPECT_FALSE(combo("1065")->isEnabled());
    // Unchanged and with a camera: stored at once, the recorder not asked (no question comes).
    {
        ModalAnswerer answerer;
        dlg.OnBnClickedOk();
    }
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_F_r_Document().m_F_s_GetXML(), before);
    expectMembersKept(repairAfter(dlg.m_F_r_Document()));
}

TEST_F(SettingDlg, APcRecorderBecomesEmbeddedOnlyWhenTheOperatorPicksIt)
{
    ClosedPort closed;
    open(mappedConfiguration(closed.port()), "N002");
    // Index 1 is Keldrax, the embedded type. The address kind can be chosen for that type, so its
    // combo becomes enabled.
    combo("1066")->setCurrentIndex(1);
    dlg.OnCbnSelchangeType();
    EXPECT_TRUE(combo("1065")->isEnabled());
    {
        // Another type is another connection: the recorder is asked, and does not answer.
        ModalAnswerer answerer;
        answerer.expectBox("Error", kNotFound, QMessageBox::Yes);
        dlg.OnBnClickedOk();
    }
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(value("/root/NVR/N002", "Type"), "1");
    // The camera known before the change of type is kept when the recorder does not answer.
    EXPECT_EQ(value("/root/NVR/N002", "CamCount"), "1");
    EXPECT_EQ(value("/root/NVR/N002/C000", "Name"), "Desk");
}

TEST_F(SettingDlg, AnUnknownStoredTypeIsShownByItsNumberButAddListsOnlyTheListedTypes)
{
    std::string seven = recorder("N001", 80, kTwoCameras);
    // The 8 characters replaced are exactly Type="1". The search cannot stop at DstType, which has
    // the value 0 in this recorder.
    seven.replace(seven.find("Type=\"1\""), 8, "Type=\"7\"");
    open(configuration(seven), "N001");
    QComboBox* type = combo("1066");
    ASSERT_EQ(type->count(), 2);
    EXPECT_EQ(type->itemText(1), "7");
    // The item's data carries the type number, which need not equal its index: here index 1 holds
    // type 7.
    EXPECT_EQ(type->currentData().toInt(), 7);

    CNvrSettingDlg add;
    // N003 is present but has just a Type. Its type 0 is not added to the combo, unlike that of
    // the complete recorder N002 above.
    ASSERT_TRUE(add.m_F_r_Document().m_F_b_LoadXML(configuration("<N003 Type=\"0\"/>")));
    add.m_S_SetNvrKey("N003");
    add.OnInitDialog();
    QComboBox* addType = add.findChild<QComboBox*>("1066");
    ASSERT_EQ(addType->count(), 1);
    EXPECT_EQ(addType->currentText(), "Keldrax");
}

// ---- Synchronization against the fake recorder ----

const char* kSystemInfo = "<root><Local MAC=\"00:1A:2B\" Model=\"KX-16\" DefaultModel=\"KX\"/></root>";
// Cam001 has an empty name, so the element name is expected in its place, and Cam000 is the only
// one with a remark. The keys follow the numbers: Cam000 becomes C000.
const char* kCameraXml =
    "<root><Camera Count=\"3\"/><Cam000 Name=\"Gate\" Remark=\"front\"/><Cam001 Name=\"\"/><Cam002 Name=\"Yard\"/></root>";

class SettingSync : public SettingDlg {
protected:
    void serve(FakeNvr& nvr)
    {
        // These two files are what a synchronization asks an embedded recorder for: first its
        // identity, then its cameras.
        nvr.putFile("cgi-bin/param.cgi?action=systeminfo", kSystemInfo);
        nvr.putFile("cgi-bin/DUD.cgi?action=CamXml", kCameraXml);
    }
    void openOn(uint16_t port)
    {
        open(configuration(""), "N003");
        edit("1297")->setText("127.0.0.1");
        edit("1054")->setText(QString::number(port));
    }
    std::vector<std::string> requestLines(const FakeNvr& nvr)
    {
        std::vector<std::string> lines;
        // Keeps the text before the first line break of a request, so the tests compare method,
        // path and query without depending on the headers.
        for (const std::string& r : nvr.requests())
            lines.push_back(r.substr(0, r.find("\r\n")));
        return lines;
    }
};

TEST_F(SettingSync, AnEmbeddedRecorderGivesItsIdentityAndTickedCamerasAndOkStoresThem)
{
    FakeNvr fake;
    serve(fake);
    ASSERT_TRUE(fake.start());
    openOn(fake.port());
    dlg.OnBnClickedSynchronization();
    ASSERT_EQ(cameras().topLevelItemCount(), 3);
    // A synchronized camera starts ticked, with low bit rate on and with Name equal to DstName.
    EXPECT_EQ(row(0), (QStringList{"C000", "Gate", "Gate", "O", "front"}));
    EXPECT_EQ(row(1), (QStringList{"C001", "Cam001", "Cam001", "O", ""}));
    EXPECT_EQ(row(2), (QStringList{"C002", "Yard", "Yard", "O", ""}));
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(cameras().GetCheck(r, 0)) << r;
    EXPECT_EQ(edit("1050")->text(), "00:1A:2B");
    EXPECT_EQ(edit("1009")->text(), "KX-16");
    EXPECT_TRUE(check("1208")->isEnabled());
    EXPECT_EQ(requestLines(fake), (std::vector<std::string>{"GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1",
                                                            "GET /cgi-bin/DUD.cgi?action=CamXml HTTP/1.1"}));

    // A rename is undone by the next synchronization.
    edit("1197")->setText("Front door");
    dlg.OnBnClickedRename();
    EXPECT_EQ(cameras().topLevelItem(0)->text(2), "Front door");
    dlg.OnBnClickedSynchronization();
    EXPECT_EQ(cameras().topLevelItem(0)->text(2), "Gate");
    // Two synchronizations make two requests each. Waiting for the fourth here makes the later
    // count of 4 meaningful: a request sent by OK would raise it to 5.
    ASSERT_TRUE(fake.waitForRequests(4));

    // The connection is now the synchronized one: OK stores without asking again.
    edit("1197")->setText("Front door");
    dlg.OnBnClickedRename();
    cameras().SetCheck(2, 0, false);
    dlg.OnBnClickedOk();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(fake.requests().size(), 4u);
    EXPECT_EQ(value("/root/NVR/N003", "MAC"), "00:1A:2B");
    EXPECT_EQ(value("/root/NVR/N003", "Model"), "KX-16");
    EXPECT_EQ(value("/root/NVR/N003", "DstModel"), "KX");
    EXPECT_EQ(value("/root/NVR/N003", "CamCount"), "3");
    EXPECT_EQ(value("/root/NVR/N003/C000", "Name"), "Front door");
    EXPECT_EQ(value("/root/NVR/N003/C000", "DstName"), "Gate");
    EXPECT_EQ(value("/root/NVR/N003/C000", "Remark"), "front");
    EXPECT_EQ(value("/root/NVR/N003/C001", "LowBitrate"), "1");
    EXPECT_EQ(value("/root/NVR/N003/C002", "Enable"), "0");
}

TEST_F(SettingSync, AKirvIdIsLookedUpAndItsAddressStored)
{
    FakeNvr fake;
    serve(fake);
    ASSERT_TRUE(fake.start());
    FakeNvr kirv;
    // The look-up answers with a URL. Its host and port are what the dialog should contact and
    // then store as IP and HttpPort.
    kirv.putFile("kirv/request.php", "http://127.0.0.1:" + std::to_string(fake.port()) + "/");
    ASSERT_TRUE(kirv.start());
    platform::SettingsStore store("Vessamon");
    // The look-up address has to be in the settings before OK runs, since the dialog finds the
    // service through them.
    ASSERT_TRUE(store.setValue("KIRV", "Host", "127.0.0.1"));
    ASSERT_TRUE(store.setValue("KIRV", "Port", kirv.port()));

    open(configuration(""), "N000");
    setKind(2);
    edit("1060")->setText("AB 12");
    dlg.OnBnClickedOk();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    // The space is sent as %20 in the query, while the KIRV attribute keeps the text as typed.
    EXPECT_EQ(requestLines(kirv), (std::vector<std::string>{"GET /kirv/request.php?id=AB%2012 HTTP/1.1"}));
    // OK alone performs the synchronization here: one request for the identity and one for the
    // cameras, with no question asked.
    EXPECT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(value("/root/NVR/N000", "IP"), "127.0.0.1");
    EXPECT_EQ(value("/root/NVR/N000", "HttpPort"), std::to_string(fake.port()));
    EXPECT_EQ(value("/root/NVR/N000", "KIRV"), "AB 12");
    EXPECT_EQ(value("/root/NVR/N000", "CamCount"), "3");
}

TEST_F(SettingSync, AnUnreachableRecorderEmptiesTheListAndSaysSo)
{
    ClosedPort closed;
    open(configuration(recorder("N001", 80, kTwoCameras, " MAC=\"m\" Model=\"x\"")), "N001");
    edit("1054")->setText(QString::number(closed.port()));
    {
        ModalAnswerer answerer;
        answerer.expectBox("Error", "Can't Find Camera.");
        dlg.OnBnClickedSynchronization();
    }
    // Values read from the old connection must not stay on screen beside the new port, so the MAC,
    // the model and the camera name are cleared along with the rows.
    EXPECT_EQ(cameras().topLevelItemCount(), 0);
    EXPECT_EQ(edit("1050")->text(), "");
    EXPECT_EQ(edit("1009")->text(), "");
    EXPECT_FALSE(dlg.findChild<QPushButton*>("1198")->isEnabled());
    EXPECT_EQ(edit("1197")->text(), "");
}

TEST_F(SettingSync, ASlowRecorderLeavesTheGuiThreadServingTimers)
{
    FakeNvr fake;
    serve(fake);
    ASSERT_TRUE(fake.start({"--fault", "slow-drip", "--drip-ms", "2"}));
    openOn(fake.port());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // Timer events are delivered only while an event loop runs in this thread, so a blocking
    // download would leave `ticks` at 0. More than 5 ticks at 10 ms apart show that the loop kept
    // running during the transfer. The return value 1 is not the number of cameras, which is 3.
    EXPECT_EQ(dlg.m_F_n_Synchronize(), 1);
    timer.stop();
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(cameras().topLevelItemCount(), 3);
}

// ---- Add and Modify of the recorder list ----

class ListEdit : public ::testing::Test {
protected:
    void open(const std::string& xml)
    {
        ASSERT_TRUE(list.m_F_r_Document().m_F_b_LoadXML(xml));
        list.OnInitDialog();
    }
    QStringList keys() { return console::recorderKeys(list.m_F_r_Document()); }
    CNvrMangDlg list;
};

TEST_F(ListEdit, AddRunsTheSettingDialogOnTheNewKeyAndTakesItsDocumentOnOk)
{
    ClosedPort closed;
    open(configuration(recorder("N000", closed.port()) + recorder("N001", closed.port()) +
                       recorder("N004", closed.port())));
    ModalAnswerer answerer;
    // Both steps are queued before the click, because the click does not return until the setting
    // dialog has closed. The last key is N004, so the new recorder gets N005.
    answerer.expectDialog(kAddTitle, [&](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("1006")->text(), "N005");
        d->findChild<QLineEdit*>("1297")->setText("127.0.0.1");
        d->findChild<QLineEdit*>("1054")->setText(QString::number(closed.port()));
        // Clicked once this step is over, so the answerer can take the question OK brings up.
        QPushButton* ok = d->findChild<QPushButton*>("1");
        QTimer::singleShot(0, ok, &QPushButton::click);
    });
    answerer.expectBox("Error", kNotFound, QMessageBox::Yes);
    list.findChild<QPushButton*>("1272")->click();
    EXPECT_EQ(keys(), (QStringList{"N000", "N001", "N004", "N005"}));
    // The new recorder has to appear in the rows as well as in the document, so the list is
    // refilled after OK.
    EXPECT_EQ(list.m_F_p_List()->topLevelItemCount(), 4);
}

TEST_F(ListEdit, ModifyAndCancelLeaveTheWorkingDocument)
{
    ClosedPort closed;
    open(configuration(recorder("N000", closed.port(), kTwoCameras) + recorder("N001", closed.port(), kTwoCameras)));
    const std::string before = list.m_F_r_Document().m_F_s_GetXML();
    list.m_F_p_List()->setCurrentItem(list.m_F_p_List()->topLevelItem(1));
    // Modify works on the remembered row, which the click handler takes from the current item.
    list.OnNMClickList();
    ModalAnswerer answerer;
    // The first click on Modify meets this step and cancels; the second meets the next one and
    // presses OK. The same edit is made both times, so the differing results come from the button
    // alone.
    answerer.expectDialog(kModifyTitle, [](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("1006")->text(), "N001");
        d->findChild<QLineEdit*>("1007")->setText("Changed");
        d->findChild<QPushButton*>("2")->click();
    });
    answerer.expectDialog(kModifyTitle, [](QDialog* d) {
        d->findChild<QLineEdit*>("1007")->setText("Changed");
        // No question is queued for this OK although the port is closed: the connection is
        // unchanged and cameras are present, so the recorder is not contacted.
        d->findChild<QPushButton*>("1")->click();
    });
    list.findChild<QPushButton*>("1274")->click();
    EXPECT_EQ(list.m_F_r_Document().m_F_s_GetXML(), before);
    list.findChild<QPushButton*>("1274")->click();
    EXPECT_EQ(list.m_F_r_Document().m_F_s_GetValue("/root/NVR/N001", "Name", ""), "Changed");
    EXPECT_EQ(list.m_F_p_List()->topLevelItem(1)->text(2), "Changed");
}

TEST_F(ListEdit, ADoubleClickModifiesTheRowClicked)
{
    open(configuration(recorder("N000", 80, kTwoCameras) + recorder("N002", 80, kTwoCameras)));
    CListCtrlEx* rows = list.m_F_p_List();
    // The window has to be exposed before row positions are asked for, since the mouse events
    // below are aimed at real coordinates.
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ModalAnswerer answerer;
    answerer.expectDialog(kModifyTitle, [](QDialog* d) {
        // Row 1 holds N002, so a row number mistaken for a key number would show up as N001.
        EXPECT_EQ(d->findChild<QLineEdit*>("1006")->text(), "N002");
        d->reject();
    });
    // The shift by the width of column 0 moves the point further right, away from the check boxes,
    // where a click could change a tick.
    const QPoint at = rows->visualItemRect(rows->topLevelItem(1)).center() + QPoint(rows->columnWidth(0), 0);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(list.m_F_n_SelectedRow(), 1);
}

TEST_F(ListEdit, SixteenRecordersDisableAddAndAddSaysNvrMax)
{
    std::string recorders;
    for (int i = 0; i < 16; ++i)
        recorders += recorder(QString::asprintf("N%03d", i).toStdString(), 80);
    open(configuration(recorders));
    EXPECT_FALSE(list.findChild<QPushButton*>("1272")->isEnabled());
    for (const char* id : {"1271", "1272", "1273", "1274", "1275", "1", "2"})
        EXPECT_FALSE(list.findChild<QPushButton*>(id)->icon().pixmap(16, 16).isNull()) << id;
    EXPECT_TRUE(list.findChild<QPushButton*>("1274")->isEnabled());
    ModalAnswerer answerer;
    answerer.expectBox("Error", "NVR Max!");
    // The handler is called directly because click() does nothing on a disabled button. It has to
    // refuse by itself, and the count of 16 shows that no recorder was added.
    list.OnBnClickedAdd();
    EXPECT_EQ(keys().size(), 16);
}

} // namespace
} // namespace dud::test
