#pragma once
// The player family's per-installation INI files (the private-profile files of the original
// platform): "[section]" lines and "key=value" lines; sections and keys are found without regard
// to case, section names may hold "\" ("[Quad\Quad00]"). CR LF and LF lines, a missing "]",
// duplicate keys (the first one counts) and bytes that are not UTF-8 are all read; text is kept
// byte for byte. Lines starting with ";" are comments. Saving replaces the file as a whole.

#include <oskavel/OskavelExport.h>

#include <string>
#include <utility>
#include <vector>

namespace dud::oskavel {

class OSKAVEL_EXPORT IniFile {
public:
    // Reads `path`; a missing or unreadable file gives an empty one.
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }
    // The value, or `defaultValue` when section or key is missing. Surrounding spaces and one
    // pair of enclosing double quotes are dropped.
    std::string value(const std::string& section, const std::string& key,
                      const std::string& defaultValue = {}) const;
    // The leading decimal number of the value (with its sign), 0 when it has none; `defaultValue`
    // when section or key is missing.
    int intValue(const std::string& section, const std::string& key, int defaultValue) const;
    // Sets the value, adding section and key at the end when missing.
    void setValue(const std::string& section, const std::string& key, const std::string& value);
    void removeKey(const std::string& section, const std::string& key);
    void removeSection(const std::string& section);
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;
    // Writes every section with CR LF lines through a temporary file renamed over the old one;
    // false when it cannot be written (the old file then stays).
    bool save() const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Section* find(const std::string& section) const;
    Section* find(const std::string& section);

    std::string path_;
    std::vector<Section> sections_;
};

} // namespace dud::oskavel
