// Each camera family's parameter sheet as its camera object opens it: the registered camera pages
// run the family's own sheet modally, its page filled from the support reply.
#include "CameraPageTestSupport.h"

#include <devices/CCamObjPages.h>
#include <devices/CNvrSetupSheets.h>
#include <devices/PropertySheet.h>
#include <devices/RegisterSetupPages.h>

#include <QPushButton>
#include <QTest>

namespace dud::test {
namespace {

struct FamilyCase {
    int32_t vendorId;
    const char* sheet;
};

class FamilySheets : public ParameterPageTest, public ::testing::WithParamInterface<FamilyCase> {
public:
    void SetUp() override {
        ParameterPageTest::SetUp();
        // As the console does at start: the camera pages come with the setup pages.
        devices::registerSetupPages();
    }
    void TearDown() override {
        CNvrSetupSheets::s_S_Register(nullptr);
        CCamObjPages::s_S_Register(nullptr);
    }
};

TEST_P(FamilySheets, TheCameraObjectRunsItsFamilysSheet) {
    serveSupport(pageFixture("support_pixord.xml"));
    CamPtr cam(CCamObj_Base::s_F_p_CreateCamObject(GetParam().vendorId, embedded()));
    ASSERT_TRUE(cam);
    cam->m_S_SetCamIndex(0);
    stDef_CamConnectInfo info;
    info.m_nVendorID = GetParam().vendorId;
    info.m_sIP = "127.0.0.31";
    ASSERT_TRUE(cam->m_F_b_SetConnectInfo(info));
    QString shown;
    int profiles = -1;
    answerer.expectDialog(QStringLiteral("Parameter"), [&](QDialog* dialog) {
        shown = dialog->objectName();
        if (auto* profile = dialog->findChild<QComboBox*>(QStringLiteral("Profile")))
            profiles = profile->count();
        auto* sheet = dynamic_cast<devices::PropertySheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    });
    cam->m_S_ShowParameterDlg();
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(shown, QString::fromLatin1(GetParam().sheet));
    EXPECT_EQ(profiles, 5);
    EXPECT_EQ(supportRequests().back().query.at("vendorid"), std::to_string(GetParam().vendorId));
}

INSTANTIATE_TEST_SUITE_P(Families, FamilySheets,
                         ::testing::Values(FamilyCase{0, "CDlgSetupPageParameter_ZolvV5"},
                                           FamilyCase{2, "CDlgSetupPageParameter_ZolvV6"},
                                           FamilyCase{6, "CDlgSetupPageParameter_ZAVIO"},
                                           FamilyCase{7, "CDlgSetupPageParameter_SMAX"},
                                           FamilyCase{9, "CDlgSetupPageParameter_PIXORD"},
                                           FamilyCase{10, "CDlgSetupPageParameter_DYNACOLOR"}),
                         [](const auto& info) { return std::string(info.param.sheet).substr(23); });

} // namespace
} // namespace dud::test
