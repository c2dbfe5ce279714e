/*
 * Loads, queries, edits and saves an XML document held in a pugixml tree. Most calls take a
 * slash-separated path, which findElement resolves from the root element, and some of them create
 * the elements that are missing. The tree sits in a shared Document, so copies of an object and
 * node lists keep it alive together. Calls that free nodes raise the document's generation; a node
 * list compares it with its own before handing out a node and blanks the entries that are gone. A
 * failed load leaves the object closed with an empty document.
 */
#include <common/CXmlObj.h>

#include <platform/XmlPath.h>

#include <platform/AtomicFile.h>
#include <platform/Debug.h>
#include <platform/LeadingNumber.h>
#include <platform/RegularFile.h>

#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <cctype>
#include <exception>
#include <unordered_set>

namespace dud::common::internal {
// The document shared by copies of one CXmlObj and by the node lists taken from it.
struct Document {
    pugi::xml_document doc;
    // The file the document was loaded from; "" when loaded from text.
    std::string location;
    // The encoding the file was read in (UTF-8 for text), so a save keeps a UTF-16 file's byte order.
    pugi::xml_encoding loadedEncoding = pugi::encoding_utf8;
    // Bumped whenever nodes may have been freed, so node lists can drop the ones that are gone.
    uint64_t generation = 0;
};
} // namespace dud::common::internal

using dud::platform::debugLine;
using dud::common::internal::Document;

namespace {

// parse_full keeps comments, processing instructions, the declaration and the doctype as nodes, so
// a save writes them back. White space alone between tags is not kept. parse_fragment accepts text
// or several elements at the top, which is why wellFormedTop has to check afterwards.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_fragment;

// Decimal as the system reads it: white space, a sign, digits up to the first other character;
// saturated to the 32-bit range.
int32_t toInt(const char* s) { return dud::platform::leadingInt(s); }

// Lengths are reported as int32_t, so a longer string is reported as INT32_MAX instead of wrapping
// to a negative number.
int32_t lengthOf(const std::string& s) {
    return s.size() > size_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(s.size());
}

// The text of every descendant in document order, walked without recursion: outside documents
// may nest deeper than the stack allows.
void collectText(pugi::xml_node node, std::string& out) {
    struct Walker : pugi::xml_tree_walker {
        std::string* out;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
                *out += n.value();
            return true;
        }
    } walker;
    walker.out = &out;
    node.traverse(walker);
}

// The name the DOM gives a node.
std::string domName(pugi::xml_node n) {
    switch (n.type()) {
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    default: return n.name();
    }
}

// One element at the top and no text beside it: what the parser leaves unchecked.
bool wellFormedTop(const pugi::xml_document& doc) {
    int elements = 0;
    for (pugi::xml_node n : doc.children()) {
        if (n.type() == pugi::node_element)
            ++elements;
        else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            return false;
    }
    // An empty input gets past the parser because of parse_fragment and is refused here, with a
    // count of 0.
    return elements == 1;
}

// A document is written in the encoding its declaration names (UTF-8 when it names none); a
// UTF-16 file keeps the byte order it was read in.
pugi::xml_encoding declaredEncoding(const pugi::xml_document& doc, pugi::xml_encoding loaded) {
    for (pugi::xml_node n : doc.children()) {
        if (n.type() != pugi::node_declaration)
            continue;
        const QString enc = QString::fromUtf8(n.attribute("encoding").value()).toLower();
        if (enc == "utf-16be")
            return pugi::encoding_utf16_be;
        // Plain "utf-16" names no byte order, so the one found at load decides: big-endian stays
        // big-endian, anything else becomes little-endian. "utf-16le" is little-endian whatever
        // was loaded.
        if (enc.startsWith("utf-16"))
            return loaded == pugi::encoding_utf16_be && enc == "utf-16" ? pugi::encoding_utf16_be
                                                                         : pugi::encoding_utf16_le;
        if (enc == "iso-8859-1" || enc == "latin1")
            return pugi::encoding_latin1;
    }
    return pugi::encoding_utf8;
}

