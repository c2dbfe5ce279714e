/*
 * Connects the setup sheets to the rest of the program: one static object, registered at startup
 * or whenever registerSetupPages() is called, builds a sheet on the stack and blocks in exec()
 * until the user closes it.
 */
#include <devices/RegisterSetupPages.h>

#include "camerapages/CameraPages.h"

#include <devices/CDlgSetupPageSystemManagement.h>
#include <devices/CDlgSetupPageSystemSetting.h>
#include <devices/CNvrSetupSheets.h>
#include <devices/CWndNvrEmbedded.h>

namespace dud::devices {

namespace {

class SetupSheets final : public CNvrSetupSheets {
public:
    int32_t m_F_n_RunSystemSetting(CWndNvrEmbedded* nvr, const std::string& title, int32_t firstPage) override {
        // A negative page number becomes 0 here, because the cast to uint32_t would otherwise turn
        // it into a huge one.
        CDlgSetupPageSystemSetting sheet(nvr, QString::fromStdString(title), uint32_t(std::max(firstPage, 0)));
        return sheet.exec() == QDialog::Accepted ? 1 : 2;
    }
    void m_S_RunSystemManagement(CWndNvrEmbedded* nvr, const std::string& title, int32_t firstPage) override {
        CDlgSetupPageSystemManagement sheet(nvr, QString::fromStdString(title), uint32_t(std::max(firstPage, 0)));
        sheet.exec();
    }
};

} // namespace

void registerSetupPages() {
    // Lives for the process, like the registration.
    static SetupSheets sheets;
    CNvrSetupSheets::s_S_Register(&sheets);
    registerCameraPages();
}

} // namespace dud::devices
