// Each camera family's parameter sheet as its camera object opens it: the registered camera pages
// run the family's own sheet modally, its page filled from the support reply; and each sheet
// without a usable support reply.
#include "CameraPageTestSupport.h"

#include <devices/CCamObjPages.h>
#include <devices/CCamObj_DYNACOLOR.h>
#include <devices/CCamObj_FITI.h>
#include <devices/CCamObj_ONVIF.h>
#include <devices/CCamObj_PIXORD.h>
#include <devices/CCamObj_SMAX.h>
#include <devices/CCamObj_ZAVIO.h>
#include <devices/CCamObj_ZolvV5.h>
#include <devices/CCamObj_ZolvV6.h>
#include <devices/CNvrSetupSheets.h>
#include <devices/PropertySheet.h>
#include <devices/RegisterSetupPages.h>

#include <QPushButton>
#include <QTest>

#include <tuple>

namespace dud::test {
namespace {

// Makes a camera of the given family on entry 0, whatever vendor that entry names, so one camera
// document serves all families. The checks are EXPECT, since ASSERT cannot be used in a function
// that returns a value; callers therefore test the result for null themselves.
CamPtr cameraOf(CWndNvrEmbedded* nvr, int32_t vendorId) {
    CamPtr cam(CCamObj_Base::s_F_p_CreateCamObject(vendorId, nvr));
    EXPECT_TRUE(cam);
    if (!cam)
        return cam;
    cam->m_S_SetCamIndex(0);
    stDef_CamConnectInfo info;
    info.m_nVendorID = vendorId;
    info.m_sIP = "127.0.0.31";
    EXPECT_TRUE(cam->m_F_b_SetConnectInfo(info));
    return cam;
}

// A vendor number and the object name of the sheet that its camera object has to open.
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
    // The registrations are static and outlive the test, so both are taken back here; otherwise
    // later tests in the same program would run with the pages still registered.
    void TearDown() override {
        CNvrSetupSheets::s_S_Register(nullptr);
        CCamObjPages::s_S_Register(nullptr);
    }
};

TEST_P(FamilySheets, TheCameraObjectRunsItsFamilysSheet) {
    // Every family gets the same reply. It lists five profiles, which is why the count checked
    // below does not depend on the vendor.
    serveSupport(pageFixture("support_pixord.xml"));
    CamPtr cam = cameraOf(embedded(), GetParam().vendorId);
    ASSERT_TRUE(cam);
    QString shown;
    // Stays -1 if the sheet has no "Profile" list, which keeps that apart from a list that is
    // there but empty.
    int profiles = -1;
    // Set up before the sheet opens, because the sheet runs modally: the call that shows it
    // returns only after this function has clicked Cancel. The values are copied out here and
    // compared afterwards, when the dialog is gone.
    answerer.expectDialog(QStringLiteral("Parameter"), [&](QDialog* dialog) {
        shown = dialog->objectName();
        if (auto* profile = dialog->findChild<QComboBox*>(QStringLiteral("Profile")))
            profiles = profile->count();
        auto* sheet = dynamic_cast<devices::PropertySheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    });
    cam->m_S_ShowParameterDlg();
    // Nothing pending means that a dialog with this caption really came up and was answered.
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(shown, QString::fromLatin1(GetParam().sheet));
    EXPECT_EQ(profiles, 5);
    // Each family asks with its own vendor number, even though the answer is the same for all.
    EXPECT_EQ(supportRequests().back().query.at("vendorid"), std::to_string(GetParam().vendorId));
}

// The 23 characters cut off are "CDlgSetupPageParameter_", so the tests are named after the rest,
// such as "ZolvV5".
INSTANTIATE_TEST_SUITE_P(Families, FamilySheets,
                         ::testing::Values(FamilyCase{0, "CDlgSetupPageParameter_ZolvV5"},
                                           FamilyCase{2, "CDlgSetupPageParameter_ZolvV6"},
                                           FamilyCase{4, "CDlgSetupPageParameter_ONVIF"},
                                           FamilyCase{6, "CDlgSetupPageParameter_ZAVIO"},
                                           FamilyCase{7, "CDlgSetupPageParameter_SMAX"},
                                           FamilyCase{8, "CDlgSetupPageParameter_FITI"},
                                           FamilyCase{9, "CDlgSetupPageParameter_PIXORD"},
                                           FamilyCase{10, "CDlgSetupPageParameter_DYNACOLOR"}),
                         [](const auto& info) { return std::string(info.param.sheet).substr(23); });

// Gives all families one function signature, so that a plain function pointer in the case table
// can build any of the sheets. The camera has to be of the class Camera; for another class the
// cast yields null.
template <class Sheet, class Camera>
std::unique_ptr<devices::ParameterSheet> makeSheet(CCamObj_Base* cam) {
    return std::make_unique<Sheet>(dynamic_cast<Camera*>(cam));
}

// A family with the function that builds its sheet directly, without the registered pages that
// FamilySheets goes through.
struct NoSupportCase {
    const char* name;
    int32_t vendorId;
    std::unique_ptr<devices::ParameterSheet> (*make)(CCamObj_Base* cam);
};

// Replies that tell nothing about the camera: not a document, and documents without capabilities.
struct UselessReply {
    const char* name;
    const char* reply;
};

// Runs each of the eight families with each of the four replies, 32 tests in all.
class FamilyWithoutSupport : public ParameterPageTest,
                             public ::testing::WithParamInterface<std::tuple<NoSupportCase, UselessReply>> {};

TEST_P(FamilyWithoutSupport, ThePageStaysEmptyOKSaysWhyAndCancelCloses) {
    const NoSupportCase& family = std::get<0>(GetParam());
    const Attrs before = entry(0);
    // Served before show(), which fetches the reply.
    serveSupport(std::get<1>(GetParam()).reply);
    CamPtr cam = cameraOf(embedded(), family.vendorId);
    ASSERT_TRUE(cam);
    std::unique_ptr<devices::ParameterSheet> sheet = family.make(cam.get());
    // Shown without a modal loop, so the test goes on here and clicks the buttons itself.
    sheet->show();
    EXPECT_EQ(sheet->findChild<QComboBox*>(QStringLiteral("Profile"))->count(), 0);
    // The box is expected before the click, as it opens while OK is being handled.
    answerer.expectBox(QStringLiteral("Error"), QStringLiteral("Camera capability could not be read."));
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_TRUE(sheet->isVisible());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    // Neither the refused OK nor Cancel may leave a trace in the entry.
    EXPECT_EQ(entry(0), before);
}

// In the last reply the Count belongs to a neighbour of Support, so it must not pass for a
// capability of the camera.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyWithoutSupport,
    ::testing::Combine(
    ::testing::Values(NoSupportCase{"ZolvV5", 0, makeSheet<CDlgSetupPageParameter_ZolvV5, CCamObj_ZolvV5>},
                      NoSupportCase{"ZolvV6", 2, makeSheet<CDlgSetupPageParameter_ZolvV6, CCamObj_ZolvV6>},
                      NoSupportCase{"ONVIF", 4, makeSheet<CDlgSetupPageParameter_ONVIF, CCamObj_ONVIF>},
                      NoSupportCase{"ZAVIO", 6, makeSheet<CDlgSetupPageParameter_ZAVIO, CCamObj_ZAVIO>},
                      NoSupportCase{"SMAX", 7, makeSheet<CDlgSetupPageParameter_SMAX, CCamObj_SMAX>},
                      NoSupportCase{"FITI", 8, makeSheet<CDlgSetupPageParameter_FITI, CCamObj_FITI>},
                      NoSupportCase{"PIXORD", 9, makeSheet<CDlgSetupPageParameter_PIXORD, CCamObj_PIXORD>},
                      NoSupportCase{"DYNACOLOR", 10, makeSheet<CDlgSetupPageParameter_DYNACOLOR, CCamObj_DYNACOLOR>}),
    ::testing::Values(UselessReply{"NotXml", "camera busy <root"}, UselessReply{"EmptyRoot", "<root/>"},
                      UselessReply{"EmptySupport", "<root><Support/></root>"},
                      UselessReply{"SupportWithTextOnly", "<root><Support> </Support><Other Count=\"3\"/></root>"})),
    [](const auto& info) {
        // Yields names such as "FITI_EmptyRoot", which keeps every combination distinct.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
} // namespace dud::test