// "scheme://..." as URLs start; a file path does not.
bool hasUrlScheme(const std::string& path) {
    const size_t end = path.find("://");
    if (end == std::string::npos || end < 2 || !std::isalpha(static_cast<unsigned char>(path[0])))
        return false;
    for (size_t i = 1; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// Collects the output in memory; pugixml may deliver it in several pieces, so each is appended.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

} // namespace

// Returns an empty node for an index out of range and for a node that has been removed. Entries
// are blanked, not erased, so the other nodes keep their index.
pugi::xml_node CXmlNodeList::m_F_p_GetItem(size_t index) const {
    if (index >= m_vNodes.size() || !m_pDoc)
        return {};
    if (m_nGeneration != m_pDoc->generation) {
        // Nodes removed since the list was made are freed: keep only those still in the tree.
        std::unordered_set<const void*> live;
        struct Walker : pugi::xml_tree_walker {
            std::unordered_set<const void*>* live;
            bool for_each(pugi::xml_node& n) override {
                live->insert(n.internal_object());
                return true;
            }
        } walker;
        walker.live = &live;
        // The whole tree is walked once for each change of generation, not for each call. The
        // stored handles are compared by address only, since reading through a handle whose node
        // was freed would be invalid.
        m_pDoc->doc.traverse(walker);
        for (pugi::xml_node& n : m_vNodes)
            if (!live.count(n.internal_object()))
                n = pugi::xml_node();
        m_nGeneration = m_pDoc->generation;
    }
    return m_vNodes[index];
}

CXmlObj::CXmlObj() = default;

CXmlObj::~CXmlObj() { m_bOpen = false; }

// A copy shares the document, so an edit through one object shows in the other. The open flag is
// its own: closing one leaves the other open, and a load gives the loading object a new document
// while the other keeps the old one.
CXmlObj::CXmlObj(const CXmlObj& other) = default;

CXmlObj& CXmlObj::operator=(const CXmlObj& other) = default;

// Makes a new Document instead of emptying the present one, because copies and node lists may
// still hold that one. The object stays closed until load has succeeded.
bool CXmlObj::freshDocument() {
    m_bOpen = false;
    try {
        m_pDoc = std::make_shared<Document>();
    } catch (const std::bad_alloc&) {
        m_pDoc.reset();
        debugLine("CXmlObj: out of memory for a new document");
        return false;
    }
    return true;
}

// A refused load also drops the earlier content, so the result is the same as after a parse error.
// When freshDocument fails it has already written its own line.
bool CXmlObj::refuseLoad(const std::string& why) {
    if (freshDocument())
        debugLine("CXmlObj: " + why);
    return false;
}

bool CXmlObj::load(const std::string& bytes, const std::string& location, bool fromFile) {
    if (!freshDocument())
        return false;
    // A file is read in the encoding its byte-order mark and declaration name. A text is already
    // ours, UTF-8, whatever its declaration says: decoding it again would garble every non-ASCII
    // character on each load and save.
    pugi::xml_parse_result r = m_pDoc->doc.load_buffer(bytes.data(), bytes.size(), kParseOptions,
                                                       fromFile ? pugi::encoding_auto : pugi::encoding_utf8);
    if (!r) {
        debugLine("CXmlObj: cannot load " + (fromFile ? location : std::string("text")) + ": " +
                  r.description() + " at offset " + std::to_string(r.offset));
        // After an error pugixml keeps the part it had parsed; the reset discards it.
        m_pDoc->doc.reset();
        return false;
    }
    if (!wellFormedTop(m_pDoc->doc)) {
        debugLine("CXmlObj: cannot load " + (fromFile ? location : std::string("text")) +
                  ": not exactly one root element");
        m_pDoc->doc.reset();
        return false;
    }
    // Set only on success, so after a failed load there is no path that a save could fall back to.
    m_pDoc->location = location;
    m_pDoc->loadedEncoding = r.encoding;
    m_bOpen = true;
    return true;
}

bool CXmlObj::m_F_b_LoadXML(const std::string& xml) { return load(xml, {}, false); }

bool CXmlObj::m_F_b_LoadXMLFile(const std::string& path) {
    std::string local = path;
    if (hasUrlScheme(path)) {
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(path));
        if (!url.isLocalFile())
            return refuseLoad("only local files load, not " + url.scheme().toStdString() + " URLs");
        local = url.toLocalFile().toStdString();
    }
    // Saving with an empty path later goes back to this file, whatever the working folder is then.
    if (!local.empty())
        local = QFileInfo(QString::fromStdString(local)).absoluteFilePath().toStdString();
    // Nothing but a regular file is read: a FIFO nobody writes would hold the load for ever, and a
    // folder's or a device's size is no length to allocate.
    const dud::platform::WholeFile file = dud::platform::readRegularFile(local);
    if (file.outcome != dud::platform::WholeFile::Outcome::Read)
        return refuseLoad("cannot load " + local + ": " + dud::platform::describe(file));
    return load(file.bytes, local, true);
}

