/*
 * Drives the notification tab of the system settings sheet through its widgets and checks what
 * ends up in the system document in memory. A test opens the sheet on a tab, finds widgets by
 * object name, edits them, and finishes with a click on OK or a direct onApply(). The results are
 * then read back as attributes below /root/system/Notification. A change to the document that the
 * page is meant to show has to be made before open().
 */
#include "SetupPageFixture.h"

#include "setup/CDlgSetupPageSystemSetting_Nofity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace dud::test {
namespace {

// Zero-based, and the same index that activeIndex() reports in the last test.
constexpr int kNotificationTab = 7;
constexpr char kNotification[] = "/root/system/Notification";

// Every stored value of the page, in the order it writes them.
const std::vector<std::pair<std::string, std::vector<std::string>>> kOrder = {
    {"SMTP", {"IP", "Port", "UID", "PWD", "Sender", "Title", "Body", "Retry", "Interval", "Attach", "Auth", "SSL"}},
    {"HTTP", {"IP", "Port", "UID", "PWD", "CGI"}},
    {"FTP", {"IP", "Port", "UID", "PWD", "Path", "Retry", "RecycleDays"}},
    {"TCP", {"IP", "Port"}},
};

class NotifyPage : public SetupPageTest {
protected:
    // The default "<missing>" keeps an absent attribute apart from one stored as an empty string;
    // the defaults test relies on that when it expects "".
    std::string value(const char* element, const char* attr) {
        return systemXml().m_F_s_GetValue(std::string(kNotification) + "/" + element, attr, "<missing>");
    }
    QString text(const char* name) { return child<QLineEdit>(name)->text(); }
    bool checked(const char* name) { return child<QCheckBox>(name)->isChecked(); }
    QString list(const char* name) { return child<QComboBox>(name)->currentText(); }
    // Works on the live document, so it has to run before open(); a page already started would
    // have read the old values.
    void removeNotification() {
        pugi::xml_node system = systemXml().m_F_p_GetDOC()->select_node("/root/system").node();
        system.remove_child("Notification");
    }
};

TEST_F(NotifyPage, ShowsTheStoredValues) {
    open(kNotificationTab);
    EXPECT_EQ(text("SmtpServer"), QStringLiteral("smtp.example.com"));
    EXPECT_EQ(text("SmtpPassword"), QStringLiteral("s3cret"));
    EXPECT_EQ(text("Subject"), QStringLiteral("Alarm"));
    EXPECT_EQ(text("CGI"), QStringLiteral("cgi-bin/alarm.cgi"));
    EXPECT_EQ(text("RecycleDays"), QStringLiteral("14"));
    EXPECT_EQ(text("TcpPort"), QStringLiteral("9000"));
    EXPECT_EQ(list("SmtpRetry"), QStringLiteral("3"));
    EXPECT_EQ(list("SendInterval"), QStringLiteral("30"));
    // A stored 7 is none of the entries.
    EXPECT_EQ(child<QComboBox>("FtpRetry")->currentIndex(), -1);
    // Index 5 is the last of the six entries, and both its text and its item data must say 60. The
    // OK test picks the same index and expects 60 in the document.
    auto* interval = child<QComboBox>("SendInterval");
    ASSERT_EQ(interval->count(), 6);
    EXPECT_EQ(interval->itemText(5), QStringLiteral("60"));
    EXPECT_EQ(interval->itemData(5).toInt(), 60);
    // The box is the inverse of the attribute: a stored 1 leaves it unchecked, a stored 0 checks
    // it.
    EXPECT_FALSE(checked("SendMailWithoutPicture")); // Attach 1
    EXPECT_TRUE(checked("ServerRequireAuthentication"));
    EXPECT_FALSE(checked("ServerRequireSecureConnection"));
    for (const char* name : {"SmtpPassword", "HttpPassword", "FtpPassword"})
        EXPECT_EQ(child<QLineEdit>(name)->echoMode(), QLineEdit::Password) << name;
    EXPECT_EQ(child<QLabel>("LabelSendInterval")->text(), QStringLiteral("Send Interval : "));
    EXPECT_EQ(child<QCheckBox>("ServerRequireSecureConnection")->text(),
              QStringLiteral("Server Require Secure Connection(SSL)"));
}

TEST_F(NotifyPage, ShowPasswordChangesOnlyHowTheTextIsDrawn) {
    open(kNotificationTab);
    for (const auto& [boxName, editName] : std::vector<std::pair<const char*, const char*>>{
             {"ShowSmtpPassword", "SmtpPassword"}, {"ShowHttpPassword", "HttpPassword"}, {"ShowFtpPassword", "FtpPassword"}}) {
        auto* edit = child<QLineEdit>(editName);
        // The typed text differs from the stored password, so a toggle that reloaded the field
        // from the document would fail the text checks below.
        edit->setText(QStringLiteral("typed pw"));
        child<QCheckBox>(boxName)->click();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal) << boxName;
        EXPECT_EQ(edit->text(), QStringLiteral("typed pw"));
        child<QCheckBox>(boxName)->click();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << boxName;
        EXPECT_EQ(edit->text(), QStringLiteral("typed pw"));
    }
}

