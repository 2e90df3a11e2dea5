#pragma once
// A parameterised test's name made of what its parameter prints as (its
// PrintTo): letters and digits kept, quotes and leading signs dropped, "+"
// and "-" spelt out, a blank or any other character an underscore
// ("/config /showform" is "config_showform", " /config" "_config", "-1" "Minus1").
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testsupport {

inline std::string TestNameOfText(const std::string& text) {
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        else if (c == '+') name += "Plus";
        else if (c == '-') name += "Minus";
        else if (c == ' ' || (c != '"' && !name.empty())) name += '_';
    }
    return name.empty() ? "Empty" : name;
}

struct PrintedName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return TestNameOfText(testing::PrintToString(info.param));
    }
};

// A command line as a test name: a leading "/" dropped, other signs spelt
// out ("-Config" is "DashConfig", "/config /showform" "configBlankSlashshowform").
inline std::string CommandLineName(const std::string& line) {
    std::string name;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        else if (c == '/') name += at == 0 ? "" : "Slash";
        else if (c == ' ') name += "Blank";
        else if (c == '\t') name += "Tab";
        else if (c == '"') name += "Quote";
        else if (c == '-') name += "Dash";
        else name += 'X';
    }
    return name.empty() ? "Empty" : name;
}

// For a parameter with the member commandLine.
struct CommandLineParamName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return CommandLineName(info.param.commandLine);
    }
};

}  // namespace testsupport
