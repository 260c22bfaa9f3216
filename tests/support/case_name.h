// Names of parameterised test cases, made from the case's own description so
// that a failure and a ctest line say which case it was:
//   "09h runs over the row end" -> "09hRunsOverTheRowEnd"
#pragma once

#include <cctype>
#include <string>

namespace case_name {

// Letters and digits of the text, each word starting with a capital; at most
// `limit` characters.
inline std::string of(const std::string& text, size_t limit = 40) {
    std::string name;
    bool wordStart = true;
    for (unsigned char c : text) {
        if (!std::isalnum(c)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? char(std::toupper(c)) : char(c);
        wordStart = false;
        if (name.size() == limit) break;
    }
    return name.empty() ? std::string("Unnamed") : name;
}

}  // namespace case_name
