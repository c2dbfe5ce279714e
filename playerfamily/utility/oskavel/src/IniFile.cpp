/*
 * Loads an INI file into memory, answers and edits it there, and writes it back whole. The
 * constructor does the only read; lookups and changes work on the list of sections, and nothing
 * reaches the disk until save(). Section and key names compare without regard to case, and
 * sections and keys keep their order. Comment lines and lines that do not parse are not stored, so
 * a save drops them.
 */
#include <oskavel/IniFile.h>

#include <platform/Debug.h>
#include <platform/LeadingNumber.h>
#include <platform/RegularFile.h>

#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <strings.h>

namespace dud::oskavel {

namespace {

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool same(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    const dud::platform::WholeFile file = dud::platform::readRegularFile(path_);
    // A missing file is the usual empty one; anything else that gives no file is said.
    if (file.outcome != dud::platform::WholeFile::Outcome::Read && file.error != ENOENT)
        dud::platform::debugLine("IniFile: cannot read '" + path_ + "': " + dud::platform::describe(file));
    std::istringstream in(file.bytes);
    std::string line;
    Section* current = nullptr;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Text after the bracket is ignored: "[Main] x" has its ']' at 5, so substr(1, 4)
            // gives "Main". With no ']' the rest of the line is the name.
            const size_t close = line.find(']');
            const std::string name = trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // A repeated header continues the section already stored. After an append the pointer
            // is taken afresh, since growing the list may move its elements.
            current = find(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c". Entries ahead of the
        // first header belong to no section and are skipped.
        const size_t eq = line.find('=');
        if (!current || eq == std::string::npos)
            continue;
        const std::string k = trimmed(line.substr(0, eq));
        // The first of several equal keys wins; later ones are dropped here.
        bool seen = false;
        for (const auto& entry : current->entries)
            seen = seen || same(entry.first, k);
        if (!k.empty() && !seen)
            current->entries.emplace_back(k, trimmed(line.substr(eq + 1)));
    }
}

const IniFile::Section* IniFile::find(const std::string& section) const {
    for (const Section& s : sections_)
        if (same(s.name, section))
            return &s;
    return nullptr;
}

IniFile::Section* IniFile::find(const std::string& section) {
    return const_cast<Section*>(std::as_const(*this).find(section));
}

// One pair of surrounding quotes comes off on reading only; the entry keeps them for save(). The
// size test leaves a lone quote as it is.
std::string IniFile::value(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const {
    if (const Section* s = find(section))
        for (const auto& [k, v] : s->entries)
            if (same(k, key))
                return v.size() >= 2 && v.front() == '"' && v.back() == '"' ? v.substr(1, v.size() - 2) : v;
    return defaultValue;
}

int IniFile::intValue(const std::string& section, const std::string& key, int defaultValue) const {
    // A marker as the default tells an absent key from one stored with empty text, which goes on
    // to leadingInt.
    const std::string missing = "\x01";
    const std::string v = value(section, key, missing);
    if (v == missing)
        return defaultValue;
    return dud::platform::leadingInt(v);
}

// An existing key keeps its place and its spelling; only the value changes.
void IniFile::setValue(const std::string& section, const std::string& key, const std::string& value) {
    Section* s = find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (auto& entry : s->entries) {
        if (same(entry.first, key)) {
            entry.second = value;
            return;
        }
    }
    s->entries.emplace_back(key, value);
}

void IniFile::removeKey(const std::string& section, const std::string& key) {
    if (Section* s = find(section))
        std::erase_if(s->entries, [&](const auto& entry) { return same(entry.first, key); });
}

void IniFile::removeSection(const std::string& section) {
    std::erase_if(sections_, [&](const Section& s) { return same(s.name, section); });
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const Section& s : sections_)
        names.push_back(s.name);
    return names;
}

std::vector<std::string> IniFile::keys(const std::string& section) const {
    std::vector<std::string> names;
    if (const Section* s = find(section))
        for (const auto& entry : s->entries)
            names.push_back(entry.first);
    return names;
}

bool IniFile::save() const {
    std::string text;
    for (const Section& s : sections_) {
        text += '[' + s.name + "]\r\n";
        for (const auto& [k, v] : s.entries)
            text += k + '=' + v + "\r\n";
    }
    // QSaveFile writes to a temporary file that commit() puts in place of the old one, so a
    // failure leaves the old file whole. A failed write() makes commit() return false.
    QSaveFile file(QString::fromStdString(path_));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

} // namespace dud::oskavel
