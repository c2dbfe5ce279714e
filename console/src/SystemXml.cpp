/*
 * Converts the small text formats used in the configuration document and moves the document
 * between memory and disk. An edit works on a separate copy: beginEdit fills it, then commitEdit
 * replaces the target or cancelEdit drops the copy. None of these three writes to disk, so a
 * change lasts only once saveSystemXml has run. The functions that take a folder deal with the
 * file itself, creating a missing one or setting aside a copy of one that does not parse.
 */
#include <console/SystemXml.h>

#include "ConsoleTexts.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/Prompts.h>

#include <common/CSFunc.h>

#include <platform/AtomicFile.h>
#include <platform/LeadingNumber.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <set>
#include <consoleshared/ChannelLimits.h>

namespace dud::console {

namespace {

constexpr int kMaxNvr = consoleshared::kMaxRecorders;
constexpr int kMaxCam = consoleshared::kMaxCameras;

} // namespace

// Accepts one ASCII letter followed by one to three digits, so "N12" gives 12, while "N", "12" and
// "N1234" give -1.
int recordNumber(const std::string& elementName) {
    if (elementName.size() < 2 || elementName.size() > 4)
        return -1;
    const char letter = elementName[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
        return -1;
    const std::string_view digits = std::string_view(elementName).substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return platform::wholeInt(digits).value_or(-1);
}

// Prefers the number after the highest one used, so a gap is filled only when the top is reached.
// With 0, 1 and 5 used, a limit of 10 gives 6 and a limit of 6 gives 2.
int newRecordNumber(const std::vector<std::string>& elementNames, int limit) {
    std::set<int> used;
    for (const std::string& name : elementNames) {
        const int n = recordNumber(name);
        if (n >= 0)
            used.insert(n);
    }
    if (limit <= 0)
        return -1;
    // Must come before the rbegin() calls below, which are invalid on an empty set.
    if (used.empty())
        return 0;
    if (*used.rbegin() + 1 < limit)
        return *used.rbegin() + 1;
    for (int n = 0; n < limit; ++n) {
        if (!used.contains(n))
            return n;
    }
    // Every number below the limit is in use.
    return -1;
}

int newRecordNumber(const CXmlObj& doc, const std::string& parentPath, int limit) {
    std::vector<std::string> names;
    doc.m_F_n_GetChildKey(parentPath, names);
    return newRecordNumber(names, limit);
}

// Layout 3 gives "Div03"; a layout outside 0 to 6 gives an empty name, which callers have to check
// for.
std::string divAttributeName(int layout) {
    if (layout < 0 || layout > 6)
        return {};
    char key[8];
    std::snprintf(key, sizeof key, "Div%02d", layout);
    return key;
}

// A camera at 2, 15 followed by an empty tile gives "002:015,-01:-01".
std::string formatTileOrder(const std::vector<TileCamera>& tiles) {
    // By hand rather than through printf: the repair formats thousands of orders at a time.
    auto threeDigits = [](std::string& out, int value) {
        // Right only for 0 to 999, so the range test in the loop has to come before these calls.
        out += char('0' + value / 100);
        out += char('0' + value / 10 % 10);
        out += char('0' + value % 10);
    };
    std::string text;
    // Seven characters for each tile plus a comma.
    text.reserve(tiles.size() * 8);
    for (const TileCamera& t : tiles) {
        if (!text.empty())
            text += ',';
        if (t.nvr >= 0 && t.nvr < kMaxNvr && t.cam >= 0 && t.cam < kMaxCam) {
            threeDigits(text, t.nvr);
            text += ':';
            threeDigits(text, t.cam);
        } else {
            text += "-01:-01";
        }
    }
    return text;
}

// False means only that the text was empty. A malformed or out-of-range item leaves its tile at
// the default without shifting the later ones, missing items do the same, and items beyond
// `tileCount` are ignored.
bool parseTileOrder(const std::string& text, int tileCount, std::vector<TileCamera>& tiles) {
    tiles.assign(static_cast<size_t>(std::max(tileCount, 0)), TileCamera{});
    if (text.empty())
        return false;
    std::string_view rest(text);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const size_t comma = rest.find(',');
        // For the last item `comma` is npos, and substr then takes all that remains.
        const std::string_view item = rest.substr(0, comma);
        const size_t colon = item.find(':');
        const int nvr = colon == std::string_view::npos ? -1 : platform::wholeInt(item.substr(0, colon)).value_or(-1);
        const int cam = colon == std::string_view::npos ? -1 : platform::wholeInt(item.substr(colon + 1)).value_or(-1);
        if (nvr >= 0 && nvr < kMaxNvr && cam >= 0 && cam < kMaxCam)
            tiles[i] = {nvr, cam};
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    return true;
}

bool beginEdit(const CXmlObj& from, CXmlObj& working) {
    if (!from.m_F_b_IsOpen())
        return false;
    // Going through the serialised text gives `working` a tree of its own, so edits cannot reach
    // `from`.
    return working.m_F_b_LoadXML(from.m_F_s_GetXML());
}

bool commitEdit(const CXmlObj& working, CXmlObj& into) {
    if (!working.m_F_b_IsOpen())
        return false;
    const std::string text = working.m_F_s_GetXML();
    CXmlObj check;
    // The text is parsed on trial first because `into` is closed before it is loaded; without
    // this, text that does not parse would cost `into` its old content.
    if (!check.m_F_b_LoadXML(text))
        return false;
    into.m_F_b_Close();
    return into.m_F_b_LoadXML(text);
}

void cancelEdit(CXmlObj& working) {
    working.m_F_b_Close();
}

std::string systemXmlPath() {
    return CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "system.xml";
}

namespace {

std::string systemXmlIn(const std::string& folder) {
    return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "system.xml";
}

// Tells the operator why system.xml could not be saved to `path`.
bool reportSaveFailure(const std::string& path, QWidget* parent) {
    const QFileInfo file(QString::fromStdString(path));
    QString reason;
    // The reason is worked out after the failed save from the present state of the path, with the
    // general write failure as the fallback.
    if (file.isDir())
        reason = ConsoleTexts::text("SaveFailedFolder", "a folder of that name is in the way");
    else if (!QFileInfo(file.absolutePath()).isWritable())
        reason = ConsoleTexts::text("SaveFailedReadOnly", "the folder may not be written to");
    else
        reason = ConsoleTexts::text("SaveFailedWrite", "the file could not be written");
    CSFunc::s_S_Debug("DUD: cannot save %s", path.c_str());
    dud::consoleshared::Prompts::show(
        parent, ConsoleTexts::text("Error", "Error"),
        ConsoleTexts::text("SaveFailed", "The configuration could not be saved to %1: %2.\n"
                                         "The changes are kept until the console ends.")
            .arg(file.filePath(), reason));
    // Always false, so the callers can return `saved || reportSaveFailure(...)`.
    return false;
}

} // namespace

bool saveSystemXml(QWidget* parent) {
    const std::string path = systemXmlPath();
    bool saved = false;
    {
        // The lock covers only the save; the inner block releases it before the operator is shown
        // a message.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        saved = CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_Save(path);
    }
    return saved || reportSaveFailure(path, parent);
}

// Takes no lock, unlike the overload above, so a caller passing a shared document must hold its
// lock.
bool saveSystemXml(CXmlObj& document, QWidget* parent) {
    const std::string path = systemXmlPath();
    return document.m_F_b_Save(path) || reportSaveFailure(path, parent);
}

bool createMissingSystemXml(const std::string& folder) {
    const std::string path = systemXmlIn(folder);
    const QFileInfo file(QString::fromStdString(path));
    // exists() follows links and is false for a dangling one, so the link test keeps such a link
    // from being replaced.
    if (file.exists() || file.isSymLink())
        return false;
    // The size passed below leaves out the terminating null byte.
    static constexpr char kEmpty[] = "<root></root>";
    // A failure writes its own line.
    if (!dud::platform::writeFileAtomically(path, kEmpty, sizeof kEmpty - 1, dud::platform::FileAccess::OwnerOnly))
        return false;
    CSFunc::s_S_Debug("DUD: created the configuration file %s", path.c_str());
    return true;
}

// True only when a copy was made. A missing file, one that parses and a failed copy all give false
// with `keptPath` empty; the original stays in place in every case.
bool keepUnreadableSystemXml(const std::string& folder, const QDateTime& now, std::string& keptPath) {
    keptPath.clear();
    const QString path = QString::fromStdString(systemXmlIn(folder));
    if (!QFileInfo(path).isFile())
        return false;
    CXmlObj probe;
    if (probe.m_F_b_LoadXMLFile(path.toStdString()))
        return false;
    const QString kept = path + ".unreadable-" + now.toString("yyyyMMdd-HHmmss");
    // QFile::copy does not overwrite, so a copy kept earlier in the same second has to go first.
    QFile::remove(kept);
    if (!QFile::copy(path, kept)) {
        CSFunc::s_S_Debug("DUD: cannot keep the unreadable %s", path.toUtf8().constData());
        return false;
    }
    keptPath = kept.toStdString();
    return true;
}

} // namespace dud::console
