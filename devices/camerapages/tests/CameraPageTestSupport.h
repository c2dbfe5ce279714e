#pragma once
// Helpers of the camera parameter page tests: one fake recorder per test suite that answers every
// camerasupport request with the document a test puts there, a recorder object on it with the
// camera document of the fixtures, real camera objects, and the sheet opened as the operator sees
// it (shown, the page filled).

#include "tests/CamObjTestSupport.h"
#include "tests/NvrTestSupport.h"
#include "camerapages/ParameterControls.h"
#include "camerapages/ParameterSheets.h"

#include <devices/CCamObj_Base.h>
#include <devices/CWndNvrEmbedded.h>

#include <consoleshared/BusyState.h>
#include <fakenvr/FakeNvr.h>
#include <testsupport/ModalAnswerer.h>
#include <testsupport/TestEnvironment.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>

namespace dud::test {

inline std::string pageFixturePath(const std::string& name) {
    return sourceDir() + "/devices/camerapages/tests/fixtures/" + name;
}

// The fixture's bytes.
inline std::string pageFixture(const std::string& name) {
    std::ifstream in(pageFixturePath(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline CXmlObj loadPageFixture(const std::string& name) {
    CXmlObj doc;
    EXPECT_TRUE(doc.m_F_b_LoadXMLFile(pageFixturePath(name))) << name;
    return doc;
}

// The request every camerasupport query matches, whatever its values.
inline constexpr const char* kSupportRequest = "cgi-bin/param.cgi?action=camerasupport*";

// The texts of a list's entries.
inline QStringList itemsOf(const QComboBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// What the operator's choice of entry `index` does: selects it and tells the page.
inline void choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// The camera parameter sheets against one fake recorder shared by the suite.
class ParameterPageTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_fake = new FakeNvr;
        ASSERT_TRUE(s_fake->start());
    }
    static void TearDownTestSuite() {
        delete s_fake;
        s_fake = nullptr;
    }
    void SetUp() override {
        nvr = makeNvr(1, &parent);
        ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(s_fake->port())), 1);
        ASSERT_TRUE(cameras()->m_F_b_LoadXMLFile(pageFixturePath("CameraXML.xml")));
        answerer.holdWhile([] { return consoleshared::BusyState::active(); });
    }

    CWndNvrEmbedded* embedded() { return static_cast<CWndNvrEmbedded*>(nvr.get()); }
    CXmlObj* cameras() { return embedded()->m_F_p_GetCameraXml(); }
    static std::string entryPath(int32_t index) {
        char path[32];
        std::snprintf(path, sizeof path, "/root/Camera/Cam%03d", index);
        return path;
    }
    Attrs entry(int32_t index) { return attributesOf(*cameras(), entryPath(index)); }
    std::string stored(int32_t index, const char* key) {
        return cameras()->m_F_s_GetValue(entryPath(index), key, "<missing>");
    }

    // Every camerasupport request is answered with `xml` (which may be anything) from now on.
    static void serveSupport(const std::string& xml) { s_fake->putFile(kSupportRequest, xml); }
    static void serveSupport(CXmlObj& doc) { serveSupport(doc.m_F_s_GetXML()); }

    // A camera object of the entry `index`, connected as the entry says.
    CamPtr camera(int32_t index) {
        const std::string path = entryPath(index);
        CamPtr cam(CCamObj_Base::s_F_p_CreateCamObject(cameras()->m_F_n_GetValueInt(path, "VendorID", -1), embedded()));
        EXPECT_TRUE(cam);
        if (!cam)
            return cam;
        cam->m_S_SetCamIndex(index);
        stDef_CamConnectInfo info;
        info.m_nVendorID = cameras()->m_F_n_GetValueInt(path, "VendorID", -1);
        info.m_sIP = cameras()->m_F_s_GetValue(path, "IP", "");
        info.m_nHttpPort = cameras()->m_F_n_GetValueInt(path, "HttpPort", 80);
        info.m_sUserName = cameras()->m_F_s_GetValue(path, "UserName", "");
        info.m_sPassword = cameras()->m_F_s_GetValue(path, "Password", "");
        EXPECT_TRUE(cam->m_F_b_SetConnectInfo(info));
        return cam;
    }

    // The family's sheet for `cam`, shown: the page has fetched the support reply and filled.
    template <class Sheet, class Camera>
    std::unique_ptr<Sheet> open(CCamObj_Base* cam) {
        auto sheet = std::make_unique<Sheet>(dynamic_cast<Camera*>(cam));
        sheet->show();
        return sheet;
    }

    static std::vector<DecodedRequest> supportRequests() {
        std::vector<DecodedRequest> out;
        for (const std::string& raw : s_fake->requests()) {
            DecodedRequest r = decodeRequest(raw);
            const auto action = r.query.find("action");
            if (action != r.query.end() && action->second == "camerasupport")
                out.push_back(r);
        }
        return out;
    }

    static inline FakeNvr* s_fake = nullptr;
    QWidget parent;
    NvrPtr nvr;
    ModalAnswerer answerer;
};

// OK or Cancel after the same edits, and the attributes of the camera entry that change then
// ("key=value", as changedAttributes gives them).
struct CloseCase {
    const char* name;
    bool ok;
    std::vector<std::string> changed;
};

// One family's sheet on camera entry `index` of a camera document fixture (empty: the suite's
// CameraXML.xml), with the support reply fixture `support`, which a test may change before
// openPage().
template <class Sheet, class Camera, class Page>
class FamilyPageTest : public ParameterPageTest {
public:
    FamilyPageTest(std::string camerasFixture, std::string supportFixture, int32_t index)
        : index(index), m_camerasFixture(std::move(camerasFixture)), m_supportFixture(std::move(supportFixture)) {}
    void SetUp() override {
        ParameterPageTest::SetUp();
        if (!m_camerasFixture.empty()) {
            ASSERT_TRUE(cameras()->m_F_b_LoadXMLFile(pageFixturePath(m_camerasFixture)));
        }
        support = loadPageFixture(m_supportFixture);
    }
    void openPage() {
        serveSupport(support);
        cam = camera(index);
        sheet = open<Sheet, Camera>(cam.get());
        page = static_cast<Page*>(sheet->parameterPage());
    }
    const auto& c() const { return page->controls(); }
    void setStored(const char* key, const std::string& value) {
        ASSERT_TRUE(cameras()->m_F_b_SetValue(entryPath(index), key, value));
    }
    void clickOk() { QTest::mouseClick(sheet->okButton(), Qt::LeftButton); }
    void clickCancel() { QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton); }
    // Closes the sheet with OK or Cancel; either closes it here.
    void close(bool ok) {
        if (ok)
            clickOk();
        else
            clickCancel();
        EXPECT_FALSE(sheet->isVisible());
    }
    // OK is refused with the box `text` (caption "Error"): the sheet stays open and the camera
    // entry is still `before`.
    void expectRefusedOk(const QString& text, const Attrs& before) {
        answerer.expectBox(QStringLiteral("Error"), text);
        clickOk();
        EXPECT_EQ(answerer.pending(), 0u);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(entry(index), before);
    }

    const int32_t index;
    CXmlObj support;
    CamPtr cam;
    std::unique_ptr<devices::ParameterSheet> sheet;
    Page* page = nullptr;

private:
    std::string m_camerasFixture;
    std::string m_supportFixture;
};

// The attributes whose values differ between two states of an entry, as "key=after"; keys
// missing before or after count too.
inline std::vector<std::string> changedAttributes(const Attrs& before, const Attrs& after) {
    std::vector<std::string> out;
    for (const auto& [key, value] : after) {
        auto was = std::find_if(before.begin(), before.end(), [&](const auto& a) { return a.first == key; });
        if (was == before.end() || was->second != value)
            out.push_back(key + "=" + value);
    }
    for (const auto& [key, value] : before)
        if (std::none_of(after.begin(), after.end(), [&](const auto& a) { return a.first == key; }))
            out.push_back("-" + key);
    return out;
}

} // namespace dud::test
