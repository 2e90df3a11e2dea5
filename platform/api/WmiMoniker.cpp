/*
 * Turns the text of a winmgmts moniker into a Moniker: after the prefix come an optional brace
 * block of security settings, then an optional server, a namespace and an object path.
 * ParseMoniker hands the brace contents to ReadSecuritySettings, which splits them with
 * SplitSettings and gives each item to ReadSetting or ReadPrivileges. The rest goes to
 * ReadObjectPath. Any malformed part raises MK_E_SYNTAX, and parts left out keep the Moniker's
 * defaults.
 */
#include "platform/api/WmiMoniker.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "platform/api/Environment.h"
#include "platform/api/RuntimeError.h"
#include "platform/host/Text.h"

namespace wmi {

namespace {

// --- text -------------------------------------------------------------------------
bool StartsWithText(const std::string& text, const std::string& prefix) {
    // The size check makes a text shorter than the prefix fail instead of comparing a truncated
    // piece.
    return text.size() >= prefix.size() && platform::TextCompareEqual(text.substr(0, prefix.size()), prefix);
}

// Both slashes are accepted, so //server/root/cimv2 reads like the backslash form.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

RuntimeError MonikerSyntax() { return {MK_E_SYNTAX, "SWbemLocator", "Invalid syntax"}; }

// --- monikers ---------------------------------------------------------------------------
bool IsOneOf(const std::string& value, std::initializer_list<const char*> choices) {
    return std::any_of(choices.begin(), choices.end(), [&](const char* c) { return platform::TextCompareEqual(value, c); });
}

// One leading '!' is allowed; after it must come at least one letter, digit or underscore and
// nothing else, so !Shutdown passes while ! alone or a name with a space fails.
bool IsPrivilegeName(std::string name) {
    if (!name.empty() && name[0] == '!') name.erase(0, 1);
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// Items separated by commas that are not inside parentheses.
std::vector<std::string> SplitSettings(const std::string& text) {
    // Starts with one empty item so the first characters have somewhere to go; for
    // impersonationLevel=impersonate,(Debug,!Shutdown) the items are the level setting and
    // (Debug,!Shutdown), and a trailing comma leaves an empty last item that ReadSecuritySettings
    // rejects.
    std::vector<std::string> items(1);
    int depth = 0;
    for (char c : text) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // A ')' before its '(' raises at once; a '(' left open raises after the loop.
        if (depth < 0) throw MonikerSyntax();
        if (c == ',' && depth == 0)
            items.emplace_back();
        else
            items.back() += c;
    }
    if (depth != 0) throw MonikerSyntax();
    return items;
}

void ReadPrivileges(const std::string& item, Moniker& moniker) {
    // The caller has checked the enclosing parentheses; an empty or blank list adds no privileges.
    const std::string inner = item.substr(1, item.size() - 2);
    if (platform::TextTrim(inner).empty()) return;
    std::string name;
    // Running up to i == inner.size() closes the last name without needing a trailing comma; each
    // name is stored trimmed, and an empty name between commas raises.
    for (std::size_t i = 0; i <= inner.size(); ++i) {
        if (i == inner.size() || inner[i] == ',') {
            if (!IsPrivilegeName(platform::TextTrim(name))) throw MonikerSyntax();
            moniker.privileges.push_back(platform::TextTrim(name));
            name.clear();
        } else {
            name += inner[i];
        }
    }
}

void ReadSetting(const std::string& item, Moniker& moniker) {
    // A trimmed item wrapped in parentheses is a privilege list; every other item needs key=value.
    if (item.size() >= 2 && item.front() == '(' && item.back() == ')') return ReadPrivileges(item, moniker);
    const auto equals = item.find('=');
    if (equals == std::string::npos) throw MonikerSyntax();
    const std::string key = platform::TextTrim(item.substr(0, equals));
    const std::string value = platform::TextTrim(item.substr(equals + 1));
    // An accepted level is stored as written. A known key with an unlisted value falls through to
    // the last branch and raises, as does any unknown key, while authority with any non-empty
    // value is accepted and not stored.
    if (platform::TextCompareEqual(key, "impersonationLevel") &&
        IsOneOf(value, {"anonymous", "identify", "impersonate", "delegate"}))
        moniker.impersonationLevel = value;
    else if (platform::TextCompareEqual(key, "authenticationLevel") &&
             IsOneOf(value, {"default", "none", "connect", "call", "pkt", "pktIntegrity", "pktPrivacy"}))
        moniker.authenticationLevel = value;
    else if (!(platform::TextCompareEqual(key, "authority") && !value.empty()))
        throw MonikerSyntax();
}

void ReadSecuritySettings(const std::string& text, Moniker& moniker) {
    // An empty {} leaves every setting at its default.
    if (platform::TextTrim(text).empty()) return;
    for (const std::string& item : SplitSettings(text)) {
        const std::string setting = platform::TextTrim(item);
        if (setting.empty()) throw MonikerSyntax();
        ReadSetting(setting, moniker);
    }
}

void ReadObjectPath(std::string path, Moniker& moniker) {
    // A leading pair of separators names the server, up to the next separator: for \\.\root\cimv2
    // the server is "." and root\cimv2 is left.
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        const auto end = std::find_if(path.begin() + 2, path.end(), IsSeparator);
        moniker.server = std::string(path.begin() + 2, end);
        if (moniker.server.empty()) throw MonikerSyntax();
        path.erase(path.begin(), end);
        // Drops the one separator after the server name; a path that ends right after the server
        // keeps the default namespace.
        if (!path.empty()) path.erase(0, 1);
    }
    // The first colon splits the namespace from the object path; a colon with nothing after it
    // raises.
    const auto colon = path.find(':');
    if (colon != std::string::npos) {
        moniker.objectPath = path.substr(colon + 1);
        if (moniker.objectPath.empty()) throw MonikerSyntax();
        path.erase(colon);
    }
    // Forward slashes become backslashes, so root/cimv2 and root\cimv2 give the same namespace.
    std::replace(path.begin(), path.end(), '/', '\\');
    if (!path.empty()) moniker.nameSpace = path;
}

}  // namespace

bool IsThisMachine(const std::string& server) {
    // Compared with TextCompareEqual; the computer's name comes from the COMPUTERNAME environment
    // value.
    return IsOneOf(server, {".", "localhost", "127.0.0.1"}) || platform::TextCompareEqual(server, vb::Environ("COMPUTERNAME"));
}

// --- the moniker ---------------------------------------------------------------------------
Moniker ParseMoniker(const std::string& text) {
    static const std::string prefix = "winmgmts:";
    if (!StartsWithText(text, prefix)) throw MonikerSyntax();
    std::string rest = text.substr(prefix.size());
    Moniker moniker;
    // An opening brace needs a closing one; the first '}' ends the settings, and a single '!'
    // after it is skipped.
    if (!rest.empty() && rest[0] == '{') {
        const auto close = rest.find('}');
        if (close == std::string::npos) throw MonikerSyntax();
        ReadSecuritySettings(rest.substr(1, close - 1), moniker);
        rest.erase(0, close + 1);
        if (!rest.empty() && rest[0] == '!') rest.erase(0, 1);
    }
    // For winmgmts:{impersonationLevel=impersonate}!//./root/cimv2:Win32_Process this sees
    // //./root/cimv2:Win32_Process and yields server ".", namespace root\cimv2 and object path
    // Win32_Process.
    ReadObjectPath(rest, moniker);
    return moniker;
}

}  // namespace wmi
