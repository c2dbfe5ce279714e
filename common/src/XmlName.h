#pragma once
// Whether a UTF-8 text is an XML 1.0 Name, the rule element and attribute names must follow.
// The parser under CXmlObj accepts any name when building, so names are checked before a write.

#include <string>

namespace dud::xml {

bool isName(const std::string& name);

} // namespace dud::xml
