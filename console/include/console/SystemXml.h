#pragma once
// Helpers around the console's system.xml that every configuration dialog uses: record numbers,
// saved tile orders, the editing cycle and saving. The document itself is the environment's
// (CAppEnv::s_objEnv.m_F_p_GetMemSysXML()); the console uses it on the GUI thread only.

#include <common/CXmlObj.h>

#include <QDateTime>
#include <QString>

#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace dud::console {

// ---- record numbers ("N%03d", "C%03d", "D%03d", "G%03d", "U%03d": one letter, then digits)

// The number of a record element name: the digits after its first character; -1 when the name
// is not one letter followed by one to three digits.
int recordNumber(const std::string& elementName);

// The number for a new record among `elementNames` (names that are not record names are ignored):
// 0 when there is none; else the largest number plus one while that stays below `limit`; else the
// smallest number below `limit` that no record uses; -1 when every number below `limit` is used.
int newRecordNumber(const std::vector<std::string>& elementNames, int limit);
// The same over the child elements of `parentPath` in `doc`.
int newRecordNumber(const CXmlObj& doc, const std::string& parentPath, int limit);

// ---- saved tile orders ("Div%02d": "%03d:%03d" per tile, joined by ","; "-01:-01" empty)

struct TileCamera {
    int nvr = -1;
    int cam = -1;
    bool operator==(const TileCamera&) const = default;
};

// "Div00" to "Div06"; "" for a layout outside 0-6.
std::string divAttributeName(int layout);
// The saved form of `tiles`: a tile whose recorder is outside 0-15 or camera outside 0-63 is
// written as empty ("-01:-01").
std::string formatTileOrder(const std::vector<TileCamera>& tiles);
// The tiles of a saved order, exactly `tileCount` of them: items that are not two whole numbers
// "a:b" within 0-15 and 0-63, and items missing at the end, are empty tiles; items beyond
// `tileCount` are dropped. False (and `tiles` all empty) for an empty text: no saved order.
bool parseTileOrder(const std::string& text, int tileCount, std::vector<TileCamera>& tiles);

// ---- the editing cycle of a configuration dialog

// Step 1: the dialog's working document becomes a copy of `from`. False when `from` is not open.
bool beginEdit(const CXmlObj& from, CXmlObj& working);
// OK: `into` is closed and loaded again from the working document's text. False (and `into`
// unchanged) when the working document is not open or its text does not load.
bool commitEdit(const CXmlObj& working, CXmlObj& into);
// Cancel: the working document is closed and dropped.
void cancelEdit(CXmlObj& working);

// ---- the file

// "<configuration folder>system.xml".
std::string systemXmlPath();

// Saves the environment's document to systemXmlPath(). On failure the operator is told why in a
// message box over `parent` (GUI thread) and the document in memory keeps every change; false.
bool saveSystemXml(QWidget* parent);
// The same for a dialog's working document, saved as the configuration's system.xml.
bool saveSystemXml(CXmlObj& document, QWidget* parent);

// When `folder`/system.xml is missing (a first start), writes an empty configuration there, the
// user's alone, and says so in one line naming the file: read before it exists, it would be
// reported as a file that cannot be loaded by the console and by each service it starts. False
// when the file exists or cannot be written.
bool createMissingSystemXml(const std::string& folder);

// When `folder`/system.xml exists but does not parse, copies it to
// "system.xml.unreadable-<yyyyMMdd-HHmmss of now>" beside it and returns true with that path in
// `keptPath`. False when the file is missing or parses (or the copy fails: `keptPath` stays "").
bool keepUnreadableSystemXml(const std::string& folder, const QDateTime& now, std::string& keptPath);

} // namespace dud::console
