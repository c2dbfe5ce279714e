#pragma once
// The shown texts of the recorder setup and camera pages: looked up by key in the recorder
// object's page language table (lang_ENVR_*.xml) with the English default for a missing key, and
// the English default itself when no table is loaded (a sheet is never left without a title,
// buttons or tab labels). Field labels get " : ". GUI thread only.

#include <devices/VessamonExport.h>

#include <QString>

class CWndNvrBase;

namespace dud::devices {

VESSAMON_EXPORT QString setupText(const CWndNvrBase* nvr, const char* key, const char* defaultText);
// setupText followed by " : ", for the label of a field.
VESSAMON_EXPORT QString setupLabel(const CWndNvrBase* nvr, const char* key, const char* defaultText);

} // namespace dud::devices
