#pragma once
// The demo recorder's HTTP documents: what the device layer, the console's dialogs and the setup
// sheets request of an embedded recorder, for its cameras, written below a folder the recorders'
// HTTP side (tools/nvrhttp) serves by the name of each request.

#include <string>
#include <vector>

namespace dud::demorecorder {

struct DocumentPlan {
    std::string fixtures;               // the folder of the setup sheets' test documents
    std::vector<std::string> cameras;   // camera names, by index
    std::vector<bool> sound;            // which cameras send sound
    int httpPort = 0;
    int rtspPort = 0;
};

// Writes the documents below `root`, and the motion windows' seed as `motionSeed`; false with a
// line on stderr when a fixture cannot be read or a file cannot be written.
bool writeDocuments(const DocumentPlan& plan, const std::string& root, const std::string& motionSeed);

// The camera list the recorder's "DUD.cgi?action=CamXml" answers (also the console's camera cache).
std::string cameraList(const DocumentPlan& plan);

} // namespace dud::demorecorder
