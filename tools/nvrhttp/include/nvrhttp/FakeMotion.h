#pragma once
// A recorder's motion windows: per camera the list reply's values and its windows, seeded
// from a file in the list reply's own form and changed by the add, remove and update commands.
// Thread-safe: every connection may call in.

#include <map>
#include <string>

namespace dud::nvrhttp {

// Loads the seed ("<root><Cam000 MaxMotionWnd=.. ..><MotionData000 Index=.. ../></Cam000></root>");
// false when it does not parse.
bool loadMotionSeed(const std::string& path);

// Answers "cgi-bin/config.cgi" with the request's decoded query: the list reply of a camera for
// "list", "OK" after an add, remove or update, "Error" for anything it cannot do. An update keeps
// Left, Top, Right, Bottom, Name, Sensitivity, ObjectSize and WindowType of the windows that
// exist (named by their Index in whole digits) and passes over every other name, and every value
// that is not UTF-8 text without control characters or is longer than 5000 bytes (the console
// sends its whole request from a 5000-byte buffer), so the list reply stays well-formed and
// keeps its shape and bounded size.
std::string answerMotionConfig(const std::map<std::string, std::string>& query);

} // namespace dud::nvrhttp
