// The stream defaults of the eight camera families, case by case, against XML fixtures of the
// recorder's support replies and the camera template.

#include "CamObjTestSupport.h"

#include <map>

using namespace dud::test;

namespace {

// One change to a support fixture: a value, or with a null value the removal of the attribute.
struct Edit {
    const char* path;
    const char* key;
    const char* value;
};

struct DefaultsCase {
    const char* what;
    int32_t vendorId;
    const char* support;                                   // fixture
    std::vector<Edit> edits;
    std::vector<std::pair<const char*, const char*>> tpl;  // camera template attributes
    std::map<std::string, std::string> written;            // every other key keeps its value
};

const char* R0 = "/root/Support/Resolution000";
const char* R1 = "/root/Support/Resolution001";
const char* RL = "/root/Support/Resolution";
const char* S = "/root/Support";

using M = std::map<std::string, std::string>;

const std::vector<DefaultsCase> kCases = {
    // ZolvV5: main stream the first entry within the limit, second stream the default profile.
    {"zolv5 limit 1920", 0, "support_zolv.xml", {},
     {{"Resolution", "3"}, {"FPS", "25"}, {"Quality", "70"}, {"RateCtrl", "2"}},
     M{{"DefaultProfileID", "2"}, {"ProfileID", "2"}, {"Bitrate", "4000"}, {"Format", "H265"}, {"Resolution", "1920x1080"},
       {"LowBitrate", "4000"}, {"FPS", "25"}, {"LowFPS", "25"}, {"Compression", "70"}, {"LowCompression", "70"},
       {"RateControl", "2"}, {"LowRateControl", "2"}}},
    {"zolv5 no limit", 0, "support_zolv.xml", {}, {{"Resolution", "0"}, {"FPS", "25"}},
     M{{"DefaultProfileID", "2"}, {"ProfileID", "1"}, {"Bitrate", "8000"}, {"Format", "H264"}, {"Resolution", "2592x1944"},
       {"LowBitrate", "4000"}, {"FPS", "25"}, {"LowFPS", "25"}, {"Compression", "0"}, {"LowCompression", "0"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"zolv5 wish 0 takes the maximum", 0, "support_zolv.xml", {{R0, "MaxFPS", "24"}}, {{"FPS", "0"}},
     M{{"DefaultProfileID", "2"}, {"ProfileID", "1"}, {"Bitrate", "8000"}, {"Format", "H264"}, {"Resolution", "2592x1944"},
       {"LowBitrate", "4000"}, {"FPS", "24"}, {"LowFPS", "30"}, {"Compression", "0"}, {"LowCompression", "0"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"zolv5 wish above the maximum", 0, "support_zolv.xml", {{R0, "MaxFPS", "20"}}, {{"FPS", "30"}},
     M{{"DefaultProfileID", "2"}, {"ProfileID", "1"}, {"Bitrate", "8000"}, {"Format", "H264"}, {"Resolution", "2592x1944"},
       {"LowBitrate", "4000"}, {"FPS", "20"}, {"LowFPS", "30"}, {"Compression", "0"}, {"LowCompression", "0"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"zolv5 wish below the minimum", 0, "support_zolv.xml", {{R0, "MinFPS", "10"}}, {{"FPS", "5"}},
     M{{"DefaultProfileID", "2"}, {"ProfileID", "1"}, {"Bitrate", "8000"}, {"Format", "H264"}, {"Resolution", "2592x1944"},
       {"LowBitrate", "4000"}, {"FPS", "10"}, {"LowFPS", "5"}, {"Compression", "0"}, {"LowCompression", "0"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"zolv5 no entries", 0, "support_zolv.xml", {{RL, "Count", "0"}}, {{"Quality", "55"}, {"RateCtrl", "1"}},
     M{{"DefaultProfileID", "2"}, {"FPS", "0"}, {"LowFPS", "0"}, {"Compression", "55"}, {"LowCompression", "55"},
       {"RateControl", "1"}, {"LowRateControl", "1"}}},
    {"zolv5 no entry has the default profile", 0, "support_zolv.xml", {{S, "DefaultID", "7"}}, {{"FPS", "25"}},
     M{{"DefaultProfileID", "7"}, {"ProfileID", "1"}, {"Bitrate", "8000"}, {"Format", "H264"}, {"Resolution", "2592x1944"},
       {"FPS", "25"}, {"LowFPS", "0"}, {"Compression", "0"}, {"LowCompression", "0"}, {"RateControl", "0"},
       {"LowRateControl", "0"}}},

    // ZolvV6: the bitrates follow the template's rate control.
    {"zolv6 CBR, one entry serves both streams", 2, "support_zolv.xml", {}, {{"Resolution", "3"}, {"RateCtrl", "1"}},
     M{{"DefaultProfileID", "2"}, {"ProfileID", "2"}, {"Bitrate", "4000"}, {"Format", "H265"}, {"Resolution", "1920x1080"},
       {"LowBitrate", "4000"}, {"FPS", "30"}, {"LowFPS", "30"}, {"Compression", "0"}, {"LowCompression", "0"},
       {"RateControl", "1"}, {"LowRateControl", "1"}}},
    {"zolv6 EVBR", 2, "support_zolv.xml", {}, {{"RateCtrl", "2"}, {"FPS", "20"}},
     M{{"DefaultProfileID", "2"}, {"ProfileID", "1"}, {"Bitrate", "9000"}, {"Format", "H264"}, {"Resolution", "2592x1944"},
       {"LowBitrate", "5000"}, {"FPS", "20"}, {"LowFPS", "20"}, {"Compression", "0"}, {"LowCompression", "0"},
       {"RateControl", "2"}, {"LowRateControl", "2"}}},
    {"zolv6 no rate control, no bitrates", 2, "support_zolv.xml", {}, {},
     M{{"DefaultProfileID", "2"}, {"ProfileID", "1"}, {"Format", "H264"}, {"Resolution", "2592x1944"}, {"FPS", "30"},
       {"LowFPS", "30"}, {"Compression", "0"}, {"LowCompression", "0"}, {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"zolv6 no entries", 2, "support_zolv.xml", {{RL, "Count", "0"}}, {{"RateCtrl", "1"}},
     M{{"DefaultProfileID", "2"}, {"FPS", "0"}, {"LowFPS", "0"}, {"Compression", "0"}, {"LowCompression", "0"},
       {"RateControl", "1"}, {"LowRateControl", "1"}}},

    // PIXORD: the entry's position is the profile; one frame rate for both streams.
    {"pixord limit 1280", 9, "support_pixord.xml", {}, {{"Resolution", "4"}, {"FPS", "25"}, {"Quality", "50"}},
     M{{"ProfileID", "2"}, {"Format", "MJPEG"}, {"Resolution", "1280x720"}, {"FPS", "15"}, {"LowFPS", "15"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"pixord no limit", 9, "support_pixord.xml", {}, {{"FPS", "25"}, {"RateCtrl", "1"}},
     M{{"ProfileID", "0"}, {"Format", "H264"}, {"Resolution", "2592x1944"}, {"FPS", "10"}, {"LowFPS", "10"},
       {"RateControl", "1"}, {"LowRateControl", "1"}}},
    {"pixord wish 0", 9, "support_pixord.xml", {}, {{"Resolution", "4"}, {"FPS", "0"}},
     M{{"ProfileID", "2"}, {"Format", "MJPEG"}, {"Resolution", "1280x720"}, {"FPS", "15"}, {"LowFPS", "15"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"pixord wish within", 9, "support_pixord.xml", {}, {{"Resolution", "4"}, {"FPS", "10"}},
     M{{"ProfileID", "2"}, {"Format", "MJPEG"}, {"Resolution", "1280x720"}, {"FPS", "10"}, {"LowFPS", "10"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"pixord nothing fits", 9, "support_pixord.xml", {}, {{"Resolution", "5"}, {"RateCtrl", "2"}},
     M{{"RateControl", "2"}, {"LowRateControl", "2"}}},

    // ONVIF: bounds and sizes from the chosen entry.
    {"onvif no limit", 4, "support_onvif.xml", {}, {},
     M{{"Format", "H264"}, {"Resolution", "1920x1080"}, {"VEncoderWidth_M", "1920"}, {"VEncoderHeight_M", "1080"},
       {"FPS", "25"}, {"LowFPS", "25"}, {"Compression", "10"}, {"LowCompression", "10"}}},
    {"onvif limit 1280", 4, "support_onvif.xml", {}, {{"Resolution", "4"}, {"FPS", "20"}, {"Quality", "95"}},
     M{{"Format", "H264"}, {"Resolution", "1280x720"}, {"VEncoderWidth_M", "1280"}, {"VEncoderHeight_M", "720"},
       {"FPS", "20"}, {"LowFPS", "20"}, {"Compression", "90"}, {"LowCompression", "90"}}},
    {"onvif entry without a width counts 640", 4, "support_onvif.xml", {{R0, "Width", nullptr}},
     {{"Resolution", "5"}, {"Quality", "50"}},
     M{{"Format", "H264"}, {"Resolution", "1920x1080"}, {"VEncoderWidth_M", ""}, {"VEncoderHeight_M", "1080"},
       {"FPS", "25"}, {"LowFPS", "25"}, {"Compression", "50"}, {"LowCompression", "50"}}},
    {"onvif wish 0", 4, "support_onvif.xml", {}, {{"FPS", "0"}, {"Quality", "50"}},
     M{{"Format", "H264"}, {"Resolution", "1920x1080"}, {"VEncoderWidth_M", "1920"}, {"VEncoderHeight_M", "1080"},
       {"FPS", "25"}, {"LowFPS", "25"}, {"Compression", "50"}, {"LowCompression", "50"}}},
    {"onvif wish below the minimum", 4, "support_onvif.xml", {{R0, "MinFPS", "10"}, {R0, "MaxFPS", "30"}},
     {{"FPS", "5"}, {"Quality", "50"}},
     M{{"Format", "H264"}, {"Resolution", "1920x1080"}, {"VEncoderWidth_M", "1920"}, {"VEncoderHeight_M", "1080"},
       {"FPS", "10"}, {"LowFPS", "10"}, {"Compression", "50"}, {"LowCompression", "50"}}},
    {"onvif maximum below the minimum", 4, "support_onvif.xml", {{R0, "MinFPS", "20"}, {R0, "MaxFPS", "10"}},
     {{"FPS", "5"}, {"Quality", "50"}},
     M{{"Format", "H264"}, {"Resolution", "1920x1080"}, {"VEncoderWidth_M", "1920"}, {"VEncoderHeight_M", "1080"},
       {"FPS", "20"}, {"LowFPS", "20"}, {"Compression", "50"}, {"LowCompression", "50"}}},
    {"onvif no entries", 4, "support_onvif.xml", {{RL, "Count", "0"}}, {{"FPS", "5"}, {"Quality", "50"}}, M{}},

    // DYNACOLOR: list-wide frame-rate bounds, quality per stream.
    {"dynacolor limit 1920", 10, "support_dynacolor.xml", {}, {{"Resolution", "3"}, {"FPS", "30"}, {"Quality", "50"}},
     M{{"Resolution", "1920x1080"}, {"FPS", "25"}, {"LowFPS", "25"}, {"Compression", "10"}, {"LowCompression", "5"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"dynacolor without a maximum rate", 10, "support_dynacolor.xml", {{RL, "MaxFPS", nullptr}},
     {{"FPS", "25"}, {"RateCtrl", "2"}},
     M{{"Resolution", "2592x1944"}, {"FPS", "0"}, {"LowFPS", "0"}, {"Compression", "1"}, {"LowCompression", "1"},
       {"RateControl", "2"}, {"LowRateControl", "2"}}},
    {"dynacolor wish 0", 10, "support_dynacolor.xml", {}, {{"FPS", "0"}, {"Quality", "3"}},
     M{{"Resolution", "2592x1944"}, {"FPS", "25"}, {"LowFPS", "25"}, {"Compression", "3"}, {"LowCompression", "3"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"dynacolor wish below the minimum", 10, "support_dynacolor.xml", {{RL, "MinFPS", "10"}},
     {{"FPS", "5"}, {"Quality", "3"}},
     M{{"Resolution", "2592x1944"}, {"FPS", "10"}, {"LowFPS", "10"}, {"Compression", "3"}, {"LowCompression", "3"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"dynacolor without quality ranges", 10, "support_dynacolor.xml",
     {{"/root/Support/Quality_M", "Min", nullptr}, {"/root/Support/Quality_M", "Max", nullptr},
      {"/root/Support/Quality_S", "Min", nullptr}, {"/root/Support/Quality_S", "Max", nullptr}},
     {{"Quality", "50"}, {"FPS", "20"}},
     M{{"Resolution", "2592x1944"}, {"FPS", "20"}, {"LowFPS", "20"}, {"Compression", "0"}, {"LowCompression", "0"},
       {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"dynacolor nothing fits", 10, "support_dynacolor.xml", {{RL, "Count", "1"}},
     {{"Resolution", "3"}, {"FPS", "20"}, {"Quality", "4"}},
     M{{"FPS", "20"}, {"LowFPS", "20"}, {"Compression", "4"}, {"LowCompression", "4"}, {"RateControl", "0"},
       {"LowRateControl", "0"}}},

    // FITI: main stream only, the entry's own id as the profile.
    {"fiti no limit", 8, "support_fiti.xml", {}, {},
     M{{"ProfileID", "R720"}, {"Resolution", "1280x720"}, {"FPS", "25"}, {"RateControl", "0"}}},
    {"fiti VGA takes 704", 8, "support_fiti.xml", {}, {{"Resolution", "5"}, {"FPS", "0"}, {"RateCtrl", "1"}},
     M{{"ProfileID", "R4CIF"}, {"Resolution", "704x576"}, {"FPS", "25"}, {"RateControl", "1"}}},
    {"fiti VGA takes 720", 8, "support_fiti.xml", {{R1, "Width", "720"}}, {{"Resolution", "5"}, {"FPS", "12"}},
     M{{"ProfileID", "R4CIF"}, {"Resolution", "704x576"}, {"FPS", "12"}, {"RateControl", "0"}}},
    {"fiti entry without a width counts 640", 8, "support_fiti.xml", {{R0, "Width", nullptr}}, {{"Resolution", "5"}},
     M{{"ProfileID", "R720"}, {"Resolution", "1280x720"}, {"FPS", "25"}, {"RateControl", "0"}}},
    {"fiti wish below the minimum", 8, "support_fiti.xml", {{R0, "MinFPS", "10"}, {R0, "MaxFPS", "30"}}, {{"FPS", "5"}},
     M{{"ProfileID", "R720"}, {"Resolution", "1280x720"}, {"FPS", "10"}, {"RateControl", "0"}}},
    {"fiti nothing fits", 8, "support_fiti.xml", {{RL, "Count", "1"}}, {{"Resolution", "5"}, {"RateCtrl", "2"}},
     M{{"RateControl", "2"}}},

    // SMAX: the entry's position is the profile; the second stream within the motion-JPEG limits.
    {"smax limit 1280", 7, "support_smax.xml", {}, {{"Resolution", "4"}},
     M{{"ProfileID", "2"}, {"Resolution", "1280x720"}, {"FPS", "30"}, {"LowFPS", "15"}, {"RateControl", "0"},
       {"LowRateControl", "0"}}},
    {"smax wish within", 7, "support_smax.xml", {}, {{"Resolution", "4"}, {"FPS", "10"}, {"RateCtrl", "1"}},
     M{{"ProfileID", "2"}, {"Resolution", "1280x720"}, {"FPS", "10"}, {"LowFPS", "10"}, {"RateControl", "1"},
       {"LowRateControl", "1"}}},
    {"smax wish 0", 7, "support_smax.xml", {}, {{"Resolution", "2"}, {"FPS", "0"}},
     M{{"ProfileID", "1"}, {"Resolution", "2048x1536"}, {"FPS", "20"}, {"LowFPS", "15"}, {"RateControl", "0"},
       {"LowRateControl", "0"}}},
    {"smax without motion-JPEG limits", 7, "support_smax.xml", {{S, "MinMjpgFPS", nullptr}, {S, "MaxMjpgFPS", nullptr}}, {},
     M{{"ProfileID", "0"}, {"Resolution", "2592x1944"}, {"FPS", "15"}, {"LowFPS", "0"}, {"RateControl", "0"},
       {"LowRateControl", "0"}}},
    {"smax no entries", 7, "support_smax.xml", {{RL, "Count", "0"}}, {{"FPS", "12"}},
     M{{"LowFPS", "12"}, {"RateControl", "0"}, {"LowRateControl", "0"}}},

    // ZAVIO: the entry's position and codec; one quality range for both streams.
    {"zavio limit 1280", 6, "support_zavio.xml", {}, {{"Resolution", "4"}, {"FPS", "15"}, {"Quality", "80"}},
     M{{"ProfileID", "1"}, {"Format", "H264"}, {"Resolution", "1280x720"}, {"FPS", "15"}, {"LowFPS", "15"},
       {"Compression", "80"}, {"LowCompression", "80"}, {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"zavio wish absent", 6, "support_zavio.xml", {{R1, "MaxFPS", "25"}}, {{"Resolution", "4"}},
     M{{"ProfileID", "1"}, {"Format", "H264"}, {"Resolution", "1280x720"}, {"FPS", "25"}, {"LowFPS", "25"},
       {"Compression", "1"}, {"LowCompression", "1"}, {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"zavio wish 0", 6, "support_zavio.xml", {}, {{"FPS", "0"}, {"Quality", "80"}, {"RateCtrl", "2"}},
     M{{"ProfileID", "0"}, {"Format", "MJPEG"}, {"Resolution", "2048x1536"}, {"FPS", "15"}, {"LowFPS", "15"},
       {"Compression", "80"}, {"LowCompression", "80"}, {"RateControl", "2"}, {"LowRateControl", "2"}}},
    {"zavio without a quality range", 6, "support_zavio.xml",
     {{"/root/Support/Quality", "Min", nullptr}, {"/root/Support/Quality", "Max", nullptr}},
     {{"Quality", "80"}, {"FPS", "10"}},
     M{{"ProfileID", "0"}, {"Format", "MJPEG"}, {"Resolution", "2048x1536"}, {"FPS", "10"}, {"LowFPS", "10"},
       {"Compression", "0"}, {"LowCompression", "0"}, {"RateControl", "0"}, {"LowRateControl", "0"}}},
    {"zavio no entries", 6, "support_zavio.xml", {{RL, "Count", "0"}}, {{"Quality", "120"}},
     M{{"Compression", "100"}, {"LowCompression", "100"}, {"RateControl", "0"}, {"LowRateControl", "0"}}},
};

// Every key any family writes, set to "keep" so that a write shows.
const Keys kEveryKey = {"VendorID", "Model", "Name", "IP", "ProfileID", "DefaultProfileID", "ProfileName",
                        "DefaultProfileName", "Format", "Resolution", "FPS", "Protocol", "RateControl",
                        "Compression", "Bitrate", "LowFPS", "WithFPS", "LowRateControl", "LowCompression",
                        "LowBitrate", "VEncoderWidth_M", "VEncoderWidth_S", "VEncoderHeight_M", "VEncoderHeight_S",
                        "MotionSetting"};

class StreamDefaults : public CamOnRecorder {
protected:
    void prepareEntry() {
        ASSERT_TRUE(cameras().m_F_b_LoadXML("<root><Camera count=\"1\"/></root>"));
        for (const std::string& key : kEveryKey)
            cameras().m_F_b_SetValue("/root/Camera/Cam000", key, "keep");
    }
    M changed() {
        M out;
        for (const auto& [key, value] : attributesOf(cameras(), "/root/Camera/Cam000"))
            if (value != "keep")
                out[key] = value;
        return out;
    }
};

} // namespace

TEST_F(StreamDefaults, EveryFamilyWritesItsDefaultsByItsRules) {
    for (const DefaultsCase& c : kCases) {
        SCOPED_TRACE(c.what);
        prepareEntry();
        ASSERT_TRUE(system().m_F_b_LoadXML("<root><system><camera><template/></camera></system></root>"));
        for (const auto& [key, value] : c.tpl)
            setTemplate(key, value);
        CXmlObj support = loadCameraFixture(c.support);
        for (const Edit& e : c.edits) {
            if (e.value)
                ASSERT_TRUE(support.m_F_b_SetValue(e.path, e.key, e.value));
            else
                removeAttribute(support, e.path, e.key);
        }
        CamPtr cam = make(c.vendorId);
        CXmlObj detect = loadCameraFixture("detect.xml");
        ASSERT_TRUE(cam->m_F_b_SetDefaultProfile(&detect, &support));
        EXPECT_EQ(changed(), c.written);
        EXPECT_EQ(attributesOf(cameras(), "/root/Camera/Cam000").size(), kEveryKey.size()) << "a key outside the entry";
    }
}

TEST_F(StreamDefaults, WithoutAFittingEntryTheEntryKeepsItsProfileAndSaysSo) {
    CXmlObj support;
    ASSERT_TRUE(support.m_F_b_LoadXML(
        "<root><Support><Resolution Count=\"1\"/><Resolution000 Width=\"4000\"/></Support></root>"));
    setTemplate("Resolution", "4");
    for (int32_t id : kFamilyIds) {
        prepareEntry();
        CamPtr cam = make(id);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(cam->m_F_b_SetDefaultProfile(nullptr, &support));
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        EXPECT_NE(diagnostics.find("Cam000"), std::string::npos) << id;
        EXPECT_NE(diagnostics.find("keeps its profile"), std::string::npos) << id;
        const M written = changed();
        for (const char* key : {"ProfileID", "Format", "Resolution", "VEncoderWidth_M"})
            EXPECT_EQ(written.count(key), 0u) << id << " " << key;
    }
}

TEST_F(StreamDefaults, TheDefaultsNeedOneOpenDocumentAndWriteOnlyIntoAnOpenCameraDocument) {
    CXmlObj support = loadCameraFixture("support_zolv.xml");
    CXmlObj closed;
    prepareEntry();
    cameras().m_F_b_Close();
    for (int32_t id : kFamilyIds) {
        CamPtr cam = make(id);
        EXPECT_FALSE(cam->m_F_b_SetDefaultProfile(nullptr, &closed)) << id;
        EXPECT_FALSE(cam->m_F_b_SetDefaultProfile(nullptr, nullptr)) << id;
        EXPECT_TRUE(cam->m_F_b_SetDefaultProfile(nullptr, &support)) << id;
        EXPECT_TRUE(changed().empty()) << id;
    }
    // With the camera document open and no support reply, the template alone decides.
    ASSERT_TRUE(cameras().m_F_b_LoadXML("<root/>"));
    setTemplate("RateCtrl", "2");
    EXPECT_TRUE(make(8)->m_F_b_SetDefaultProfile(nullptr, nullptr));
    EXPECT_EQ(cameras().m_F_s_GetValue("/root/Camera/Cam000", "RateControl", ""), "2");
}

TEST_F(StreamDefaults, AHugeEntryCountIsBoundedByTheThreeDigitEntryNames) {
    // No entry has the default profile, so the search would run through every counted entry.
    CXmlObj support;
    ASSERT_TRUE(support.m_F_b_LoadXML("<root><Support DefaultID=\"5\"><Resolution Count=\"2147483647\"/>"
                                      "</Support></root>"));
    prepareEntry();
    CamPtr cam = make(0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cam->m_F_b_SetDefaultProfile(nullptr, &support));
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(changed().at("ProfileID"), "0");
    EXPECT_EQ(changed().at("LowFPS"), "0");
    EXPECT_NE(diagnostics.find("default profile 5"), std::string::npos) << diagnostics;
}
