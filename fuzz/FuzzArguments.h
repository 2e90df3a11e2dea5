#pragma once
// A command line's arguments from a fuzz input: one argument per line, the
// last one without its line end. The arguments come after those given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzhost {

inline std::vector<std::string> ArgumentLines(const std::uint8_t* data, std::size_t size,
                                              std::vector<std::string> arguments = {}) {
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c != '\n') {
            word += c;
            continue;
        }
        arguments.push_back(word);
        word.clear();
    }
    if (!word.empty()) arguments.push_back(word);
    return arguments;
}

}  // namespace fuzzhost
