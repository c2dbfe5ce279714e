#pragma once
// The player's texts: the language text of a key, else the built-in default.

#include <consoleshared/CEnvObj.h>

#include <QString>

#include <string>

namespace dud::consoleplayer::internal {

inline QString text(const std::string& key, const char* defaultText) {
    std::string out;
    CAppEnv::s_objEnv.m_F_n_LoadString(key, out, defaultText);
    return QString::fromStdString(out);
}

} // namespace dud::consoleplayer::internal
