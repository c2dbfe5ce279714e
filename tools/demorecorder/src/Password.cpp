/*
 * Picks the password from the first source present and stops there, so a file that cannot be
 * opened fails without trying the later ones, leaving `password` untouched.
 */
#include "Password.h"

#include <fstream>

namespace dud::demorecorder {

bool resolvePassword(const std::optional<std::string>& given, const std::string& file, const char* environment,
                     std::string& password) {
    if (given) {
        password = *given;
        return true;
    }
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return false;
        std::string line;
        std::getline(in, line);
        // getline drops only the "\n", so a file line "abc\r\n" still ends in "\r" here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        password = line;
        return true;
    }
    password = environment ? environment : kDefaultPassword;
    return true;
}

} // namespace dud::demorecorder
