/*
 * Checks the tabbed settings sheet of a recorder: its texts, its pages and when they start, the
 * number of camera slots, the order in which camera operations reach the pages, and the order of
 * destruction. The fixture holds one recorder whose system information is loaded before a sheet is
 * built, since the slot count is already fixed when the constructor returns. For the order checks
 * a page maker hands the sheet logging pages, and a registered editor factory hands the cameras
 * logging editors. They all append to one shared list of strings, so comparing that list checks
 * the calls and their order together.
 */
#include <devices/CCamMotionEditor.h>
#include <devices/CCamObjPages.h>
#include <devices/CCamObj_Base.h>
#include <devices/CDlgSetupPageSystemSetting.h>
#include <devices/CWndNvrEmbedded.h>

#include "setup/CDlgSetupPageSystemSetting_AddrBook.h"
#include "setup/CDlgSetupPageSystemSetting_Camera.h"
#include "setup/CDlgSetupPageSystemSetting_Motion.h"
#include "setup/CDlgSetupPageSystemSetting_Network.h"
#include "setup/CDlgSetupPageSystemSetting_Nofity.h"
#include "setup/CDlgSetupPageSystemSetting_Schedule.h"
#include "setup/CDlgSetupPageSystemSetting_System.h"
#include "setup/CDlgSetupPageSystemSetting_User.h"
#include "setup/SystemSettingPageMaker.h"

#include <testsupport/TestEnvironment.h>

