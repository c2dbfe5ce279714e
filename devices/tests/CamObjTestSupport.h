#pragma once
// Helpers of the camera object tests: an embedded recorder object with open setting documents,
// the XML fixtures, the attributes of an entry in document order and the expected key lists.

#include <devices/CCamObj_Base.h>
#include <devices/CWndNvrEmbedded.h>

#include <common/CXmlObj.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dud::test {

using Keys = std::vector<std::string>;
using Attrs = std::vector<std::pair<std::string, std::string>>;

inline std::string cameraFixture(const std::string& name) {
    return sourceDir() + "/devices/tests/fixtures/camera/" + name;
}

inline CXmlObj loadCameraFixture(const std::string& name) {
    CXmlObj doc;
    EXPECT_TRUE(doc.m_F_b_LoadXMLFile(cameraFixture(name))) << name;
    return doc;
}

// The attributes of the element at the XPath `path`, in document order; empty when it is missing.
// Reads the document itself, so that it works on a closed document too.
inline Attrs attributesOf(CXmlObj& doc, const std::string& path) {
    Attrs out;
    auto dom = doc.m_F_p_GetDOC();
    if (!dom)
        return out;
    for (pugi::xml_attribute a : dom->select_node(path.c_str()).node().attributes())
        out.emplace_back(a.name(), a.value());
    return out;
}

inline Keys namesOf(const Attrs& attrs) {
    Keys keys;
    for (const auto& a : attrs)
        keys.push_back(a.first);
    return keys;
}

// Removes an attribute (a reply that lacks it).
inline void removeAttribute(CXmlObj& doc, const std::string& path, const std::string& key) {
    auto dom = doc.m_F_p_GetDOC();
    ASSERT_TRUE(dom);
    pugi::xml_node node = dom->select_node(path.c_str()).node();
    ASSERT_TRUE(node) << path;
    node.remove_attribute(key.c_str());
}

// The keys of each family's entry in the order of a copy ("Name" after "Model").
inline Keys copyKeysOf(int32_t vendorId) {
    const Keys common = {"VendorID",    "Model",       "Name",          "IP",        "HttpPort",
                         "RtspPort",    "UserName",    "Password",      "IPType",    "BrandID",
                         "Enable",      "CH",          "MotionSetting", "DINum",     "DONum",
                         "CamCapility", "EnableAudio", "EnableAudio_Record", "EnableTwoWayAudio", "InputGain",
                         "OutputGain"};
    auto join = [&](Keys tail) {
        Keys all = common;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    switch (vendorId) {
    case 0:
    case 2:
        return join({"ProfileID", "DefaultProfileID", "ProfileName", "DefaultProfileName", "Format", "Resolution",
                     "FPS", "Protocol", "RateControl", "Compression", "Bitrate", "LowFPS", "WithFPS",
                     "LowRateControl", "LowCompression", "LowBitrate"});
    case 4: {
        Keys all = join({"Format", "FPS", "Protocol", "RateControl", "Compression", "Bitrate", "LowFPS", "WithFPS",
                         "LowRateControl", "LowCompression", "LowBitrate", "PTZToken", "Pan_Range_Max",
                         "Pan_Range_Min", "Zoom_Range_Max", "Zoom_Range_Min", "Tilt_Range_Max", "Tilt_Range_Min",
                         "VEncoderToken_M", "VEncoderToken_S", "AudioCodec", "AudioSampleRate", "AudioBitrate",
                         "AudioEncToken", "ProfileToken_M", "ProfileToken_S", "VEncoderWidth_M",
                         "VEncoderWidth_S", "VEncoderHeight_M", "VEncoderHeight_S"});
        all.insert(std::find(all.begin(), all.end(), "RtspPort") + 1, "OnvifAuth");
        return all;
    }
    case 6:
        return join({"ProfileID", "DefaultProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl",
                     "Compression", "Bitrate", "LowFPS", "WithFPS", "LowRateControl", "LowCompression",
                     "LowBitrate"});
    case 7:
        return join({"ProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl", "Compression",
                     "Bitrate", "LowFPS", "WithFPS", "LowRateControl", "LowCompression"});
    case 8:
        return join({"ProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl", "Compression",
                     "Bitrate"});
    case 9:
        return join({"ProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl", "Compression",
                     "Bitrate", "LowFPS", "WithFPS", "LowRateControl", "LowCompression", "LowBitrate"});
    case 10:
        return join({"ProfileID", "Resolution", "FPS", "Protocol", "RateControl", "Compression", "Bitrate",
                     "LowFPS", "WithFPS", "LowRateControl", "LowCompression", "LowBitrate"});
    default:
        return {};
    }
}

// The same keys in the order of the fill from a detect reply ("Name" after "IP").
inline Keys fillKeysOf(int32_t vendorId) {
    Keys keys = copyKeysOf(vendorId);
    keys.erase(std::find(keys.begin(), keys.end(), "Name"));
    keys.insert(std::find(keys.begin(), keys.end(), "IP") + 1, "Name");
    return keys;
}

inline const std::vector<int32_t> kFamilyIds = {0, 2, 4, 6, 7, 8, 9, 10};

struct CamRelease {
    void operator()(CCamObj_Base* cam) const { cam->m_S_DeleteSelf(&cam); }
};
using CamPtr = std::unique_ptr<CCamObj_Base, CamRelease>;

// An embedded recorder object with an open camera document (one camera) and system document
// (an empty camera template).
class CamOnRecorder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cameras().m_F_b_LoadXML("<root><Camera count=\"1\"/></root>"));
        ASSERT_TRUE(system().m_F_b_LoadXML("<root><system><camera><template/></camera></system></root>"));
    }
    CamPtr make(int32_t vendorId, int32_t index = 0) {
        CamPtr cam(CCamObj_Base::s_F_p_CreateCamObject(vendorId, &nvr));
        if (cam)
            cam->m_S_SetCamIndex(index);
        return cam;
    }
    CXmlObj& cameras() { return *nvr.m_F_p_GetCameraXml(); }
    CXmlObj& system() { return *nvr.m_F_p_GetSystemXml(); }
    void setTemplate(const char* key, const char* value) {
        system().m_F_b_SetValue("/root/system/camera/template", key, value);
    }

    CWndNvrEmbedded nvr{nullptr, nullptr};
};

} // namespace dud::test
