#pragma once
// The element paths and names of the system's XML documents over pugixml (the stand-in for the
// Windows XML DOM): paths are element names joined by "/", walked without XPath; anything else
// is evaluated as an XPath selection. The parser accepts any name when building, so names are
// checked here before a write. Callers include <pugixml.hpp> and link pugixml themselves.

#include <platform/DudPlatformExport.h>

#include <string>
#include <vector>

namespace pugi {
class xml_node;
class xpath_node_set;
} // namespace pugi

namespace dud::platform {

// Whether a UTF-8 text is an XML 1.0 Name, the rule element and attribute names must follow.
DUDPLATFORM_EXPORT bool isXmlName(const std::string& name);

// Whether a text is well-formed UTF-8 holding no control character (C0, DEL, C1) and none of the
// characters XML 1.0 leaves out (U+FFFE, U+FFFF): a value any XML reader takes as it is.
DUDPLATFORM_EXPORT bool isPlainXmlText(const std::string& text);

// A leading "/" drops everything up to and including the second "/" ("/root/NVR" -> "NVR"); a
// path with no second "/" ("/root") stays as it is.
DUDPLATFORM_EXPORT std::string dropFirstXmlSegment(const std::string& path);

// The non-empty parts between the "/" of `path`.
DUDPLATFORM_EXPORT std::vector<std::string> splitXmlPath(const std::string& path);

// Every node the XPath `selection` gives from `context`, in document order; an empty set (and a
// diagnostic line) when the text is not a valid selection.
DUDPLATFORM_EXPORT pugi::xpath_node_set selectXmlNodes(pugi::xml_node context, const std::string& selection);

// The first element in document order that `path` (a plain path or an XPath selection) reaches
// from `context`; a null node when none.
DUDPLATFORM_EXPORT pugi::xml_node selectFirstXmlElement(pugi::xml_node context, const std::string& path);

} // namespace dud::platform
