#pragma once
// A recorder object bound to a fake recorder that serves the setup fixtures, with the systeminfo
// reply and SystemXML loaded as the download leaves them, and the real "System Setting" sheet
// opened over them on one tab.

#include "NvrTestSupport.h"
#include "SetupTestSupport.h"

#include <devices/CDlgSetupPageSystemSetting.h>
#include <devices/CNvrSetupSheets.h>
#include <devices/CWndNvrEmbedded.h>
#include <devices/RegisterSetupPages.h>

#include <fakenvr/FakeNvr.h>
#include <testsupport/ModalAnswerer.h>

#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dud::test {

class SettingPage : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { CNvrSetupSheets::s_S_Register(nullptr); }
    void start(const std::vector<std::string>& fakeArgs = {}) {
        ASSERT_TRUE(fake.start(fakeArgs));
        serveSetupFixtures(fake);
        nvr = makeNvr(1, &parent);
        ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port())), 1);
        ASSERT_TRUE(embedded()->m_F_p_GetSysInfoXml()->m_F_b_LoadXML(setupFixture("systeminfo.xml")));
        ASSERT_TRUE(embedded()->m_F_p_GetSystemXml()->m_F_b_LoadXML(setupFixture("SystemXML.xml")));
    }
    CWndNvrEmbedded* embedded() { return static_cast<CWndNvrEmbedded*>(nvr.get()); }
    CXmlObj& systemXml() { return *embedded()->m_F_p_GetSystemXml(); }
    CXmlObj& systemInfo() { return *embedded()->m_F_p_GetSysInfoXml(); }

    // Shows the sheet and the tab `index`, which starts its page.
    void openSheet(int index) {
        sheet = std::make_unique<CDlgSetupPageSystemSetting>(embedded(), QString(), 0);
        answerer.tolerate(sheet->objectName());
        sheet->show();
        sheet->tabControl()->setCurrentIndex(index);
    }
    // For the recorder object's own exchange (OnMenuSystemSetting): the sheet it opens is shown
    // on tab `index` and handed to `act` with that tab's page. Further steps chain on the result.
    ModalAnswerer& expectSheetOnTab(int index, std::function<void(CDlgSetupPageSystemSetting*, QWidget*)> act) {
        devices::registerSetupPages();
        embedded()->m_S_SetRestartWaitMs(0);
        answerer.tolerate(QStringLiteral("NvrWait"));
        return answerer.expectDialog(QStringLiteral("System Setting"), [index, act](QDialog* dialog) {
            auto* s = dynamic_cast<CDlgSetupPageSystemSetting*>(dialog);
            ASSERT_NE(s, nullptr);
            s->tabControl()->setCurrentIndex(index);
            act(s, s->tabControl()->currentWidget());
        });
    }
    template <class W>
    W* child(const char* name) {
        W* w = sheet->tabControl()->currentWidget()->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
    }
    // Requests the fake received since `from`, taken apart.
    std::vector<DecodedRequest> requestsFrom(size_t from) const {
        std::vector<DecodedRequest> out;
        const auto raw = fake.requests();
        for (size_t i = from; i < raw.size(); ++i)
            out.push_back(decodeRequest(raw[i]));
        return out;
    }

    FakeNvr fake;
    QWidget parent;
    NvrPtr nvr;
    ModalAnswerer answerer;
    std::unique_ptr<CDlgSetupPageSystemSetting> sheet;
};

} // namespace dud::test
