#pragma once
// A player with the fixture's system.xml, a recording engine and its main frame, and the step
// that fills the selection dialog.

#include "FakeEngine.h"
#include "PlayerFixture.h"

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CSimpleSearchDlg.h>
#include <common/CSFunc.h>
#include <consoleshared/CShareMemSystem.h>
#include <platform/SettingsStore.h>
#include <testsupport/TestEnvironment.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace dud::test {

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        installPlayerSystemXml();
        auto owned = std::make_unique<FakeEngine>();
        engine = owned.get();
        app.m_S_SetEngine(std::move(owned));
        // Every test starts with the style a first start has, whatever an earlier test stored.
        dud::platform::SettingsStore(app.m_sTitle).remove(QString(), QStringLiteral("ApplicationLook"));
        frame = std::make_unique<CMainFrame>();
        frame->resize(900, 600);
    }
    void TearDown() override { frame.reset(); }

    // Names the target and reads its path and name.
    void target(const char* command) {
        CMainFrame::m_S_ParseCmdLine(app, command);
        CMainFrame::m_S_sTitleOf(app);
    }

    // Fills the selection dialog: an hour from 2026/03/02 10:00, "Round the Clock", the first
    // `ticks` cameras, `folder` (modes 1 and 2), then OK.
    static std::function<void(QDialog*)> choose(int ticks, QString folder = {}) {
        return [ticks, folder](QDialog* d) {
            auto* dlg = static_cast<CSimpleSearchDlg*>(d);
            dlg->m_F_p_Start()->setDateTime(QDateTime::fromString("2026/03/02 10:00", "yyyy/MM/dd HH:mm"));
            dlg->m_F_p_End()->setDateTime(QDateTime::fromString("2026/03/02 11:00", "yyyy/MM/dd HH:mm"));
            dlg->m_F_p_RecordType(0)->setChecked(true);
            for (int i = 0; i < ticks; ++i)
                dlg->m_F_p_List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
            dlg->m_F_p_Folder()->setText(folder);
            dlg->m_F_p_OK()->click();
        };
    }

    // A program folder holding the German and English files of the console, the language `named`
    // in system.xml; the frame reads it when it builds its menus.
    void useFolderWithLanguages(const std::string& named) {
        const std::string folder = tempDir() + "/prog/";
        std::filesystem::create_directories(folder + "Language");
        for (const char* file : {"lang_de.xml", "lang_eng.xml"})
            std::filesystem::copy_file(sourceDir() + "/console/language/" + file, folder + "Language/" + file,
                                       std::filesystem::copy_options::overwrite_existing);
        app.m_F_p_Sys()->szProgramFolder.set(CSFunc::s_F_s_Utf8ToUnicode(folder));
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_SetValue("/root/System", "Language", named);
    }

    CQuilletApp app;
    FakeEngine* engine = nullptr;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace dud::test