#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dud::test {
namespace {

using Log = std::vector<std::string>;

// The order is the tab order, and both the sheet without a language file and the one with the
// English file are compared with it. A tab that is moved, renamed or added must be changed here
// too.
const QStringList kEnglishTabs = {"Camera", "Schedule",         "Network",      "System",
                                  "User",   "Motion Detection", "Address Book", "Notification"};

// Collects the labels by index, so comparing the result also catches a wrong order or a wrong
// number of tabs.
QStringList tabLabels(const CDlgSetupPageSystemSetting& sheet) {
    QStringList out;
    for (int i = 0; i < sheet.tabControl()->count(); ++i)
        out << sheet.tabControl()->tabText(i);
    return out;
}

// A page that writes its destruction into the shared log.
template <class Page>
class Logged : public Page {
public:
    // Keeps a reference to the log, so the log must outlive the page. The fixture's log does,
    // because the sheets are locals of the test bodies.
    Logged(CWndNvrEmbedded* nvr, Log& log, std::string name) : Page(nvr), m_rLog(log), m_sName(std::move(name)) {}
    // This body runs before the destructors of the page's bases, so the entry is written before Qt
    // deletes the page's child widgets.
    ~Logged() override { m_rLog.push_back("~" + m_sName); }

protected:
    Log& m_rLog;
    std::string m_sName;
};

// The overrides write the call and its arguments and do not pass it on to the real schedule page.
// For example, m_S_CopyCamera(0, 5) leaves "schedule copy 0 5".
class ScheduleDouble : public Logged<CDlgSetupPageSystemSetting_Schedule> {
public:
    using Logged::Logged;
    void m_S_AddCamera(int32_t n) override { note("add " + std::to_string(n)); }
    void m_S_RemoveCamera(int32_t n, int32_t c) override { note("remove " + std::to_string(n) + " " + std::to_string(c)); }
    void m_S_UpdateCamera(int32_t n) override { note("update " + std::to_string(n)); }
    void m_S_CopyCamera(int32_t a, int32_t b) override { note("copy " + std::to_string(a) + " " + std::to_string(b)); }
    void m_S_SwitchCamera(int32_t a, int32_t b) override { note("switch " + std::to_string(a) + " " + std::to_string(b)); }

private:
    void note(const std::string& s) { m_rLog.push_back("schedule " + s); }
};

// Writes under its own prefix, so an expected log shows whether the schedule entry came before the
// refresh.
class MotionDouble : public Logged<CDlgSetupPageSystemSetting_Motion> {
public:
    using Logged::Logged;
    void m_S_RefreshCamera(int32_t n) override { m_rLog.push_back("motion refresh " + std::to_string(n)); }
};

// Each method makes a new page and gives up the pointer; the teardown test shows that the sheet
// deletes them. The pages refer to the log and not to the maker, so a temporary maker is enough.
class LoggingMaker : public devices::SystemSettingPageMaker {
public:
    explicit LoggingMaker(Log& log) : m_rLog(log) {}
    CDlgSetupPageSystemSetting_Camera* camera(CWndNvrEmbedded* n) const override {
        return new Logged<CDlgSetupPageSystemSetting_Camera>(n, m_rLog, "Camera");
    }
    CDlgSetupPageSystemSetting_Schedule* schedule(CWndNvrEmbedded* n) const override {
        return new ScheduleDouble(n, m_rLog, "Schedule");
    }
    CDlgSetupPageSystemSetting_Network* network(CWndNvrEmbedded* n) const override {
        return new Logged<CDlgSetupPageSystemSetting_Network>(n, m_rLog, "Network");
    }
    CDlgSetupPageSystemSetting_System* system(CWndNvrEmbedded* n) const override {
        return new Logged<CDlgSetupPageSystemSetting_System>(n, m_rLog, "System");
    }
    CDlgSetupPageSystemSetting_User* user(CWndNvrEmbedded* n) const override {
        return new Logged<CDlgSetupPageSystemSetting_User>(n, m_rLog, "User");
    }
    CDlgSetupPageSystemSetting_Motion* motion(CWndNvrEmbedded* n) const override {
        return new MotionDouble(n, m_rLog, "Motion");
    }
    CDlgSetupPageSystemSetting_AddrBook* addrBook(CWndNvrEmbedded* n) const override {
        return new Logged<CDlgSetupPageSystemSetting_AddrBook>(n, m_rLog, "AddrBook");
    }
    CDlgSetupPageSystemSetting_Nofity* nofity(CWndNvrEmbedded* n) const override {
        return new Logged<CDlgSetupPageSystemSetting_Nofity>(n, m_rLog, "Nofity");
    }

private:
    // A reference member can still be written through in the const methods above, which is what
    // lets them hand out a modifiable log.
    Log& m_rLog;
};

// A motion editor whose window lives on the page it was given, as the real editors' do; its end
// goes into the log.
class EditorDouble : public CCamMotionEditor {
public:
    EditorDouble(Log& log, int32_t camera) : m_rLog(log), m_nCamera(camera) {}
    ~EditorDouble() override { m_rLog.push_back("~editor " + std::to_string(m_nCamera)); }
    // The window becomes a child of the given page, so it is deleted either with that page or by
    // m_S_DestroyWnd, whichever comes first.
    bool m_F_b_CreateWnd(QWidget* parent, const QRect& rect, int32_t) override {
        m_pWnd = new QWidget(parent);
        m_pWnd->setGeometry(rect);
        return true;
    }
    bool m_F_b_InitMotionWnd() override { return true; }
    bool m_F_b_SaveMotionSetting() override { return true; }
    void m_S_ShowWnd() override {}
    // The window may have gone with its page already.
    void m_S_DestroyWnd() override { delete m_pWnd.data(); }

private:
    Log& m_rLog;
    // A copy of the index, because the destructor writes it at a time when the camera object is
    // itself being torn down.
    int32_t m_nCamera;
    // Becomes null when the page deletes the window first. The delete in m_S_DestroyWnd is then a
    // delete of null, which does nothing, instead of a second delete.
    QPointer<QWidget> m_pWnd;
};

class EditorPages : public CCamObjPages {
public:
    // Registration is global, so the object must be in place before a camera asks for its editor.
    // The destructor registers null, so that no later test reaches a dead object.
    explicit EditorPages(Log& log) : m_rLog(log) { s_S_Register(this); }
    ~EditorPages() override { s_S_Register(nullptr); }
    void m_S_RunParameterSheet(CCamObj_Base*) override {}
    // Reads the index at the moment the editor is made, so a camera must have been given its index
    // before its motion window is shown.
    std::unique_ptr<CCamMotionEditor> m_F_p_CreateMotionEditor(CCamObj_Base* camera) override {
        return std::make_unique<EditorDouble>(m_rLog, camera->m_F_n_GetCamIndex());
    }

private:
    Log& m_rLog;
};

class SystemSettingSheet : public ::testing::Test {
protected:
    // Sixteen cameras is the default; a test that needs another number loads it again before it
    // builds its sheet.
    void SetUp() override { setMaxCam("16"); }
    // An empty value leaves the MaxCam attribute out altogether, which is a different case from
    // "0". A failed load ends only this helper, not the test that called it.
    void setMaxCam(const std::string& value) {
        ASSERT_TRUE(nvr.m_F_p_GetSysInfoXml()->m_F_b_LoadXML(
            value.empty() ? "<root><Local Model=\"KX\"/></root>" : "<root><Local MaxCam=\"" + value + "\"/></root>"));
    }