TEST_F(NotifyPage, SendTestSaysNoCgiAndChangesNothing) {
    open(kNotificationTab);
    // The serialized document is kept whole, so a change to any element would show, not just one
    // below Notification.
    const std::string before = systemXml().m_F_s_GetXML();
    // The box is announced before the click that raises it. A pending count of 0 afterwards shows
    // that it really came up.
    answerer.expectBox(QStringLiteral("Error"), QStringLiteral("No CGI"));
    QTest::mouseClick(child<QPushButton>("SendTest"), Qt::LeftButton);
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(systemXml().m_F_s_GetXML(), before);
}

// Changes some values and leaves others alone, so the checks cover both what OK writes anew and
// what it must carry over unchanged.
TEST_F(NotifyPage, OKWritesEveryValueWithAttachInvertedAndAnUnlistedRetryKept) {
    open(kNotificationTab);
    // The ampersand and the angle brackets are markup characters in XML; they must read back as
    // typed.
    child<QLineEdit>("Body")->setText(QStringLiteral("Line & <tag>"));
    child<QComboBox>("SendInterval")->setCurrentIndex(5);
    // Attach is stored as 1, so the box starts unchecked. This click checks it, and OK then writes
    // the inverse, 0.
    child<QCheckBox>("SendMailWithoutPicture")->click();
    // Auth is not inverted: the box starts checked, the click clears it, and 0 is written.
    child<QCheckBox>("ServerRequireAuthentication")->click();
    child<QLineEdit>("HttpPort")->setText(QStringLiteral("8080"));
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(value("SMTP", "Body"), "Line & <tag>");
    EXPECT_EQ(value("SMTP", "Interval"), "60");
    EXPECT_EQ(value("SMTP", "Retry"), "3");
    EXPECT_EQ(value("SMTP", "Attach"), "0");
    EXPECT_EQ(value("SMTP", "Auth"), "0");
    EXPECT_EQ(value("HTTP", "Port"), "8080");
    // FtpRetry stands at index -1 because 7 is not in its list. OK must leave the stored 7 and not
    // replace it with an empty text or some listed entry.
    EXPECT_EQ(value("FTP", "Retry"), "7");
    EXPECT_EQ(value("FTP", "RecycleDays"), "14");
}

TEST_F(NotifyPage, ADocumentWithoutNotificationGetsTheDefaultsInOrder) {
    removeNotification();
    open(kNotificationTab);
    EXPECT_EQ(list("SmtpRetry"), QStringLiteral("1"));
    EXPECT_EQ(list("SendInterval"), QStringLiteral("10"));
    EXPECT_EQ(list("FtpRetry"), QStringLiteral("1"));
    // An absent Attach counts as 0, which the inverted box shows as checked. Applying the
    // untouched page therefore writes Attach 0 below.
    EXPECT_TRUE(checked("SendMailWithoutPicture"));
    EXPECT_FALSE(checked("ServerRequireAuthentication"));
    EXPECT_TRUE(text("SmtpServer").isEmpty());
    // Applies this page directly, without the sheet's OK, so what the loop below finds was written
    // by this page alone.
    ASSERT_TRUE(sheet->m_pPageNofity->onApply());
    // Compares names and sequence together: a missing, additional or misplaced attribute fails for
    // its element.
    for (const auto& [element, attrs] : kOrder)
        EXPECT_EQ(attributeOrder(systemXml(), ("/root/system/Notification/" + element).c_str()), attrs) << element;
    EXPECT_EQ(value("SMTP", "Retry"), "1");
    EXPECT_EQ(value("SMTP", "Interval"), "10");
    EXPECT_EQ(value("SMTP", "Attach"), "0");
    EXPECT_EQ(value("SMTP", "Auth"), "0");
    EXPECT_EQ(value("SMTP", "SSL"), "0");
    EXPECT_EQ(value("FTP", "Retry"), "1");
    // Blank fields are still written, as empty attributes; a skipped one would read back as
    // "<missing>".
    EXPECT_EQ(value("SMTP", "IP"), "");
    EXPECT_EQ(value("TCP", "Port"), "");
}

// The sheet opens on tab 0 and the notification tab is never shown, so its page is not started and
// OK must pass it by.
TEST_F(NotifyPage, APageNeverShownWritesNothing) {
    open(0);
    const std::string before = systemXml().m_F_s_GetXML();
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(sheet->m_pPageNofity->isInitialised());
    EXPECT_EQ(systemXml().m_F_s_GetXML(), before);
}

TEST_F(NotifyPage, WithoutTheDocumentOKStaysOnThePage) {
    open(kNotificationTab);
    // Leaves the notification page started but no longer in front. The final check then proves
    // that the sheet came back to it by itself after the page refused to apply.
    sheet->setActivePage(0);
    // Closed only after the page has started, so the failure is met while applying and not while
    // loading.
    systemXml().m_F_b_Close();
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->activeIndex(), kNotificationTab);
}

} // namespace
} // namespace dud::test