// Only the flag changes. The tree stays in memory, so node lists already handed out still work,
// while path calls on this object find nothing until the next load.
bool CXmlObj::m_F_b_Close() {
    m_bOpen = false;
    return true;
}

bool CXmlObj::m_F_b_Save(const std::string& path) {
    if (!m_bOpen)
        return false;
    // An empty path means the file the document came from. A document loaded from text has none,
    // so the save then fails. Saving under another path does not change the remembered one.
    const std::string target = path.empty() ? m_pDoc->location : path;
    if (target.empty())
        return false;
    const pugi::xml_encoding enc = declaredEncoding(m_pDoc->doc, m_pDoc->loadedEncoding);
    // Without format_no_declaration pugixml would add a declaration to a document that has none.
    // One that was loaded is a node of the tree and is written all the same.
    unsigned flags = pugi::format_raw | pugi::format_no_declaration;
    // UTF-16 output starts with a byte-order mark, from which the next load can tell the byte
    // order.
    if (enc == pugi::encoding_utf16_le || enc == pugi::encoding_utf16_be)
        flags |= pugi::format_write_bom;
    // The text is built completely in memory first, so running out of memory here leaves the
    // target file untouched.
    StringWriter w;
    try {
        m_pDoc->doc.save(w, "", flags, enc);
    } catch (const std::bad_alloc&) {
        debugLine("CXmlObj: out of memory writing " + target);
        return false;
    }
    // The file may carry stored passwords: no full copy may stay behind under another name, and
    // the file is the user's alone whatever mode a copy or a restore left on it.
    return dud::platform::writeFileAtomically(target, w.out.data(), w.out.size(),
                                              dud::platform::FileAccess::OwnerOnly);
}