    CWndNvrEmbedded nvr{nullptr, nullptr};
    Log log;
};

TEST_F(SystemSettingSheet, OpensOnTheCameraTabWithEnglishTextsWhenNoLanguageIsLoaded) {
    // Neither the caption nor the 5 shows in the result: the title comes from the sheet's texts,
    // and the first tab is the current one.
    CDlgSetupPageSystemSetting sheet(&nvr, QStringLiteral("caption"), 5);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("System Setting"));
    EXPECT_EQ(sheet.tabControl()->currentIndex(), 0);
    EXPECT_EQ(tabLabels(sheet), kEnglishTabs);
    // OK and Cancel only: no Apply, no Help (the pages' own buttons aside).
    auto buttons = sheet.findChildren<QPushButton*>();
    // The search goes through the whole widget tree, so buttons inside the tab control are dropped
    // before counting.
    buttons.removeIf([&sheet](const QPushButton* b) { return sheet.tabControl()->isAncestorOf(b); });
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(sheet.findChild<QPushButton*>("1")->text(), QStringLiteral("OK"));
    EXPECT_EQ(sheet.findChild<QPushButton*>("2")->text(), QStringLiteral("Cancel"));
    // The pages in tab order, each by its class name; only the shown one has started.
    const char* names[8] = {"Camera", "Schedule", "Network", "System", "User", "Motion", "AddrBook", "Nofity"};
    for (int i = 0; i < 8; ++i) {
        auto* page = sheet.page(i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName().toStdString(), std::string("CDlgSetupPageSystemSetting_") + names[i]);
        // Being started follows being shown: after show() this holds for index 0 alone.
        EXPECT_EQ(page->isInitialised(), i == 0) << i;
        if (i != 0) {
            EXPECT_TRUE(page->findChildren<QWidget*>().isEmpty()) << "built only when first shown: " << i;
        }
    }
    // The index and the named member must lead to the same object, checked at both ends of the tab
    // order.
    EXPECT_EQ(static_cast<void*>(sheet.page(0)), static_cast<void*>(sheet.m_pPageCamera));
    EXPECT_EQ(static_cast<void*>(sheet.page(7)), static_cast<void*>(sheet.m_pPageNofity));
    // Another tab starts up when it is first shown.
    sheet.tabControl()->setCurrentIndex(3);
    EXPECT_TRUE(sheet.page(3)->isInitialised());
}

