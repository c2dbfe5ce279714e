#pragma once
// The XML document of the console family: one document in memory whose values are read and
// written by slash paths below the root element.
//
// Paths: a leading "/" drops the first segment ("/root/NVR/N001" and "NVR/N001" are the same
// element); other paths are relative to the root element; each step takes the first matching child
// element. Setting an attribute, reading or setting element text, adding a node and selecting child
// nodes create missing elements; reading an attribute does not. A new document is made by loading
// "<root></root>".
//
// Texts are UTF-8; lengths are in bytes of that text. Nothing throws to the caller: an invalid
// element or attribute name, or a failed DOM operation, gives the operation's failure result and
// leaves the document as it was.
//
// Copies share one document (a change through either is seen by both) but keep their own open flag.
// One object, and every copy sharing its document, is used by one thread at a time.

#include <common/TundrelExport.h>

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dud::common::internal {
struct Document;
}

// The elements chosen by CXmlObj::m_S_SelectNodesByKey; keeps their document alive.
class TUNDREL_EXPORT CXmlNodeList {
public:
    size_t m_F_n_GetLength() const { return m_vNodes.size(); }
    // The index-th node; a null node when the index is outside the list.
    pugi::xml_node m_F_p_GetItem(size_t index) const;

private:
    friend class CXmlObj;
    std::shared_ptr<dud::common::internal::Document> m_pDoc;
    // Nodes freed since the list was made are replaced by null nodes on the next read.
    mutable std::vector<pugi::xml_node> m_vNodes;
    mutable uint64_t m_nGeneration = 0;
};

class TUNDREL_EXPORT CXmlObj {
public:
    CXmlObj();
    ~CXmlObj();
    CXmlObj(const CXmlObj& other);
    CXmlObj& operator=(const CXmlObj& other);

    // Both loads clear the open flag first and replace the document by a new one; true and open
    // when the text parses as one well-formed document. A text is always read as UTF-8, whatever
    // encoding its declaration names (it is text of ours, already decoded). A file is read in the
    // encoding its byte-order mark or declaration names (UTF-8, UTF-16, ISO-8859-1); `path` is a
    // file path or a "file:" URL. Only a regular file (or a link to one) is read: a folder, a FIFO
    // or a device is refused before a byte is read, with a diagnostic line like every failed load.
    bool m_F_b_LoadXML(const std::string& xml);
    bool m_F_b_LoadXMLFile(const std::string& path);
    bool m_F_b_IsOpen() const { return m_bOpen; }
    // Closes without dropping the document (m_F_p_GetDOC still returns it); always true.
    bool m_F_b_Close();
    // Writes the document to `path`, or to the file it was loaded from when `path` is empty, by
    // replacing the file as a whole (a crash never leaves half a file), in the encoding the
    // document's declaration names (UTF-8 without one), with mode 0600 (documents hold passwords).
    // False when not open, when there is no path, or when the file cannot be written.
    bool m_F_b_Save(const std::string& path);
    // The whole document as XML text; "" (0) when not open.
    std::string m_F_s_GetXML() const;
    int32_t m_F_n_GetXML_Length() const;
    // The document itself, null before the first load; the open flag is not consulted. Nodes removed
    // through it invalidate the current selection's nodes (select again).
    std::shared_ptr<pugi::xml_document> m_F_p_GetDOC();

    // The element at `path` (the root element for ""), null when missing or not open; never
    // creates. Valid until the document changes.
    pugi::xml_node m_F_o_GetElement(const std::string& path) const;

    // The attribute at `path` into `out` and its length; out = default and 0 when the element or
    // the attribute is missing or an argument is empty. Never creates elements.
    int32_t m_F_n_GetValue(const std::string& path, const std::string& attr, std::string& out,
                           const std::string& defaultValue) const;
    std::string m_F_s_GetValue(const std::string& path, const std::string& attr,
                               const std::string& defaultValue) const;
    // The attribute as a decimal integer; the default when missing or empty, 0 when not numeric.
    int32_t m_F_n_GetValueInt(const std::string& path, const std::string& attr,
                              int32_t defaultValue) const;
    // Sets the attribute, creating missing elements; an empty path means the root element.
    bool m_F_b_SetValue(const std::string& path, const std::string& attr, const std::string& value);
    bool m_F_b_SetValue(const std::string& path, const std::string& attr, int32_t value);
    // The element's text into `out` and its length; the read creates a missing path.
    // out = default and 0 when there is no element.
    int32_t m_F_n_GetText(const std::string& path, std::string& out, const std::string& defaultValue);
    // Replaces the element's content by the text, creating missing elements; 1 when done, else 0.
    int32_t m_F_n_SetText(const std::string& path, const std::string& text);
    // Makes sure child `name` of the element at `path` (the root element for "") exists.
    bool m_F_b_AddNods(const std::string& path, const std::string& name);
    // Removes the first child element `name`; true when one was removed.
    bool m_F_b_RemoveNods(const std::string& path, const std::string& name);
    // Replaces child `oldName` by a child `newName` at the end of the parent, carrying the
    // attributes and the leading element children; true when the parent exists.
    bool m_F_b_RenameNods(const std::string& path, const std::string& oldName,
                          const std::string& newName);
    // Appends the DOM names of all child nodes ("#text" and "#comment" included); the list's count.
    int32_t m_F_n_GetChildKey(const std::string& path, std::vector<std::string>& keys) const;
    // Keeps the child elements of the element (created when missing) as the current selection;
    // their number.
    int32_t m_F_n_SelectChildNodes(const std::string& path);
    // Name and attribute of the index-th selected element; the value's length (0 and "" when the
    // index is outside the selection or the element is gone).
    int32_t m_F_n_GetSelectedChildItemAttr(int32_t index, const std::string& attr, std::string& value,
                                           std::string& elementName);
    // The elements selected from the document node ("/root/IPC"); null when not open or the
    // selection text is not valid.
    std::shared_ptr<const CXmlNodeList> m_S_SelectNodesByKey(const std::string& selection) const;

    // out = the node's attribute, or the default when the node or the attribute is missing.
    static void s_S_GetNodeVal(pugi::xml_node node, const std::string& attr, std::string& out,
                               const std::string& defaultValue);
    // The attribute as a decimal integer (empty gives 0); the default when node or attribute missing.
    static int32_t s_F_n_GetNodeValInt(pugi::xml_node node, const std::string& attr,
                                       int32_t defaultValue);

private:
    pugi::xml_node rootElement() const;
    pugi::xml_node findElement(const std::string& path, bool create) const;
    bool createPath(const std::string& path) const;
    // Closes and gives the object a new, empty document; false (with a diagnostic line) when there
    // is no memory for one.
    bool freshDocument();
    // A load refused before anything was parsed: closed, a new document, `why` on the debug output.
    bool refuseLoad(const std::string& why);
    // Parses `bytes`: a file's in the encoding they declare, a text's as UTF-8.
    bool load(const std::string& bytes, const std::string& location, bool fromFile);

    std::shared_ptr<dud::common::internal::Document> m_pDoc;
    bool m_bOpen = false;
    std::shared_ptr<CXmlNodeList> m_pSelection;
};
