// The demo recorder's documents: each camera's choice of motion windows names only windows the
// motion seed gives that camera, so viewing the windows leaves the choice as it was.
#include "BuildPaths.h"
#include "Documents.h"

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <set>
#include <sstream>
#include <string>

namespace {

using dud::demorecorder::DocumentPlan;

// Both documents come from one plan and are read back from disk, then joined by element name: a
// camera's element in the list is looked up under the seed's root by the same name.
TEST(DemoRecorderDocuments, EveryCameraChoosesOnlyMotionWindowsItHas) {
    const std::string folder = dud::test::tempDir() + "/demo-documents";
    const DocumentPlan plan {DUD_DEMO_FIXTURES, {"Entrance", "Reception", "Car park"}, {true, false, false}, 8080, 8554};
    ASSERT_TRUE(dud::demorecorder::writeDocuments(plan, folder + "/http", folder + "/motion-windows.xml"));

    pugi::xml_document cameras, seed;
    ASSERT_TRUE(cameras.load_file((folder + "/http/cgi-bin/SyncSetting.cgi?action=CameraXML").c_str()));
    ASSERT_TRUE(seed.load_file((folder + "/motion-windows.xml").c_str()));
    const pugi::xml_node list = cameras.child("root").child("Camera");
    // One element for each name in the plan; an empty list would otherwise skip the loop and pass.
    ASSERT_EQ(std::distance(list.children().begin(), list.children().end()), 3);
    for (const pugi::xml_node cam : list.children()) {
        std::set<std::string> windows;
        // A camera absent from the seed yields a null node without children, so the set stays
        // empty and the next assertion stops the test.
        for (const pugi::xml_node window : seed.child("root").child(cam.name()).children())
            windows.insert(window.attribute("Index").value());
        ASSERT_FALSE(windows.empty()) << cam.name();
        const std::string setting = cam.attribute("MotionSetting").value();
        EXPECT_FALSE(setting.empty()) << cam.name();
        std::istringstream fields(setting);
        // Indexes are compared as text: "0:2" looks up "0", then "2". A trailing colon adds no
        // field, but "0::2" also looks up an empty one.
        for (std::string index; std::getline(fields, index, ':');)
            EXPECT_TRUE(windows.count(index)) << cam.name() << " names window " << index << " in \"" << setting << "\"";
    }
}

} // namespace