TEST_F(SystemSettingSheet, TextsComeFromTheRecorderPagesLanguageFile) {
    // The language is loaded before the sheet is built, and the caption passed in must again give
    // way to the loaded title.
    nvr.m_F_b_InitLanguageXml(sourceDir() + "/devices/setup/language/lang_ENVR_cht.xml");
    CDlgSetupPageSystemSetting sheet(&nvr, QStringLiteral("caption"), 0);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), QString::fromUtf8("系統設定"));
    EXPECT_EQ(sheet.okButton()->text(), QString::fromUtf8("確定"));
    EXPECT_EQ(sheet.cancelButton()->text(), QString::fromUtf8("取消"));
    // value() returns an empty string for an index out of range, so a missing tab fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(tabLabels(sheet).value(5), QString::fromUtf8("移動偵測"));

    // The English file gives exactly the built-in defaults.
    CWndNvrEmbedded english(nullptr, nullptr);
    english.m_F_b_InitLanguageXml(sourceDir() + "/devices/setup/language/lang_ENVR_eng.xml");
    // A second recorder with bare system information, so nothing loaded from the Chinese file can
    // show in the English sheet.
    ASSERT_TRUE(english.m_F_p_GetSysInfoXml()->m_F_b_LoadXML("<root/>"));
    CDlgSetupPageSystemSetting englishSheet(&english, QString(), 0);
    englishSheet.show();
    EXPECT_EQ(englishSheet.windowTitle(), QStringLiteral("System Setting"));
    EXPECT_EQ(tabLabels(englishSheet), kEnglishTabs);
}

TEST_F(SystemSettingSheet, LanguageFilesHoldTheSameKeysEachWithAText) {
    // Uses EXPECT inside, because ASSERT needs a function that returns void and this one returns
    // the keys.
    auto keys = [](const std::string& file) {
        CXmlObj doc;
        EXPECT_TRUE(doc.m_F_b_LoadXMLFile(sourceDir() + "/devices/setup/language/" + file)) << file;
        std::vector<std::string> out;
        doc.m_F_n_GetChildKey("/root", out);
        // With a start position of 0, rfind matches only at the first character, so names that
        // begin with '#' are dropped and a '#' further on does not count.
        out.erase(std::remove_if(out.begin(), out.end(), [](const std::string& k) { return k.rfind('#', 0) == 0; }),
                  out.end());
        // The default is the empty string, so a key without the attribute fails just like one with
        // an empty text.
        for (const std::string& k : out)
            EXPECT_FALSE(doc.m_F_s_GetValue("/root/" + k, "str", "").empty()) << file << " " << k;
        return out;
    };
    const auto english = keys("lang_ENVR_eng.xml");
    const auto chinese = keys("lang_ENVR_cht.xml");
    // A lower bound, so that two files yielding no keys cannot pass by agreeing with each other.
    EXPECT_GE(english.size(), 18u);
    for (const std::string& k : chinese)
        EXPECT_NE(std::find(english.begin(), english.end(), k), english.end()) << k;
}

struct SlotCase {
    const char* maxCam;
    size_t slotCount;
};

class CameraSlots : public SystemSettingSheet, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(CameraSlots, OneSlotPerCameraOfTheRecorderWithinSixtyFour) {
    setMaxCam(GetParam().maxCam);
    CDlgSetupPageSystemSetting sheet(&nvr, QString(), 0);
    // Must stop the test on a mismatch, because the index checks below rely on this size.
    ASSERT_EQ(sheet.m_arrCamObj.size(), GetParam().slotCount);
    for (CCamObj_Base* slot : sheet.m_arrCamObj)
        EXPECT_EQ(slot, nullptr);
    // Slots are reached only within the array.
    EXPECT_EQ(sheet.m_F_pp_CamSlot(-1), nullptr);
    // The count itself is the first index past the end: with 16 slots, 16 gives null and 15 gives
    // the address of the last slot.
    EXPECT_EQ(sheet.m_F_pp_CamSlot(int32_t(GetParam().slotCount)), nullptr);
    // With no slots there is no last element, and calling back() on an empty array is undefined.
    if (GetParam().slotCount > 0) {
        EXPECT_EQ(sheet.m_F_pp_CamSlot(int32_t(GetParam().slotCount) - 1), &sheet.m_arrCamObj.back());
    }
}

// Values beyond 64 are cut to 64, while a missing, negative or non-numeric value gives no slots at
// all.
INSTANTIATE_TEST_SUITE_P(MaxCam, CameraSlots,
                         ::testing::Values(SlotCase{"16", 16}, SlotCase{"", 0}, SlotCase{"0", 0}, SlotCase{"64", 64},
                                           SlotCase{"65", 64}, SlotCase{"100000", 64}, SlotCase{"-3", 0},
                                           SlotCase{"x", 0}));

