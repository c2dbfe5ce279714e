#pragma once
// The demo recorder's recordings: the last two hours of every camera in a recorder's recording
// layout below one root, written through the recording writers from the cameras' encoded loops.
// They are made once and kept; they are made again only when they no longer reach the last half
// hour (so the console player's default time window finds them) or the cameras changed.

#include <recfixture/RecFixture.h>

#include <string>
#include <vector>

namespace dud::demorecorder {

struct RecordingPlan {
    std::vector<std::string> names;
    const std::vector<std::vector<test::EncodedFrame>>* loops;   // per camera, at `fps`
    int fps = 15;
    int width = 0, height = 0;
    std::vector<bool> sound;
    int seconds = 2 * 3600;
};

// The recordings' root below their folder: a disk of the recorder. The folder itself is laid out as
// a backup the standalone player opens ("backup.ini" beside the disk).
std::string recordingRoot(const std::string& folder);

// False with a line on stderr when the root holds something else or the writing fails.
bool ensureRecordings(const std::string& folder, const RecordingPlan& plan);

} // namespace dud::demorecorder
