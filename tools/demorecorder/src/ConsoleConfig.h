#pragma once
// A console configuration that points at the demo recorder: the recorder with its cameras (the
// default Connect Type, HTTP), a division, a group, a map with one place (a floor plan whose rooms
// are named for the cameras placed in them), an automatic login, the
// recorder's camera cache for the PTZ pane, and the standalone player pointed at the recordings.
// Written whole at every start, as the recorder's ports change; what it writes below the home is
// private from its first byte (folders 0700, files 0600), as the console makes its own.

#include <QFont>

#include <string>
#include <vector>

namespace dud::demorecorder {

struct ConsolePlan {
    std::vector<std::string> cameras;
    int httpPort = 0;
    int rtspPort = 0;
    std::string cameraList;   // the recorder's "DUD.cgi?action=CamXml" answer
    std::string recordings;   // the recordings' root
    std::string user;         // the recorder's account
    std::string password;
};

// Writes below `configHome` (the XDG_CONFIG_HOME the console is started with); false with a line
// on stderr when a file cannot be written.
bool writeConsoleConfig(const std::string& configHome, const ConsolePlan& plan);

// The font the floor plan's room names are drawn in.
QFont planLabelFont();

} // namespace dud::demorecorder