// The call is a plain function pointer, so the lambdas in the table can convert to it only while
// they capture nothing.
struct CameraOpCase {
    const char* name;
    void (*call)(CDlgSetupPageSystemSetting&);
    Log expected;
};

class CameraOperations : public SystemSettingSheet, public ::testing::WithParamInterface<CameraOpCase> {};

TEST_P(CameraOperations, CallTheSchedulePageFirstThenRefreshTheMotionPage) {
    CDlgSetupPageSystemSetting sheet(&nvr, QString(), 0, LoggingMaker(log));
    // The sheet is still alive when the log is compared, so the pages' "~" entries are not part of
    // the expected lists.
    GetParam().call(sheet);
    EXPECT_EQ(log, GetParam().expected);
}

// The refreshed number is not always the one passed in. A kept update of 3 refreshes 4 but a
// replaced one refreshes 3, a copy refreshes its target, and switching 1 and 5 refreshes 6. The
// last lambda supplies the test names, which must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraOperations,
    ::testing::Values(
        CameraOpCase{"Add", [](CDlgSetupPageSystemSetting& s) { s.m_S_AddCamera(2); },
                     {"schedule add 2", "motion refresh 2"}},
        CameraOpCase{"RemoveOne", [](CDlgSetupPageSystemSetting& s) { s.m_S_RemoveCamera(1, 4); },
                     {"schedule remove 1 4", "motion refresh 1"}},
        CameraOpCase{"RemoveAll", [](CDlgSetupPageSystemSetting& s) { s.m_S_RemoveCamera(-1, 8); },
                     {"schedule remove -1 8", "motion refresh -1"}},
        CameraOpCase{"UpdateKept", [](CDlgSetupPageSystemSetting& s) { s.m_S_UpdateCamera(3, true); },
                     {"schedule update 3", "motion refresh 4"}},
        CameraOpCase{"UpdateReplaced", [](CDlgSetupPageSystemSetting& s) { s.m_S_UpdateCamera(3, false); },
                     {"schedule update 3", "motion refresh 3"}},
        CameraOpCase{"Copy", [](CDlgSetupPageSystemSetting& s) { s.m_S_CopyCamera(0, 5); },
                     {"schedule copy 0 5", "motion refresh 5"}},
        CameraOpCase{"Switch", [](CDlgSetupPageSystemSetting& s) { s.m_S_SwitchCamera(1, 5); },
                     {"schedule switch 1 5", "motion refresh 6"}}),
    [](const ::testing::TestParamInfo<CameraOpCase>& info) { return std::string(info.param.name); });

TEST_F(SystemSettingSheet, DestroysThePagesInOrderThenTheCameraObjectsInSlotOrder) {
    // Declared outside the block, so the factory stays registered for as long as the sheet and its
    // cameras live.
    EditorPages pages(log);
    {
        CDlgSetupPageSystemSetting sheet(&nvr, QString(), 0, LoggingMaker(log));
        sheet.show();
        // Cameras in slots 4, 0 and 9 (made in that order), the others empty; the editors'
        // windows are on the Motion page, which goes before the camera objects do.
        for (int32_t slot : {4, 0, 9}) {
            CCamObj_Base* cam = CCamObj_Base::s_F_p_CreateCamObject(slot == 9 ? 4 : 0, &nvr);
            ASSERT_NE(cam, nullptr);
            // Must come before the motion window is shown, since the editor takes its number from
            // the camera when it is made.
            cam->m_S_SetCamIndex(slot);
            *sheet.m_F_pp_CamSlot(slot) = cam;
            cam->m_S_ShowMotionWnd(sheet.page(5));
        }
    }
    // Read after the block, when the sheet is gone. The editors end as 0, 4, 9 although they were
    // made as 4, 0, 9, so the slot decides and not the time of creation.
    EXPECT_EQ(log, (Log{"~Camera", "~Schedule", "~Network", "~System", "~User", "~Motion", "~AddrBook", "~Nofity",
                        "~editor 0", "~editor 4", "~editor 9"}));
}

} // namespace
} // namespace dud::test
