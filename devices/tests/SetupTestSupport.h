#pragma once
// Helpers of the setup page tests and the setup screenshot: the fixture documents of a recorder
// served by the fake recorder, and the documents a logged upload carried.

#include <common/CXmlObj.h>
#include <fakenvr/FakeNvr.h>
#include <testsupport/TestEnvironment.h>

#include <fstream>
#include <sstream>
#include <string>

namespace dud::test {

inline std::string setupFixturePath(const std::string& name) {
    return sourceDir() + "/devices/tests/fixtures/setup/" + name;
}

inline std::string setupFixture(const std::string& name) {
    std::ifstream in(setupFixturePath(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The five documents the "System Setting" exchange downloads, by the name of their request.
inline const char* const kSetupDocuments[5][2] = {
    {"cgi-bin/param.cgi?action=systeminfo", "systeminfo.xml"},
    {"cgi-bin/SyncSetting.cgi?action=SystemXML", "SystemXML.xml"},
    {"cgi-bin/SyncSetting.cgi?action=ScheduleXML", "ScheduleXML.xml"},
    {"cgi-bin/SyncSetting.cgi?action=CameraXML", "CameraXML.xml"},
    {"cgi-bin/SyncSetting.cgi?action=EMailXML", "EMailXML.xml"},
};

// Serves the fixture documents and takes every upload with "200 OK".
inline void serveSetupFixtures(const FakeNvr& fake) {
    for (const auto& doc : kSetupDocuments)
        fake.putFile(doc[0], setupFixture(doc[1]));
    fake.putFile("cgi-bin/SyncSetting.cgi?action=Update*", "OK");
}

// The document a logged POST carried; closed when its body does not parse.
inline CXmlObj postedDocument(const std::string& raw) {
    CXmlObj doc;
    doc.m_F_b_LoadXML(decodeRequest(raw).body);
    return doc;
}

} // namespace dud::test
