/*
 * Turns a layout index into its display name through the shared name table.
 */
#include "DivGroupShared.h"

#include <consoleshared/CPreDef.h>

namespace dud::console::internal {

QString layoutName(int layout) {
    return tableName(CPreDef::s_sDivisionName, int(std::size(CPreDef::s_sDivisionName)), layout);
}

} // namespace dud::console::internal
