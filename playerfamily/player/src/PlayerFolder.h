#pragma once
// The folder that holds the skin and settings files beside the program.

#include <string>

namespace dud::player {

// The program's folder unless tests pointed it elsewhere.
std::string playerFolder();
void setPlayerFolder(const std::string& folder);

} // namespace dud::player
