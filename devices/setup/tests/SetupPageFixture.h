#pragma once
// The fixtures of the setup tests. SetupRecorderTest: a recorder object bound to a fake recorder
// of the case's own that serves the setup fixtures, started by the test (with the fake's failure
// switches). SetupPageTest: started before each test on the fake the suite's cases share, with the
// five setting documents loaded as the download leaves them, and the real "System Setting" sheet
// opened over them, shown (not modal) on one tab.

#include "tests/NvrTestSupport.h"
#include "tests/SetupTestSupport.h"

#include <devices/CDlgSetupPageSystemSetting.h>
#include <devices/CNvrSetupSheets.h>
#include <devices/CWndNvrEmbedded.h>
#include <devices/RegisterSetupPages.h>

#include <fakenvr/FakeNvr.h>
#include <testsupport/ModalAnswerer.h>

#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dud::test {

// The caption of the pages' error boxes.
inline const QString kError = QStringLiteral("Error");

class SetupRecorderTest : public ::testing::Test {
protected:
    SetupRecorderTest() : own_(std::make_unique<FakeNvr>()), fake(*own_) {}
    // On `shared`, a fake the suite's cases share (SuiteFakeNvr), already started.
    explicit SetupRecorderTest(FakeNvr& shared) : fake(shared) {}

    void TearDown() override { CNvrSetupSheets::s_S_Register(nullptr); }

    // Starts the fake recorder with `fakeArgs` (a shared one: forgets what the case before did),
    // serving the setup fixtures, and binds a recorder object to it.
    void start(const std::vector<std::string>& fakeArgs = {}) {
        if (own_) {
            ASSERT_TRUE(fake.start(fakeArgs));
        } else {
            ASSERT_TRUE(fakeArgs.empty()) << "a shared fake was started alike for every case";
            ASSERT_TRUE(SuiteFakeNvr::forCase());
        }
        serveSetupFixtures(fake);
        nvr = makeNvr(1, &parent);
        ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port())), 1);
    }
    // The product's sheets for the recorder object's own exchange, without the wait for the
    // recorder's restart.
    void registerSheets() {
        devices::registerSetupPages();
        embedded()->m_S_SetRestartWaitMs(0);
        answerer.tolerate(QStringLiteral("NvrWait"));
    }

    CWndNvrEmbedded* embedded() { return static_cast<CWndNvrEmbedded*>(nvr.get()); }
    CXmlObj& systemXml() { return *embedded()->m_F_p_GetSystemXml(); }
    CXmlObj& systemInfo() { return *embedded()->m_F_p_GetSysInfoXml(); }
    CXmlObj& emailXml() { return *embedded()->m_F_p_GetEMailXml(); }

    // Requests the fake received since `from`, taken apart.
    std::vector<DecodedRequest> requestsFrom(size_t from) const {
        std::vector<DecodedRequest> out;
        const auto raw = fake.requests();
        for (size_t i = from; i < raw.size(); ++i)
            out.push_back(decodeRequest(raw[i]));
        return out;
    }

private:
    std::unique_ptr<FakeNvr> own_; // outlives the recorder object

protected:
    FakeNvr& fake;
    QWidget parent;
    NvrPtr nvr;
    ModalAnswerer answerer;
};

class SetupPageTest : public SetupRecorderTest {
protected:
    SetupPageTest() : SetupRecorderTest(SuiteFakeNvr::fake()) {}
    static void SetUpTestSuite() { ASSERT_TRUE(SuiteFakeNvr::start()); }
    static void TearDownTestSuite() { SuiteFakeNvr::stop(); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start());
        // The documents as the download leaves them; the fake's log starts empty.
        CXmlObj* targets[5] = {embedded()->m_F_p_GetSysInfoXml(), embedded()->m_F_p_GetSystemXml(),
                               embedded()->m_F_p_GetScheduleXml(), embedded()->m_F_p_GetCameraXml(),
                               embedded()->m_F_p_GetEMailXml()};
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(targets[i]->m_F_b_LoadXML(setupFixture(kSetupDocuments[i][1]))) << kSetupDocuments[i][1];
    }

    // Builds and shows the sheet, then makes `tab` current (which starts its page).
    void open(int tab) {
        sheet = std::make_unique<CDlgSetupPageSystemSetting>(embedded(), QString(), 0);
        answerer.tolerate(sheet->objectName());
        sheet->show();
        sheet->setActivePage(tab);
        // The page was built after the sheet took its size.
        sheet->adjustSize();
        m_nTab = tab;
    }
    // For the recorder object's own exchange (OnMenuSystemSetting): the sheet it opens is shown
    // on tab `index` and handed to `act` with that tab's page. Further steps chain on the result.
    ModalAnswerer& expectSheetOnTab(int index, std::function<void(CDlgSetupPageSystemSetting*, QWidget*)> act) {
        registerSheets();
        return answerer.expectDialog(QStringLiteral("System Setting"), [index, act](QDialog* dialog) {
            auto* s = dynamic_cast<CDlgSetupPageSystemSetting*>(dialog);
            ASSERT_NE(s, nullptr);
            s->tabControl()->setCurrentIndex(index);
            act(s, s->tabControl()->currentWidget());
        });
    }

    // A control of the opened page by its object name; fails the test when there is none.
    template <class W>
    W* child(const QString& name) {
        W* w = sheet->page(m_nTab)->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    template <class W>
    W* child(const char* name) {
        return child<W>(QString::fromLatin1(name));
    }
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
    }
    // A mouse click on the row of a report list.
    static void clickRow(QTableWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    }
    static int selectedRow(const QTableWidget* list) {
        const auto rows = list->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    // The attribute names of an element, in document order.
    std::vector<std::string> attributeOrder(CXmlObj& doc, const char* xpath) {
        std::vector<std::string> out;
        for (pugi::xml_attribute a : doc.m_F_p_GetDOC()->select_node(xpath).node().attributes())
            out.push_back(a.name());
        return out;
    }

    std::unique_ptr<CDlgSetupPageSystemSetting> sheet;

private:
    int m_nTab = 0;
};

} // namespace dud::test
