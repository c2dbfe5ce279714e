/*
 * Checks the System page of the "System Setting" sheet: how it fills its controls from the loaded
 * documents, which controls its options switch on and off, and what sheet->accept() writes back to
 * SystemXML. The page reads the documents when open() starts it, so a test that needs other values
 * sets them before that call. Further fixtures cover the KIRV test, which talks to a second fake
 * host, and the date and time dialog, which posts its own document to the recorder. Expected boxes
 * are queued in the answerer before the click that raises them, since such a click returns only
 * when they are answered.
 */
#include "SetupPageFixture.h"

#include <platform/SettingsStore.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

namespace dud::test {
namespace {

constexpr int kSystemTab = 3;
constexpr char kDateTime[] = "/root/system/DateTime";
const QString kWarningText = QStringLiteral(
    "Modify System Time Will Re-Start Record Service, Please Click \"Yes\" To Coutinue Or \"No\" To Cancel.");

class SystemPage : public SetupPageTest {
protected:
    // Clicks the dialog's button once the answerer's step has returned, so that the modal boxes
    // the click brings up are answered by the next steps.
    static void clickLater(QWidget* dialog, const char* name) {
        // An ASSERT here ends only this helper: the click is then not queued, and the test itself
        // goes on and reports the missing button by name.
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        // The button is also the context of the queued call, so the click is dropped if the button
        // is destroyed before the event loop reaches it.
        QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
    }
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
    QStringList items(QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
};

// The expected values are those of the setup fixtures loaded in SetUp(). The later tests build on
// them, for instance on zone 36 and on the switch interval of 15500.
TEST_F(SystemPage, OpensFilledWithItsListsAndRules) {
    open(kSystemTab);
    EXPECT_EQ(child<QLineEdit>("Model")->text(), "KX-16");
    EXPECT_EQ(child<QLineEdit>("Version")->text(), "3.2.1");
    EXPECT_EQ(child<QLineEdit>("DeviceTitle")->text(), "Lobby NVR");
    EXPECT_FALSE(enabled("CurrentDate"));
    EXPECT_FALSE(enabled("CurrentTime"));
    EXPECT_EQ(child<QDateEdit>("CurrentDate")->date(), QDate::currentDate());
    EXPECT_TRUE(child<QRadioButton>("NTP")->isChecked());
    EXPECT_EQ(child<QLineEdit>("NTPServer")->text(), "pool.ntp.org");

    auto* interval = child<QComboBox>("NTPSyncInterval");
    // The item data counts from 0 while the text counts from 1: data 0 is "1 Hour" and data 23 is
    // "24 Hour". The "12 Hour" shown here is therefore a stored 11, which the test of the written
    // order expects back.
    ASSERT_EQ(interval->count(), 24);
    EXPECT_EQ(interval->itemText(0), "1 Hour");
    EXPECT_EQ(interval->itemData(23).toInt(), 23);
    EXPECT_EQ(interval->currentText(), "12 Hour");
    auto* zone = child<QComboBox>("TimeZone");
    ASSERT_EQ(zone->count(), 49);
    EXPECT_EQ(zone->itemText(0), "GMT-14"); // zone order, not text order
    EXPECT_EQ(zone->currentData().toInt(), 36);

    EXPECT_TRUE(child<QRadioButton>("DaylightEnable")->isChecked());
    EXPECT_EQ(child<QDateEdit>("DaylightStartDate")->date(), QDate(2024, 3, 10));
    EXPECT_EQ(child<QTimeEdit>("DaylightStartTime")->time(), QTime(2, 0, 0));
    EXPECT_EQ(child<QDateEdit>("DaylightEndDate")->date(), QDate(2024, 11, 3));
    EXPECT_EQ(child<QTimeEdit>("DaylightEndTime")->time(), QTime(3, 0, 0));
    EXPECT_EQ(child<QTimeEdit>("DaylightOffset")->time().toString("HH:mm"), "01:00");

    EXPECT_TRUE(child<QCheckBox>("AutoFullScreen")->isChecked());
    auto* language = child<QComboBox>("Language");
    EXPECT_EQ(items(language), (QStringList{"ENGLISH", "TCHINESE", "JAPANESE"}));
    EXPECT_EQ(language->currentIndex(), 1);
    auto* autoSwitch = child<QComboBox>("AutoSwitch");
    EXPECT_EQ(items(autoSwitch), (QStringList{"5", "10", "15", "20", "30", "60"}));
    // The list holds seconds and the document milliseconds. 15500 is taken as 15 whole seconds,
    // which the list has, so the remaining half second does not prevent a match.
    EXPECT_EQ(autoSwitch->currentText(), "15"); // 15500 ms
    EXPECT_TRUE(child<QCheckBox>("KIRVEnable")->isChecked());
    EXPECT_EQ(child<QLineEdit>("KIRV")->text(), "NVR-0042");
    EXPECT_FALSE(child<QCheckBox>("AutoLoginEnable")->isChecked());
    EXPECT_EQ(child<QLineEdit>("AutoLoginUser")->text(), "guard");
    EXPECT_EQ(child<QLineEdit>("AutoLoginPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(items(child<QComboBox>("SystemLog")), (QStringList{"10", "20", "30", "60"}));
    EXPECT_EQ(child<QComboBox>("SystemLog")->currentText(), "20");
    EXPECT_EQ(child<QComboBox>("EventLog")->currentText(), "60");
    EXPECT_EQ(items(child<QComboBox>("BitrateLog")), (QStringList{"30", "60", "90", "180", "360"}));
    EXPECT_EQ(child<QComboBox>("BitrateLog")->currentText(), "180");

    // NTP: the setting button off, the NTP and daylight controls on; KIRV on; auto login off.
    EXPECT_FALSE(enabled("Setting"));
    // The controls that depend on an option are checked in both states across this test and the
    // next, because each option governs a different group of them.
    for (const char* on : {"NTPServer", "NTPTest", "NTPSyncInterval", "TimeZone", "DaylightDisable", "DaylightStartDate",
                           "DaylightOffset", "KIRV", "KIRVTest"})
        EXPECT_TRUE(enabled(on)) << on;
    EXPECT_FALSE(enabled("AutoLoginUser"));
    EXPECT_FALSE(enabled("AutoLoginPassword"));
}

TEST_F(SystemPage, ManualTurnsTheNtpAndDaylightControlsOffButTheyAreStillWritten) {
    open(kSystemTab);
    click(child<QRadioButton>("Manual"));
    EXPECT_TRUE(enabled("Setting"));
    for (const char* off : {"NTPServer", "NTPTest", "NTPSyncInterval", "TimeZone", "DaylightDisable", "DaylightEnable",
                            "DaylightStartDate", "DaylightStartTime", "DaylightEndDate", "DaylightEndTime",
                            "DaylightOffset"})
        EXPECT_FALSE(enabled(off)) << off;
    // Back on NTP with daylight saving disabled, the two rules show separately: the time zone
    // follows NTP alone, while the daylight times need both NTP and the daylight option.
    click(child<QRadioButton>("NTP"));
    click(child<QRadioButton>("DaylightDisable"));
    EXPECT_TRUE(enabled("TimeZone"));
    EXPECT_FALSE(enabled("DaylightEndTime"));
    click(child<QRadioButton>("Manual"));
    click(child<QCheckBox>("AutoLoginEnable"));
    EXPECT_TRUE(enabled("AutoLoginPassword"));
    click(child<QCheckBox>("KIRVEnable"));
    EXPECT_FALSE(enabled("KIRVTest"));
    // Changed while the combo is disabled. The new value must still reach the document, so writing
    // may not skip controls that are switched off.
    child<QComboBox>("TimeZone")->setCurrentIndex(2);
    sheet->accept();
    // The default of -9 is a value none of these settings takes, so a missing attribute cannot
    // pass for a written 0. Manual is stored as 0 and NTP as 1.
    EXPECT_EQ(systemXml().m_F_n_GetValueInt(kDateTime, "Adjust", -9), 0);
    EXPECT_EQ(systemXml().m_F_n_GetValueInt(kDateTime, "NTPTimeZone", -9), 2);
    EXPECT_EQ(systemXml().m_F_n_GetValueInt(kDateTime, "isDaylight", -9), 0);
    EXPECT_EQ(systemXml().m_F_n_GetValueInt("/root/system/AutoLogin", "isAutologin", -9), 1);
    EXPECT_EQ(systemXml().m_F_n_GetValueInt("/root/system/network/KIRV", "Enable", -9), 0);
}

TEST_F(SystemPage, ApplyWritesEveryValueInOrder) {
    open(kSystemTab);
    // Emptied after the page was filled, so whatever appears in it later was written by the page
    // from its controls. Creating the elements and attributes anew also makes their order that of
    // the writing.
    ASSERT_TRUE(systemXml().m_F_b_LoadXML("<root><system/></root>"));
    child<QLineEdit>("DeviceTitle")->setText("Gate & Yard");
    // The 30th is the fifth Sunday of March 2025, after the 2nd, 9th, 16th and 23rd, which gives
    // the "3.5" expected below. The untouched end date, 3 November 2024, is the first Sunday of
    // its month and gives "11.1".
    child<QDateEdit>("DaylightStartDate")->setDate(QDate(2025, 3, 30)); // a Sunday in week 5
    child<QTimeEdit>("DaylightStartTime")->setTime(QTime(1, 0, 0));
    child<QTimeEdit>("DaylightOffset")->setTime(QTime(0, 30));
    child<QComboBox>("Language")->setCurrentIndex(2);
    // Index 5 is the entry "60", written as 60000 because the document holds milliseconds.
    child<QComboBox>("AutoSwitch")->setCurrentIndex(5);
    sheet->accept();
    const std::string xml = systemXml().m_F_s_GetXML();
    // The values in the order they must appear in the text of the document. The ampersand typed
    // into the title is expected in its escaped form, and "<KIRV" anchors the plain Enable
    // attribute to the right element.
    const std::vector<std::string> order = {
        "DeviceTitle=\"Gate &amp; Yard\"", "Adjust=\"1\"", "NTPServer=\"pool.ntp.org\"", "NTPSyncInterval=\"11\"",
        "NTPTimeZone=\"36\"", "isDaylight=\"1\"", "DaylightStart=\"3.5.-1/01:00(2025-03-30 01:00:00)\"",
        "DaylightStop=\"11.1.-1/03:00(2024-11-03 03:00:00)\"", "DaylightOffset=\"00:30\"", "isAutoFullScreen=\"1\"",
        "Language=\"lang_japanese.xml\"", "AutoSwitchInterval=\"60000\"", "<KIRV", "Enable=\"1\"", "isAutologin=\"0\"",
        "UserName=\"guard\"", "Password=\"night\"", "SystemLogRecycleDay=\"20\"", "EventLogRecycleDay=\"60\"",
        "BitrateLogRecycleDay=\"180\""};
    // DeviceTitle and Language share the system element, so each is looked for from the start.
    EXPECT_NE(xml.find(order[0]), std::string::npos) << xml;
    EXPECT_NE(xml.find("Language=\"lang_japanese.xml\""), std::string::npos) << xml;
    size_t at = xml.find("<DateTime");
    ASSERT_NE(at, std::string::npos) << xml;
    // Each search begins where the previous match ended, so a value written too early is not found
    // and fails the test. Entry 0, the title, was looked for above because it stands before the
    // DateTime element.
    for (size_t i = 1; i < order.size(); ++i) {
        // rfind with position 0 tests for a prefix, so this skips the Language entry, which
        // belongs to the system element and comes before the starting point.
        if (order[i].rfind("Language", 0) == 0)
            continue;
        const size_t found = xml.find(order[i], at);
        ASSERT_NE(found, std::string::npos) << order[i] << " in " << xml;
        at = found + order[i].size();
    }
}

// One list of the page: the value stored before it opens, the text the combo must then show, and
// the value found after an unchanged accept.
struct ListCase {
    const char* name;
    const char* element;
    const char* attr;
    int32_t stored;
    const char* combo;
    const char* shown; // "" for no selection
    int32_t written;
};

class SystemLists : public SystemPage, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SystemLists, SelectByItemDataAndWriteBackWhatWasReadWithoutASelection) {
    const ListCase& c = GetParam();
    // Must come before open(), because the page chooses its selection when it is started.
    systemXml().m_F_b_SetValue(c.element, c.attr, c.stored);
    open(kSystemTab);
    EXPECT_EQ(child<QComboBox>(c.combo)->currentText(), QString::fromLatin1(c.shown));
    sheet->accept();
    EXPECT_EQ(systemXml().m_F_n_GetValueInt(c.element, c.attr, -9), c.written);
}

// Two ways of meeting an unknown value. The interval and zone lists show no selection and keep the
// number, as with 24 and 77. The switch and log lists stay on their first entry, which is then
// written: 12000 is 12 seconds, not in the list, so "5" is shown and 5000 stored, and a log value
// of 45 becomes 10.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemLists,
    ::testing::Values(ListCase{"IntervalZero", kDateTime, "NTPSyncInterval", 0, "NTPSyncInterval", "1 Hour", 0},
                      ListCase{"Interval23", kDateTime, "NTPSyncInterval", 23, "NTPSyncInterval", "24 Hour", 23},
                      ListCase{"Interval24", kDateTime, "NTPSyncInterval", 24, "NTPSyncInterval", "", 24},
                      ListCase{"ZoneUnknown", kDateTime, "NTPTimeZone", 77, "TimeZone", "", 77},
                      ListCase{"Switch12000", "/root/system/QuadType", "AutoSwitchInterval", 12000, "AutoSwitch", "5",
                               5000},
                      ListCase{"Switch60000", "/root/system/QuadType", "AutoSwitchInterval", 60000, "AutoSwitch", "60",
                               60000},
                      ListCase{"LogUnknownKeepsPreselection", "/root/system/log", "EventLogRecycleDay", 45, "EventLog",
                               "10", 10},
                      ListCase{"Bitrate360", "/root/system/log", "BitrateLogRecycleDay", 360, "BitrateLog", "360", 360}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// The languages the recorder lists, the one stored in SystemXML, and what the page must offer,
// select and write back.
struct LanguageCase {
    const char* name;
    const char* languages; // the Language element's attributes
    const char* stored;
    QStringList entries;
    // Index into the entries, or -1 when the stored language matches none of them; the stored name
    // is then expected back unchanged.
    int selected;
    const char* written;
};

class SystemLanguages : public SystemPage, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(SystemLanguages, EntriesFromTheFileNamesAndTheLaterMatchWins) {
    const LanguageCase& c = GetParam();
    // Replaces the whole systeminfo document with one that has the Language element alone, before
    // the page reads it.
    ASSERT_TRUE(systemInfo().m_F_b_LoadXML(std::string("<root><Local><Language ") + c.languages + "/></Local></root>"));
    systemXml().m_F_b_SetValue("/root/system", "Language", c.stored);
    open(kSystemTab);
    auto* language = child<QComboBox>("Language");
    EXPECT_EQ(items(language), c.entries);
    EXPECT_EQ(language->currentIndex(), c.selected);
    sheet->accept();
    EXPECT_EQ(systemXml().m_F_s_GetValue("/root/system", "Language", ""), c.written);
}

// An entry is the part of the file name after the first underscore, up to the next underscore or
// dot, in capitals: lang_deutsch_v2.xml gives DEUTSCH. The selection looks for that name inside
// the stored file name, so "chinese" is found in lang_tchinese.xml as well as "tchinese", and the
// later entry wins. In the case with gaps, the nameless Lang000 and the absent Lang002 give no
// entry, which puts FRENCH at index 1.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemLanguages,
    ::testing::Values(
        LanguageCase{"None", "LangNum=\"0\" Lang000=\"lang_english.xml\"", "lang_english.xml", {}, -1,
                     "lang_english.xml"},
        LanguageCase{"LaterMatchWins", "LangNum=\"2\" Lang000=\"lang_chinese.xml\" Lang001=\"lang_tchinese.xml\"",
                     "lang_tchinese.xml", {"CHINESE", "TCHINESE"}, 1, "lang_tchinese.xml"},
        LanguageCase{"NameBetweenUnderscoresBeforeTheDot",
                     "LangNum=\"2\" Lang000=\"lang_deutsch_v2.xml\" Lang001=\"x_french.v1.xml\"", "lang_french.xml",
                     {"DEUTSCH", "FRENCH"}, 1, "lang_french.xml"},
        LanguageCase{"CaseSensitiveSearch", "LangNum=\"1\" Lang000=\"lang_english.xml\"", "lang_ENGLISH.xml",
                     {"ENGLISH"}, -1, "lang_ENGLISH.xml"},
        // A count beyond the files listed offers no empty entry, and the stored language stays.
        LanguageCase{"CountBeyondTheFiles", "LangNum=\"4\" Lang000=\"lang_english.xml\" Lang001=\"lang_french.xml\"",
                     "lang_french.xml", {"ENGLISH", "FRENCH"}, 1, "lang_french.xml"},
        LanguageCase{"CountBeyondTheFilesStoredNotListed", "LangNum=\"3\" Lang000=\"lang_english.xml\"",
                     "lang_japanese.xml", {"ENGLISH"}, -1, "lang_japanese.xml"},
        LanguageCase{"GapsAndNamelessFiles",
                     "LangNum=\"4\" Lang000=\"lang_.xml\" Lang001=\"lang_english.xml\" Lang003=\"lang_french.xml\"",
                     "lang_french.xml", {"ENGLISH", "FRENCH"}, 1, "lang_french.xml"},
        LanguageCase{"NoFileListed", "LangNum=\"2\"", "lang_english.xml", {}, -1, "lang_english.xml"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

// The recorder's language count is outside data: the page offers the languages the bound allows
// and says so.
TEST_F(SystemPage, ALanguageCountBeyondTheBoundReadsTheFirstAndSaysSo) {
    // Numbering starts at Lang000, so Lang999 is the thousandth and last language read, and
    // Lang1000 is the first beyond the bound. German must therefore be missing from the list,
    // while French shows that the numbers between may be empty.
    ASSERT_TRUE(systemInfo().m_F_b_LoadXML("<root><Local><Language LangNum=\"2147483647\" Lang000=\"lang_english.xml\" "
                                           "Lang999=\"lang_french.xml\" Lang1000=\"lang_german.xml\"/></Local></root>"));
    // The capture has to surround open(), since the message is written while the page fills its
    // lists.
    testing::internal::CaptureStderr();
    open(kSystemTab);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(items(child<QComboBox>("Language")), (QStringList {"ENGLISH", "FRENCH"}));
    EXPECT_NE(diagnostics.find("the recorder counts 2147483647 languages; the first 1000 are read"), std::string::npos)
        << diagnostics;
    sheet->accept();
}

// With neither option checked, no rule switches anything off, so both the manual button and the
// NTP and daylight controls stay usable. On accept the stored 2 is kept rather than forced to 0 or
// 1.
TEST_F(SystemPage, AnAdjustOtherThanZeroOrOneChecksNeitherAndIsKept) {
    systemXml().m_F_b_SetValue(kDateTime, "Adjust", 2);
    open(kSystemTab);
    EXPECT_FALSE(child<QRadioButton>("Manual")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("NTP")->isChecked());
    for (const char* on : {"Setting", "NTPServer", "TimeZone", "DaylightStartDate", "DaylightOffset"})
        EXPECT_TRUE(enabled(on)) << on;
    sheet->accept();
    EXPECT_EQ(systemXml().m_F_n_GetValueInt(kDateTime, "Adjust", -9), 2);
}

TEST_F(SystemPage, WithoutTheDocumentsTheListsStayEmptyAndWriteNothing) {
    // Closes systeminfo only. SystemXML stays loaded, so the checks below can show that its values
    // survive an accept with empty lists.
    systemInfo().m_F_b_Close();
    open(kSystemTab);
    EXPECT_EQ(child<QComboBox>("TimeZone")->count(), 0);
    EXPECT_EQ(child<QComboBox>("Language")->count(), 0);
    sheet->accept();
    EXPECT_EQ(systemXml().m_F_n_GetValueInt(kDateTime, "NTPTimeZone", -9), 36);
    // The odd 15500 is the useful value here: a selection would have been written as whole
    // seconds, so finding it unchanged shows that nothing was written.
    EXPECT_EQ(systemXml().m_F_n_GetValueInt("/root/system/QuadType", "AutoSwitchInterval", -9), 15500);
    EXPECT_EQ(systemXml().m_F_s_GetValue("/root/system", "Language", ""), "lang_tchinese.xml");
}

TEST_F(SystemPage, NtpTestAnswersNoCgi) {
    open(kSystemTab);
    answerer.expectBox(QStringLiteral("Error"), QStringLiteral("No CGI"));
    click(child<QPushButton>("NTPTest"));
    // The box is answered while the click is still running, so nothing may be left pending once it
    // returns.
    EXPECT_EQ(answerer.pending(), 0u);
}

// The KIRV host is a second fake; the KIRV service port setting points at it.
class KirvTest : public SystemPage {
protected:
    void SetUp() override {
        // The base comes first because it loads the documents and binds the recorder object. The
        // port is stored before any page opens, and it is known only once the second fake has
        // started.
        SystemPage::SetUp();
        ASSERT_TRUE(kirv.start());
        ASSERT_TRUE(settings.setValue("KIRV", "Port", int(kirv.port())));
    }
    void TearDown() override {
        // The settings store outlives the test object, so a port left in it would send later tests
        // to a host that is gone.
        settings.remove("KIRV", "Port");
        SystemPage::TearDown();
    }
    // Clicks the test and answers its box; the one request the KIRV host received.
    DecodedRequest runTest(const QString& shown) {
        // Opens the page itself, so a test must prepare the host's reply and any changed document
        // values before calling it.
        open(kSystemTab);
        answerer.expectBox(QStringLiteral("KIRV Test"), shown);
        // Counted after the page is open, so that only requests caused by the click could change
        // the number.
        const size_t recorderRequests = fake.requests().size();
        click(child<QPushButton>("KIRVTest"));
        EXPECT_EQ(answerer.pending(), 0u);
        EXPECT_EQ(fake.requests().size(), recorderRequests); // not through the recorder
        const auto raw = kirv.requests();
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. The return
        // below therefore has to handle an empty list itself.
        EXPECT_EQ(raw.size(), 1u);
        return raw.empty() ? DecodedRequest{} : decodeRequest(raw.back());
    }

    // Started anew for each test, unlike the recorder's fake, so its log holds the one request of
    // the click and nothing from earlier cases.
    FakeNvr kirv;
    platform::SettingsStore settings{QStringLiteral("Vessamon")};
};

TEST_F(KirvTest, ShowsTheHostsReplyUpperCasedWithTheRecordersHttpPort) {
    // The star stands for the query, whose values are checked separately below. The angle brackets
    // in the reply must reach the box as plain characters, only changed to capitals.
    kirv.putFile("kirv/check.php*", "registered <ok>");
    const DecodedRequest sent = runTest(QStringLiteral("REGISTERED <OK>"));
    EXPECT_EQ(sent.path, "/kirv/check.php");
    EXPECT_EQ(sent.query.at("id"), "NVR-0042");
    EXPECT_EQ(sent.query.at("ip"), "203.0.113.7");
    EXPECT_EQ(sent.query.at("port"), "80");
}

TEST_F(KirvTest, ExternalPortWhenTheRecorderHasAnExternalAddressAndValuesEncoded) {
    kirv.putFile("kirv/check.php*", "ok");
    // An external address on the recorder switches the port sent from 80, as in the test above, to
    // 8080.
    systemInfo().m_F_b_SetValue("/root/Local", "ExternalIP", "198.51.100.4");
    systemInfo().m_F_b_SetValue("/root/Local", "KIRV", "id&x=1 2");
    const DecodedRequest sent = runTest(QStringLiteral("OK"));
    EXPECT_EQ(sent.query.at("port"), "8080");
    EXPECT_EQ(sent.query.at("id"), "id&x=1 2");
    // Sent without encoding, the id would break at its ampersand and add a parameter x. Exactly
    // three parameters, id, ip and port, show that it travelled as one value.
    EXPECT_EQ(sent.query.size(), 3u);
}

TEST_F(KirvTest, ALongReplyIsCut) {
    // 1500 characters are sent and the box must show the first 1000, which keeps a long reply from
    // filling the screen.
    kirv.putFile("kirv/check.php*", std::string(1500, 'a'));
    runTest(QString(1000, QLatin1Char('A')));
}

TEST_F(KirvTest, AHostWithoutAnAnswerShowsFailed) {
    // Nothing was put on the second fake, so it has no such file to serve. The request still has
    // to arrive there once, which runTest() checks; only the text shown differs.
    runTest(QStringLiteral("FAILED"));
}

// Setting opens the date and time dialog over the sheet; the System page is shown with Manual.
class DateDialog : public SystemPage {
protected:
    void SetUp() override {
        SystemPage::SetUp();
        // Set after the base has loaded the documents, which would otherwise overwrite it, and
        // before the page opens. The fixture has NTP chosen, which keeps the Setting button
        // disabled; 0 selects Manual and enables it.
        systemXml().m_F_b_SetValue(kDateTime, "Adjust", 0);
    }
    size_t dateRequests() const {
        size_t n = 0;
        for (const std::string& raw : fake.requests())
            n += decodeRequest(raw).path == "/cgi-bin/DateTimeSetting.cgi";
        return n;
    }
};

TEST_F(DateDialog, OpensWithTodayTheSortedZonesAndTheStoredRule) {
    open(kSystemTab);
    bool seen = false;
    answerer.expectDialog(QStringLiteral("Set Date Time"), [&](QDialog* d) {
        seen = true;
        EXPECT_EQ(d->findChild<QCalendarWidget*>("CurrentDate")->selectedDate(), QDate::currentDate());
        EXPECT_EQ(d->findChild<QTimeEdit*>("CurrentTime")->displayFormat(), "HH:mm:ss");
        auto* zone = d->findChild<QComboBox*>("TimeZone");
        EXPECT_TRUE(zone->isEditable());
        ASSERT_EQ(zone->count(), 49);
        // Compares each entry with its neighbour, ignoring case. Here the zones are sorted by
        // text, unlike on the page, so a row number says nothing about the zone and the item data
        // has to be used.
        for (int i = 1; i < zone->count(); ++i)
            EXPECT_LE(zone->itemText(i - 1).compare(zone->itemText(i), Qt::CaseInsensitive), 0) << i;
        EXPECT_EQ(zone->currentData().toInt(), 36);
        EXPECT_EQ(zone->currentText(), "GMT+08 (Beijing, Hong Kong, Shanghai, Singapore, Taipei)");
        EXPECT_TRUE(d->findChild<QRadioButton*>("DaylightEnable")->isChecked());
        EXPECT_EQ(d->findChild<QDateEdit*>("DaylightEndDate")->date(), QDate(2024, 11, 3));
        EXPECT_EQ(d->findChild<QTimeEdit*>("DaylightOffset")->time().toString("HH:mm"), "01:00");
        d->findChild<QRadioButton*>("DaylightDisable")->click();
        EXPECT_FALSE(d->findChild<QDateEdit*>("DaylightEndDate")->isEnabled());
        // Leaves the dialog without sending, which the request count below confirms. A direct
        // click is enough because no further box follows it.
        d->findChild<QPushButton*>("2")->click();
    });
    // Returns only after the dialog has closed, so the checks that follow see the final state.
    click(child<QPushButton>("Setting"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(dateRequests(), 0u);
}

TEST_F(DateDialog, NoSendsNothingAndKeepsTheDialogOpen) {
    open(kSystemTab);
    // The steps follow what the user meets: the dialog, the warning answered with No, then the
    // same dialog again. The click on "1" is queued so that this step ends before the warning
    // comes up.
    answerer.expectDialog(QStringLiteral("Set Date Time"), [](QDialog* d) { clickLater(d, "1"); })
        .expectBox(QStringLiteral("Warning"), kWarningText, QMessageBox::No)
        .expectDialog(
            QStringLiteral("Set Date Time"),
            [](QDialog* d) {
                // Shows that No leads back to the dialog that was already open, with its settings
                // still there to be sent or dropped.
                EXPECT_TRUE(d->isVisible());
                d->findChild<QPushButton*>("2")->click();
            },
            true);
    click(child<QPushButton>("Setting"));
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(dateRequests(), 0u);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(DateDialog, ATypedZoneThatMatchesNoneIsRefused) {
    open(kSystemTab);
    answerer
        .expectDialog(QStringLiteral("Set Date Time"),
                      [](QDialog* d) {
                          // Begins like a real entry but equals none, so a partial match must not
                          // be accepted. No warning is queued, which means the zone has to be
                          // refused before the question about the record service is asked.
                          d->findChild<QComboBox*>("TimeZone")->setEditText("GMT+08 (Atlantis)");
                          clickLater(d, "1");
                      })
        .expectBox(QStringLiteral("Error"), QStringLiteral("Please Select A Time Zone From The List."))
        .expectDialog(QStringLiteral("Set Date Time"), [](QDialog* d) { d->findChild<QPushButton*>("2")->click(); },
                      true);
    click(child<QPushButton>("Setting"));
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(dateRequests(), 0u);
}

TEST_F(DateDialog, AFailedPostIsToldAndBothStayOpen) {
    // No answer for the command: the recorder replies 404.
    open(kSystemTab);
    // Yes lets the post go out, and its failure is reported over the dialog, which then comes back
    // and has to be closed by the last step.
    answerer.expectDialog(QStringLiteral("Set Date Time"), [](QDialog* d) { clickLater(d, "1"); })
        .expectBox(QStringLiteral("Warning"), kWarningText, QMessageBox::Yes)
        .expectBox(QStringLiteral("Error"), QStringLiteral("The Recorder Did Not Take The New Date And Time."))
        .expectDialog(QStringLiteral("Set Date Time"), [](QDialog* d) { d->findChild<QPushButton*>("2")->click(); },
                      true);
    click(child<QPushButton>("Setting"));
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(dateRequests(), 1u);
    // Lets the event loop run for a moment, so a closing of the sheet that was only queued would
    // have happened before the next check.
    QTest::qWait(50);
    EXPECT_TRUE(sheet->isVisible());
}

// Yes posts the DateTime document and the sheet ends as cancelled: no upload follows.
TEST_F(DateDialog, YesPostsTheClockThenClosesTheSheetWithoutUploads) {
    // The reply is put under the full query, so only a post with this action gets an answer.
    fake.putFile("cgi-bin/DateTimeSetting.cgi?action=updatetime", "OK");
    expectSheetOnTab(kSystemTab,
                     [](CDlgSetupPageSystemSetting*, QWidget* page) {
                         // The menu entry downloads the documents itself, so Manual is chosen by a
                         // click here instead of relying on the value stored in SetUp(). Without
                         // it the Setting button would stay disabled.
                         page->findChild<QRadioButton*>("Manual")->click();
                         clickLater(page, "Setting");
                     })
        .expectDialog(QStringLiteral("Set Date Time"),
                      [&](QDialog* d) {
                          auto* calendar = d->findChild<QCalendarWidget*>("CurrentDate");
                          calendar->setSelectedDate(QDate(2026, 2, 14));
                          d->findChild<QTimeEdit*>("CurrentTime")->setTime(QTime(7, 8, 9));
                          auto* zone = d->findChild<QComboBox*>("TimeZone");
                          // Looks the row up by its item data, because the list is sorted by text
                          // and row 19 would be another zone.
                          zone->setCurrentIndex(zone->findData(19));
                          // The fifth Sunday of March 2026, which the posted rule must express as
                          // "3.5". The end date is left alone and must be posted as it was stored.
                          d->findChild<QDateEdit*>("DaylightStartDate")->setDate(QDate(2026, 3, 29));
                          d->findChild<QTimeEdit*>("DaylightStartTime")->setTime(QTime(2, 0, 0));
                          clickLater(d, "1");
                      })
        .expectBox(QStringLiteral("Warning"), kWarningText, QMessageBox::Yes);
    // Runs the download, the sheet, the dialog and the post, and returns when the sheet has ended.
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(answerer.pending(), 0u);

    std::vector<std::string> summary;
    for (const std::string& raw : fake.requests()) {
        const DecodedRequest r = decodeRequest(raw);
        const auto action = r.query.find("action");
        // A request without an action is listed with an empty one, so it would still show up in
        // the comparison instead of being passed over.
        summary.push_back(r.method + " " + r.path + " " + (action == r.query.end() ? "" : action->second));
    }
    // The complete list must match, so an upload of any document after the post would make it
    // longer and fail. This has to be an ASSERT because the code below takes the last request to
    // be the post.
    ASSERT_EQ(summary, (std::vector<std::string>{
                           "GET /cgi-bin/param.cgi systeminfo", "GET /cgi-bin/SyncSetting.cgi SystemXML",
                           "GET /cgi-bin/SyncSetting.cgi ScheduleXML", "GET /cgi-bin/SyncSetting.cgi CameraXML",
                           "GET /cgi-bin/SyncSetting.cgi EMailXML", "POST /cgi-bin/DateTimeSetting.cgi updatetime"}));
    const std::string body = decodeRequest(fake.requests().back()).body;
    // Parsed for the values, while the raw body is kept for the order of the attributes, which the
    // lookups by name would not show.
    const CXmlObj posted = postedDocument(fake.requests().back());
    EXPECT_EQ(posted.m_F_s_GetValue("/root/DateTime", "ManuDateTime", ""), "2026-02-14 07:08:09");
    EXPECT_EQ(posted.m_F_s_GetValue("/root/DateTime", "NTPTimeZone", ""), "19");
    EXPECT_EQ(posted.m_F_s_GetValue("/root/DateTime", "isDaylight", ""), "1");
    EXPECT_EQ(posted.m_F_s_GetValue("/root/DateTime", "DaylightStart", ""), "3.5.-1/02:00(2026-03-29 02:00:00)");
    EXPECT_EQ(posted.m_F_s_GetValue("/root/DateTime", "DaylightStop", ""), "11.1.-1/03:00(2024-11-03 03:00:00)");
    EXPECT_EQ(posted.m_F_s_GetValue("/root/DateTime", "DaylightOffset", ""), "01:00");
    // The six attributes in their order, on the one element below the root.
    size_t at = body.find("<DateTime");
    ASSERT_NE(at, std::string::npos) << body;
    for (const char* attr : {"ManuDateTime=", "NTPTimeZone=", "isDaylight=", "DaylightStart=", "DaylightStop=",
                             "DaylightOffset="}) {
        // Each search starts at the previous match, so an attribute standing earlier than its
        // predecessor is not found and is reported together with the body.
        const size_t found = body.find(attr, at);
        ASSERT_NE(found, std::string::npos) << attr << " in " << body;
        at = found;
    }
    // SystemXML itself was not written by the dialog.
    EXPECT_EQ(embedded()->m_F_p_GetSystemXml()->m_F_n_GetValueInt(kDateTime, "NTPTimeZone", -9), 36);
}

} // namespace
} // namespace dud::test