// The text is UTF-8 whatever the declaration says, which is also how m_F_b_LoadXML reads it, so
// the two can be used as a round trip.
std::string CXmlObj::m_F_s_GetXML() const {
    if (!m_bOpen)
        return {};
    StringWriter w;
    try {
        m_pDoc->doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // The move is explicit because a plain return would copy a member of a local object.
    return std::move(w.out);
}

// Writes out the whole document just to measure it, in UTF-8 bytes and not characters. A caller
// that needs the text as well should take its size instead.
int32_t CXmlObj::m_F_n_GetXML_Length() const { return lengthOf(m_F_s_GetXML()); }

std::shared_ptr<pugi::xml_document> CXmlObj::m_F_p_GetDOC() {
    if (!m_pDoc)
        return {};
    // The caller may remove nodes through it.
    ++m_pDoc->generation;
    // The returned pointer addresses the inner pugixml document but shares ownership of the whole
    // Document, so it stays valid after this object loads another one or is destroyed. It is also
    // returned while the object is closed.
    return std::shared_ptr<pugi::xml_document>(m_pDoc, &m_pDoc->doc);
}

// A load guarantees a root element, so an open document lacks one only after it was edited through
// m_F_p_GetDOC. It then gets an element called "root", which means that even a lookup can change
// the tree.
pugi::xml_node CXmlObj::rootElement() const {
    if (!m_bOpen)
        return {};
    if (pugi::xml_node root = m_pDoc->doc.document_element())
        return root;
    return m_pDoc->doc.append_child("root");
}

bool CXmlObj::createPath(const std::string& path) const {
    if (!m_bOpen || path.empty())
        return false;
    // All names are checked before anything is added, so a bad last segment does not leave the
    // first ones behind as empty elements.
    const std::vector<std::string> parts = dud::platform::splitXmlPath(path);
    for (const std::string& p : parts)
        if (!dud::platform::isXmlName(p)) {
            debugLine("CXmlObj: \"" + p + "\" is not an element name");
            return false;
        }
    pugi::xml_node cur = rootElement();
    for (const std::string& p : parts) {
        // Existing elements are reused, the first of each name: for "a/b" with "a" present only
        // "b" is added.
        pugi::xml_node next = cur.child(p.c_str());
        if (!next)
            next = cur.append_child(p.c_str());
        if (!next)
            return false;
        cur = next;
    }
    return true;
}

// Resolves a path for the other methods. The first segment stands for the root element and is not
// compared with its name here, so "cfg/net/ip" looks for "net/ip" below the root, and a path with
// nothing left gives the root itself. With create set, a missing path is built by createPath.
// Returns an empty node when the object is closed or nothing is found; pugixml lets callers query
// such a node and get empty results.
pugi::xml_node CXmlObj::findElement(const std::string& rawPath, bool create) const {
    pugi::xml_node root = rootElement();
    if (!root)
        return {};
    const std::string path = dud::platform::dropFirstXmlSegment(rawPath);
    if (path.empty())
        return root;
    pugi::xml_node found = dud::platform::selectFirstXmlElement(root, path);
    // Searching again returns the same element that a later lookup of this path will find.
    if (!found && create && createPath(path))
        found = dud::platform::selectFirstXmlElement(root, path);
    return found;
}

pugi::xml_node CXmlObj::m_F_o_GetElement(const std::string& path) const {
    return findElement(path, false);
}

// Returns the length of the attribute's value and never creates anything. A return of 0 has two
// meanings: a missing attribute leaves the default in out, while a present but empty one leaves
// out empty.
int32_t CXmlObj::m_F_n_GetValue(const std::string& path, const std::string& attr, std::string& out,
                                const std::string& defaultValue) const {
    out = defaultValue;
    if (path.empty() || attr.empty())
        return 0;
    pugi::xml_attribute a = findElement(path, false).attribute(attr.c_str());
    if (!a)
        return 0;
    out = a.value();
    return lengthOf(out);
}

std::string CXmlObj::m_F_s_GetValue(const std::string& path, const std::string& attr,
                                    const std::string& defaultValue) const {
    std::string out;
    m_F_n_GetValue(path, attr, out, defaultValue);
    return out;
}

int32_t CXmlObj::m_F_n_GetValueInt(const std::string& path, const std::string& attr,
                                   int32_t defaultValue) const {
    if (path.empty() || attr.empty())
        return defaultValue;
    pugi::xml_attribute a = findElement(path, false).attribute(attr.c_str());
    // An empty value counts as missing here, unlike in s_F_n_GetNodeValInt, where it goes to
    // toInt.
    if (!a || !*a.value())
        return defaultValue;
    return toInt(a.value());
}

bool CXmlObj::m_F_b_SetValue(const std::string& path, const std::string& attr,
                             const std::string& value) {
    if (attr.empty() || !m_bOpen)
        return false;
    // Checked before findElement, which would otherwise have created the path for an attribute
    // that is then refused.
    if (!dud::platform::isXmlName(attr)) {
        debugLine("CXmlObj: \"" + attr + "\" is not an attribute name");
        return false;
    }
    pugi::xml_node el = findElement(path, true);
    if (!el)
        return false;
    pugi::xml_attribute a = el.attribute(attr.c_str());
    if (!a)
        a = el.append_attribute(attr.c_str());
    return a && a.set_value(value.c_str());
}

bool CXmlObj::m_F_b_SetValue(const std::string& path, const std::string& attr, int32_t value) {
    return m_F_b_SetValue(path, attr, std::to_string(value));
}

// Joins the text of the element and everything below it. A missing element is created, so this
// call can change the document, and out is then empty. The default survives only when the path is
// empty or the element can be neither found nor made.
int32_t CXmlObj::m_F_n_GetText(const std::string& path, std::string& out,
                               const std::string& defaultValue) {
    out = defaultValue;
    if (path.empty())
        return 0;
    pugi::xml_node el = findElement(path, true);
    if (!el)
        return 0;
    out.clear();
    collectText(el, out);
    return lengthOf(out);
}

int32_t CXmlObj::m_F_n_SetText(const std::string& path, const std::string& text) {
    if (path.empty())
        return 0;
    pugi::xml_node el = findElement(path, true);
    if (!el)
        return 0;
    // All children go, nested elements included, not just the text. Node lists may hold some of
    // them, hence the new generation.
    if (el.first_child()) {
        el.remove_children();
        ++m_pDoc->generation;
    }
    // An empty text adds no node; the element just stays empty, and that counts as success.
    if (!text.empty() && !el.append_child(pugi::node_pcdata).set_value(text.c_str()))
        return 0;
    return 1;
}

// Succeeds without adding anything when the element already exists, so it cannot be used to append
// a second one of the same name.
bool CXmlObj::m_F_b_AddNods(const std::string& path, const std::string& name) {
    if (name.empty())
        return false;
    return bool(findElement(path.empty() ? name : path + "/" + name, true));
}

bool CXmlObj::m_F_b_RemoveNods(const std::string& path, const std::string& name) {
    if (path.empty() || name.empty())
        return false;
    pugi::xml_node parent = findElement(path, false);
    if (!parent)
        return false;
    pugi::xml_node child = dud::platform::selectFirstXmlElement(parent, name);
    // The name is searched like a path and could match deeper down, but remove_child works only on
    // a direct child of the parent.
    if (!child || child.parent() != parent)
        return false;
    ++m_pDoc->generation;
    return parent.remove_child(child);
}

// Renames by building: an element with the new name is appended as the last child, receives the
// attributes and child elements of the old one, and the old one is removed. The element therefore
// moves behind its siblings, and handles to the old one are no longer valid.
bool CXmlObj::m_F_b_RenameNods(const std::string& path, const std::string& oldName,
                               const std::string& newName) {
    if (path.empty() || oldName.empty() || newName.empty())
        return false;
    pugi::xml_node parent = findElement(path, false);
    if (!parent)
        return false;
    if (!dud::platform::isXmlName(newName)) {
        debugLine("CXmlObj: \"" + newName + "\" is not an element name");
        return false;
    }
    // Renaming to the same name would remove the element; leave it as it is.
    if (oldName == newName)
        return true;
    // An element that already has the new name is replaced, not merged. Only the first is removed;
    // if the parent holds another, the lookup below finds it and it receives the content.
    if (pugi::xml_node existing = parent.child(newName.c_str())) {
        ++m_pDoc->generation;
        parent.remove_child(existing);
    }
    pugi::xml_node renamed = parent.child(newName.c_str());
    if (!renamed)
        renamed = parent.append_child(newName.c_str());
    pugi::xml_node old = parent.child(oldName.c_str());
    if (!renamed || !old)
        return true;
    for (pugi::xml_attribute a : old.attributes()) {
        pugi::xml_attribute to = renamed.attribute(a.name());
        if (!to)
            to = renamed.append_attribute(a.name());
        to.set_value(a.value());
    }
    // append_move relinks a child instead of copying it, so each pass brings up the next first
    // child, and handles to the moved nodes stay valid. The loop ends when no child is left or at
    // the first one that is not an element.
    while (old.first_child().type() == pugi::node_element)
        renamed.append_move(old.first_child());
    ++m_pDoc->generation;
    parent.remove_child(old);
    return true;
}

// Appends to keys without clearing it and returns its total size: with 2 entries already there and
// 3 children the result is 5. Text and comments are listed too, under their DOM names. An empty
// path returns 0 and leaves keys alone.
int32_t CXmlObj::m_F_n_GetChildKey(const std::string& path, std::vector<std::string>& keys) const {
    if (path.empty())
        return 0;
    for (pugi::xml_node c : findElement(path, false).children())
        keys.push_back(domName(c));
    return keys.size() > size_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(keys.size());
}

// Remembers the child elements of a path for m_F_n_GetSelectedChildItemAttr and returns their
// number. Missing elements on the path are created, which then gives 0 children.
int32_t CXmlObj::m_F_n_SelectChildNodes(const std::string& path) {
    if (path.empty())
        return 0;
    pugi::xml_node el = findElement(path, true);
    if (!el)
        return 0;
    auto list = std::make_shared<CXmlNodeList>();
    list->m_pDoc = m_pDoc;
    list->m_nGeneration = m_pDoc->generation;
    for (pugi::xml_node c : el.children())
        if (c.type() == pugi::node_element)
            list->m_vNodes.push_back(c);
    // Replaced only at the end, so a call that fails keeps the earlier selection.
    m_pSelection = std::move(list);
    return static_cast<int32_t>(m_pSelection->m_vNodes.size());
}

// Reads from the last selection, counting from 0. The length returned is 0 for a bad index, a
// removed element, and a missing or empty attribute alike. elementName is written only when the
// element exists, so a caller that clears it beforehand can tell these cases apart.
int32_t CXmlObj::m_F_n_GetSelectedChildItemAttr(int32_t index, const std::string& attr,
                                                std::string& value, std::string& elementName) {
    value.clear();
    if (!m_bOpen || !m_pSelection || index < 0)
        return 0;
    pugi::xml_node el = m_pSelection->m_F_p_GetItem(static_cast<size_t>(index));
    if (!el)
        return 0;
    elementName = el.name();
    if (!attr.empty())
        if (pugi::xml_attribute a = el.attribute(attr.c_str()))
            value = a.value();
    return lengthOf(value);
}

// Runs the selection on the whole document, without dropping a first segment as findElement does.
// A null result means a closed object or an empty selection; no match gives a list without
// entries. The list keeps the document alive by itself.
std::shared_ptr<const CXmlNodeList> CXmlObj::m_S_SelectNodesByKey(const std::string& selection) const {
    if (!m_bOpen || selection.empty())
        return {};
    auto list = std::make_shared<CXmlNodeList>();
    list->m_pDoc = m_pDoc;
    list->m_nGeneration = m_pDoc->generation;
    // An XPath result may also be an attribute, for which node() is empty; those are left out.
    for (const pugi::xpath_node& n : dud::platform::selectXmlNodes(m_pDoc->doc, selection))
        if (n.node())
            list->m_vNodes.push_back(n.node());
    return list;
}

// Works on a node taken from a list and needs no open object. An empty node or a missing attribute
// gives the default, but an attribute that is present and empty gives an empty string.
void CXmlObj::s_S_GetNodeVal(pugi::xml_node node, const std::string& attr, std::string& out,
                             const std::string& defaultValue) {
    pugi::xml_attribute a = attr.empty() ? pugi::xml_attribute() : node.attribute(attr.c_str());
    out = a ? a.value() : defaultValue;
}

// The default is used only when the attribute is missing.
int32_t CXmlObj::s_F_n_GetNodeValInt(pugi::xml_node node, const std::string& attr,
                                     int32_t defaultValue) {
    pugi::xml_attribute a = attr.empty() ? pugi::xml_attribute() : node.attribute(attr.c_str());
    return a ? toInt(a.value()) : defaultValue;
}
