#pragma once
// The fixture of the page tests: a recorder object whose five setting documents came from the
// fake recorder serving the setup fixtures, and the real "System Setting" sheet on it, shown
// (not modal) on one tab.

#include "NvrTestSupport.h"
#include "RecorderRequest.h"
#include "SetupTestSupport.h"

#include <devices/CDlgSetupPageSystemSetting.h>
#include <devices/CWndNvrEmbedded.h>

#include <fakenvr/FakeNvr.h>
#include <testsupport/ModalAnswerer.h>

#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dud::test {

class SetupPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake.start());
        serveSetupFixtures(fake);
        nvr = makeNvr(1, &parent);
        ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port())), 1);
        const devices::RecorderRequest request(*embedded());
        CXmlObj* targets[5] = {embedded()->m_F_p_GetSysInfoXml(), embedded()->m_F_p_GetSystemXml(),
                               embedded()->m_F_p_GetScheduleXml(), embedded()->m_F_p_GetCameraXml(),
                               embedded()->m_F_p_GetEMailXml()};
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(request.getDocument(kSetupDocuments[i][0], targets[i], 5000)) << kSetupDocuments[i][0];
    }

    CWndNvrEmbedded* embedded() { return static_cast<CWndNvrEmbedded*>(nvr.get()); }
    CXmlObj& systemXml() { return *embedded()->m_F_p_GetSystemXml(); }
    CXmlObj& emailXml() { return *embedded()->m_F_p_GetEMailXml(); }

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

    // A control of the open page by its object name; fails the test when there is none.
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

    FakeNvr fake;
    QWidget parent;
    NvrPtr nvr;
    ModalAnswerer answerer;
    std::unique_ptr<CDlgSetupPageSystemSetting> sheet;

private:
    int m_nTab = 0;
};

} // namespace dud::test
