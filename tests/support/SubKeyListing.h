#pragma once
// A key's subkeys listed two ways: until the enumeration answers 259, and as
// a Windows caller that sizes its work from RegQueryInfoKeyA lists them (as
// many indexes as the count, a name buffer of the longest name and its NUL).
#include <optional>
#include <string>
#include <vector>

#include "platform/api/Registry.h"

namespace testsupport {

struct SubKeyListing {
    std::vector<std::string> enumerated;  // until 259
    std::vector<std::string> sized;       // by RegQueryInfoKeyA's figures
    win::DWORD count = 0;
    win::DWORD longest = 0;
};

// Nothing when the key does not open or an enumeration answers another error.
inline std::optional<SubKeyListing> ListSubKeys(const std::string& path, win::REGSAM view = win::KEY_WOW64_64KEY) {
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ | view, &key) != 0)
        return std::nullopt;
    SubKeyListing listing;
    bool failed = win::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &listing.count, &listing.longest, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr) != 0;
    std::vector<char> name(listing.longest + 1);
    for (win::DWORD index = 0; !failed && index < listing.count; ++index) {
        win::DWORD length = listing.longest + 1;
        failed = win::RegEnumKeyExA(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != 0;
        if (!failed) listing.sized.emplace_back(name.data(), length);
    }
    char any[256];
    win::LONG answer = 0;
    for (win::DWORD index = 0; !failed && (answer = win::RegEnumKeyA(key, index, any, sizeof any)) == 0; ++index)
        listing.enumerated.emplace_back(any);
    win::RegCloseKey(key);
    if (failed || answer != static_cast<win::LONG>(win::ERROR_NO_MORE_ITEMS)) return std::nullopt;
    return listing;
}

}  // namespace testsupport
