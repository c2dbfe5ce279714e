#pragma once
// The console's texts: the text of a key in the chosen language file, else in the English file,
// else the caller's built-in default. GUI thread.

#include <QString>

#include <string>

namespace dud::console {

class ConsoleTexts {
public:
    // Loads the English file the lookup falls back to ("" forgets it).
    static void setEnglish(const std::string& path);
    static QString text(const std::string& key, const char* defaultText);
};

} // namespace dud::console
