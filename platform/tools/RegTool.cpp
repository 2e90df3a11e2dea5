/*
 * Implements a command-line registry tool that accepts QUERY, ADD and DELETE in the style of the
 * Windows REG command. RunRegTool prints help when asked; otherwise Parse turns the arguments into
 * a Request, and one of Query, Add or Delete acts on it through Key handles that open on
 * construction and close on destruction. Every registry error becomes a Failure exception carrying
 * the text to print. RunRegTool catches it, writes it to the error stream and returns 1; success
 * returns 0. Data moves as raw byte vectors: text is parsed into bytes for writing, and bytes read
 * back are formatted as text.
 */
#include "platform/tools/RegTool.h"

#include <cstdio>
#include <iostream>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>

#include "platform/api/Program.h"
#include "platform/api/Registry.h"
#include "platform/api/WinError.h"
#include "platform/host/HostFolder.h"
#include "platform/host/WinPath.h"
#include "platform/host/Text.h"
#include "platform/tools/ToolHelp.h"

namespace platform {
namespace {

using win::DWORD;
using win::HKEY;
using win::LONG;
using Bytes = std::vector<std::uint8_t>;

// Printed for ERROR_FILE_NOT_FOUND and whenever a named value or key is absent, so a missing key
// and a missing value give the same message.
const char* const kNotFound = "ERROR: The system was unable to find the specified registry key or value.";
// Printed after every ADD and DELETE that was not canceled, including an ADD that only creates the
// key.
const char* const kDone = "The operation completed successfully.";
// Printed when a prompt is refused; the operation still returns 0.
const char* const kCanceled = "The operation was canceled by the user.";

// The help of reg.exe for the operations this host carries out.
const char* const kUsage =
    "\n"
    "REG Operation [Parameter List]\n"
    "\n"
    "  Operation  [ QUERY   | ADD    | DELETE ]\n"
    "\n"
    "Return Code: (Except for REG COMPARE)\n"
    "\n"
    "  0 - Successful\n"
    "  1 - Failed\n"
    "\n"
    "For help on a specific operation type:\n"
    "\n"
    "  REG Operation /?\n"
    "\n"
    "Examples:\n"
    "\n"
    "  REG QUERY /?\n"
    "  REG ADD /?\n"
    "  REG DELETE /?\n";

// Help for QUERY /?, picked by RunRegTool through the table it passes to ToolHelpAskedFor.
const char* const kQueryUsage =
    "\n"
    "REG QUERY KeyName [/v [ValueName] | /ve] [/s] [/reg:32 | /reg:64]\n"
    "\n"
    "  KeyName  [\\\\Machine\\]FullKey\n"
    "           Machine - Name of remote machine, omitting defaults to the\n"
    "                     current machine. Only HKLM and HKU are available on\n"
    "                     remote machines\n"
    "           FullKey - in the form of ROOTKEY\\SubKey name\n"
    "                ROOTKEY - [ HKLM | HKCU | HKCR | HKU | HKCC ]\n"
    "                SubKey  - The full name of a registry key under the\n"
    "                          selected ROOTKEY\n"
    "\n"
    "  /v       Queries for a specific registry key values.\n"
    "           If omitted, all values for the key are queried.\n"
    "\n"
    "  /ve      Query the default value or empty value name (Default).\n"
    "\n"
    "  /s       Queries all subkeys and values recursively (like dir /s).\n"
    "\n"
    "  /reg:32  Specifies the key should be accessed using the 32-bit registry view.\n"
    "\n"
    "  /reg:64  Specifies the key should be accessed using the 64-bit registry view.\n"
    "\n"
    "Examples:\n"
    "\n"
    "  REG QUERY HKLM\\Software\\Microsoft\\ResKit /v Version\n"
    "    Displays the value of the registry value Version\n"
    "\n"
    "  REG QUERY HKLM\\Software\\Microsoft\\ResKit\\Nt\\Setup /s\n"
    "    Displays all subkeys and values under the registry key Setup\n";

// Help for ADD /?, picked the same way.
const char* const kAddUsage =
    "\n"
    "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]\n"
    "        [/reg:32 | /reg:64]\n"
    "\n"
    "  KeyName  [\\\\Machine\\]FullKey\n"
    "           Machine  Name of remote machine - omitting defaults to the\n"
    "                    current machine. Only HKLM and HKU are available on remote\n"
    "                    machines.\n"
    "           FullKey  ROOTKEY\\SubKey\n"
    "           ROOTKEY  [ HKLM | HKCU | HKCR | HKU | HKCC ]\n"
    "           SubKey   The full name of a registry key under the selected ROOTKEY.\n"
    "\n"
    "  /v       The value name, under the selected Key, to add.\n"
    "\n"
    "  /ve      adds an empty value name (Default) for the key.\n"
    "\n"
    "  /t       RegKey data types\n"
    "           [ REG_SZ    | REG_MULTI_SZ | REG_EXPAND_SZ |\n"
    "             REG_DWORD | REG_QWORD    | REG_BINARY ]\n"
    "           If omitted, REG_SZ is assumed.\n"
    "\n"
    "  /s       Specify one character that you use as the separator in your data\n"
    "           string for REG_MULTI_SZ. If omitted, use \"\\0\" as the separator.\n"
    "\n"
    "  /d       The data to assign to the registry ValueName being added.\n"
    "\n"
    "  /f       Force overwriting the existing registry entry without prompt.\n"
    "\n"
    "  /reg:32  Specifies the key should be accessed using the 32-bit registry view.\n"
    "\n"
    "  /reg:64  Specifies the key should be accessed using the 64-bit registry view.\n"
    "\n"
    "Examples:\n"
    "\n"
    "  REG ADD HKLM\\Software\\MyCo\n"
    "    Adds a key HKLM\\Software\\MyCo on local machine\n"
    "\n"
    "  REG ADD HKLM\\Software\\MyCo /v Data /t REG_BINARY /d fe340ead\n"
    "    Adds a value (name: Data, type: REG_BINARY, data: fe340ead)\n";

// Help for DELETE /?, picked the same way.
const char* const kDeleteUsage =
    "\n"
    "REG DELETE KeyName [/v ValueName | /ve | /va] [/f] [/reg:32 | /reg:64]\n"
    "\n"
    "  KeyName    [\\\\Machine\\]FullKey\n"
    "    Machine  Name of remote machine - omitting defaults to the current machine.\n"
    "             Only HKLM and HKU are available on remote machines.\n"
    "    FullKey  ROOTKEY\\SubKey\n"
    "    ROOTKEY  [ HKLM | HKCU | HKCR | HKU | HKCC ]\n"
    "    SubKey   The full name of a registry key under the selected ROOTKEY.\n"
    "\n"
    "  ValueName  The value name, under the selected Key, to delete.\n"
    "             When omitted, all subkeys and values under the Key are deleted.\n"
    "\n"
    "  /ve        delete the value of empty value name (Default).\n"
    "\n"
    "  /va        delete all values under this key.\n"
    "\n"
    "  /f         Forces the deletion without prompt.\n"
    "\n"
    "  /reg:32    Specifies the key should be accessed using the 32-bit registry view.\n"
    "\n"
    "  /reg:64    Specifies the key should be accessed using the 64-bit registry view.\n"
    "\n"
    "Examples:\n"
    "\n"
    "  REG DELETE HKLM\\Software\\MyCo\\MyApp\\Timeout\n"
    "    Deletes the registry key Timeout and its all subkeys and values\n"
    "\n"
    "  REG DELETE \\\\ZODIAC\\HKLM\\Software\\MyCo\\MyApp\\Timeout /v MTU\n"
    "    Deletes the registry value MTU under MyCo on ZODIAC\n";

// Holds everything Parse takes from the command line; Query, Add and Delete only read it.
struct Request {
    std::string operation;  // QUERY, ADD, DELETE
    std::string keyText;    // as given, without trailing backslashes
    // Zero until ParseKey succeeds, and ParseKey throws rather than leave it zero.
    HKEY root = 0;
    std::string subKey;
    // Empty optional means no /v or /ve was given; an empty string means the default value.
    std::optional<std::string> valueName;  // /v NAME, or "" for /ve
    bool allValues = false;                // /va
    bool recurse = false;                  // /s of QUERY
    std::string type = "REG_SZ";
    std::string data;
    // Separates "/d absent" from "/d with empty text", because numeric types fall back to "0" only
    // when /d is absent.
    bool hasData = false;
    // NUL means no /s separator was given, and MultiData then splits on the two characters
    // backslash and zero.
    char separator = '\0';
    bool force = false;
    // Added to every access mask, so /reg:32 and /reg:64 reach every open, create and delete.
    win::REGSAM view = win::KEY_WOW64_64KEY;
};

// The only exception RunRegTool catches; its message is printed unchanged, with a newline.
class Failure {
public:
    explicit Failure(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

// Builds the usage hint that names the operation, for example "REG ADD /?".
Failure SyntaxError(const std::string& operation) {
    return Failure("ERROR: Invalid syntax.\nType \"REG " + operation + " /?\" for usage.");
}

// A missing key or value gets the fixed not-found text; any other code gets the system's own
// description.
Failure ResultError(LONG code) {
    if (code == static_cast<LONG>(win::ERROR_FILE_NOT_FOUND)) return Failure(kNotFound);
    return Failure("ERROR: " + SystemErrorText(static_cast<DWORD>(code)));
}

// Every registry call's result passes through here, so any non-success code ends the operation
// with a Failure.
void Check(LONG code) {
    if (code != static_cast<LONG>(win::ERROR_SUCCESS)) throw ResultError(code);
}

// Trailing backslashes are stripped first. For "HKCU\Software\X\" the root text is "HKCU" and
// subKey is "Software\X". keyText is rebuilt from RegistryRootName, so output shows the root as
// that function names it rather than as typed. A bare root gives an empty subKey.
void ParseKey(Request& request, const std::string& text) {
    std::string key = text;
    while (!key.empty() && key.back() == '\\') key.pop_back();
    const std::size_t slash = key.find('\\');
    request.root = RegistryRootOf(key.substr(0, slash));
    if (request.root == 0)
        throw Failure("ERROR: Invalid key name.\nType \"REG " + request.operation + " /?\" for usage.");
    // With no backslash, find returned npos and substr(0, npos) took the whole text as the root.
    request.subKey = slash == std::string::npos ? "" : key.substr(slash + 1);
    request.keyText = RegistryRootName(request.root) + (request.subKey.empty() ? "" : "\\" + request.subKey);
}

Request Parse(const std::vector<std::string>& arguments) {
    // Both an empty argument list and an unknown operation get the general hint, because no
    // operation is known yet to name in it.
    if (arguments.empty()) throw Failure("ERROR: Invalid syntax.\nType \"REG /?\" for usage.");
    Request request;
    request.operation = TextUpper(arguments[0]);
    if (request.operation != "QUERY" && request.operation != "ADD" && request.operation != "DELETE")
        throw Failure("ERROR: Invalid syntax.\nType \"REG /?\" for usage.");
    // The key must come second, before any option.
    if (arguments.size() < 2) throw SyntaxError(request.operation);
    ParseKey(request, arguments[1]);
    const bool adding = request.operation == "ADD";
    // Each option is matched in upper case, but values after /v, /d and /s keep their case. An
    // option that fits no branch, or fits one only in the wrong operation, is a syntax error. For
    // ADD, /s with a one-character next argument is read as the separator. Because that branch
    // comes first, /s for QUERY reaches the recurse branch, and ADD /s with a longer value fails.
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string option = TextUpper(arguments[i]);
        const bool hasNext = i + 1 < arguments.size();
        // Only the first /v or /ve counts; a second one matches no branch and is a syntax error.
        if (option == "/V" && hasNext && !request.valueName) request.valueName = arguments[++i];
        else if (option == "/VE" && !request.valueName) request.valueName = "";
        else if (option == "/VA" && request.operation == "DELETE") request.allValues = true;
        else if (option == "/T" && hasNext && adding) request.type = TextUpper(arguments[++i]);
        else if (option == "/D" && hasNext && adding) {
            request.data = arguments[++i];
            request.hasData = true;
        } else if (option == "/S" && hasNext && adding && arguments[i + 1].size() == 1) request.separator = arguments[++i][0];
        else if (option == "/F" && request.operation != "QUERY") request.force = true;
        else if (option == "/S" && request.operation == "QUERY" && !request.recurse) request.recurse = true;
        else if (option == "/REG:32") request.view = win::KEY_WOW64_32KEY;
        else if (option == "/REG:64") request.view = win::KEY_WOW64_64KEY;
        else throw SyntaxError(request.operation);
    }
    // /va cannot be combined with /v or /ve.
    if (request.allValues && request.valueName) throw SyntaxError(request.operation);
    return request;
}

// Owns one open registry handle and closes it in the destructor. Copying is deleted so each handle
// is closed once. If opening fails, Check throws from the constructor and no handle is kept.
class Key {
public:
    Key(HKEY root, const std::string& subKey, win::REGSAM rights) {
        Check(win::RegOpenKeyExA(root, subKey.c_str(), 0, rights, &handle_));
    }
    // The unused bool only picks this overload, which creates the key when it is missing and opens
    // it otherwise.
    Key(HKEY root, const std::string& subKey, win::REGSAM rights, bool /*create*/) {
        Check(win::RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, win::REG_OPTION_NON_VOLATILE, rights, nullptr,
                                   &handle_, nullptr));
    }
    ~Key() { win::RegCloseKey(handle_); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Handle() const { return handle_; }

private:
    HKEY handle_ = 0;
};

struct Value {
    std::string name;
    DWORD type = 0;
    Bytes data;
};

// Reads each value in two calls per index. The first passes no data buffer so the API reports the
// type and the data size. The second reads the data into a buffer of that size. Enumeration stops
// at ERROR_NO_MORE_ITEMS, and any other error throws.
std::vector<Value> ValuesOf(HKEY key) {
    std::vector<Value> values;
    for (DWORD index = 0;; ++index) {
        // A 16384-character buffer is allocated for each name.
        std::vector<char> name(16384);
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = 0;
        Value value;
        LONG rc = win::RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &value.type, nullptr, &dataLength);
        if (rc == static_cast<LONG>(win::ERROR_NO_MORE_ITEMS)) break;
        Check(rc);
        value.name.assign(name.data(), nameLength);
        value.data.resize(dataLength);
        // The first call overwrote nameLength with the name's length, so the buffer size has to be
        // restored before the second call.
        nameLength = static_cast<DWORD>(name.size());
        rc = win::RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &value.type, value.data.data(),
                                &dataLength);
        Check(rc);
        // Resized again to the length the second call reports, so only the bytes actually returned
        // are kept.
        value.data.resize(dataLength);
        values.push_back(std::move(value));
    }
    return values;
}

// Collects every subkey name before the caller recurses or deletes, so changes to the key do not
// disturb the enumeration indexes. length is reset to 256 on each pass because the call overwrites
// it.
std::vector<std::string> SubKeysOf(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        const LONG rc = win::RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == static_cast<LONG>(win::ERROR_NO_MORE_ITEMS)) break;
        Check(rc);
        names.emplace_back(name, length);
    }
    return names;
}

// The position of a name in the table is its type number, so REG_SZ is found at index 1. Types
// past the end of the table get a generated name.
std::string KindName(DWORD type) {
    static const char* const names[] = {"REG_NONE",
                                        "REG_SZ",
                                        "REG_EXPAND_SZ",
                                        "REG_BINARY",
                                        "REG_DWORD",
                                        "REG_DWORD_BIG_ENDIAN",
                                        "REG_LINK",
                                        "REG_MULTI_SZ",
                                        "REG_RESOURCE_LIST",
                                        "REG_FULL_RESOURCE_DESCRIPTOR",
                                        "REG_RESOURCE_REQUIREMENTS_LIST",
                                        "REG_QWORD"};
    return type < std::size(names) ? names[type] : "0x" + std::to_string(type);
}

// Two uppercase hex digits per byte with no separators; for example, {0xFE, 0x34} gives "FE34".
std::string HexBytes(const Bytes& data) {
    std::string text;
    // Room for two digits plus the terminating NUL that snprintf writes.
    char pair[3];
    for (std::uint8_t byte : data) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// Reads the first size bytes as a little-endian number. {0x10, 0, 0, 0} with size 4 gives 16,
// printed as "0x10".
std::string NumberText(const Bytes& data, std::size_t size) {
    unsigned long long number = 0;
    for (std::size_t i = 0; i < size; ++i) number |= static_cast<unsigned long long>(data[i]) << (8 * i);
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", number);
    return text;
}

// Chooses the text form by type. Strings are cut at their first NUL, or kept whole when there is
// none. A multi-string is joined with the two characters backslash and zero, stopping at its first
// empty entry: "a\0b\0\0" prints as a\0b. A DWORD or QWORD whose size does not match its type, and
// any other type, falls back to hex.
std::string DataText(const Value& value) {
    const std::string raw(value.data.begin(), value.data.end());
    switch (value.type) {
        case win::REG_SZ:
        case win::REG_EXPAND_SZ: return raw.substr(0, raw.find('\0'));
        case win::REG_MULTI_SZ: {
            std::string text;
            std::size_t start = 0;
            while (start < raw.size() && raw[start] != '\0') {
                const std::size_t end = std::min(raw.find('\0', start), raw.size());
                if (!text.empty()) text += "\\0";
                text += raw.substr(start, end - start);
                start = end + 1;
            }
            return text;
        }
        case win::REG_DWORD:
            if (value.data.size() == 4) return NumberText(value.data, 4);
            break;
        case win::REG_QWORD:
            if (value.data.size() == 8) return NumberText(value.data, 8);
            break;
        default: break;
    }
    return HexBytes(value.data);
}

void PrintValue(std::ostream& out, const Value& value) {
    // Columns are separated by four spaces, and an empty name shows as "(Default)".
    out << "    " << (value.name.empty() ? "(Default)" : value.name) << "    " << KindName(value.type) << "    "
        << DataText(value) << "\n";
}

// What reg.exe prints for a default value that has no data.
Value UnsetDefault() { return Value{"", win::REG_SZ, {}}; }

// Writes the key line, then one line per value, then a blank line. A nameless REG_SZ with no data
// prints as "(value not set)"; this is the case UnsetDefault is built to hit.
void PrintValues(std::ostream& out, const std::string& keyText, const std::vector<Value>& values) {
    out << keyText << "\n";
    for (const Value& value : values) {
        if (value.type == win::REG_SZ && value.data.empty() && value.name.empty())
            out << "    (Default)    REG_SZ    (value not set)\n";
        else
            PrintValue(out, value);
    }
    out << "\n";
}

// The values the request names, of the key open as handle.
std::vector<Value> ValuesAskedFor(const Request& request, HKEY handle) {
    std::vector<Value> values = ValuesOf(handle);
    if (!request.valueName) return values;
    // Keeps only values whose name TextCompareEqual matches to the one asked for.
    std::erase_if(values, [&](const Value& value) { return !TextCompareEqual(value.name, *request.valueName); });
    // For a non-recursive /ve with no default value stored, a placeholder is added so the query
    // prints "(value not set)" instead of failing as not found.
    if (values.empty() && request.valueName->empty() && !request.recurse) values.push_back(UnsetDefault());
    return values;
}

// Each key of the tree, then its values, in the order reg.exe /s lists them;
// the number of values printed.
std::size_t QueryTree(const Request& request, HKEY handle, const std::string& keyText, std::ostream& out) {
    const std::vector<Value> values = ValuesAskedFor(request, handle);
    // Without /v or /ve every key is listed, even one with no values. With a name filter, only
    // keys holding a match are printed.
    if (!values.empty() || !request.valueName) PrintValues(out, keyText, values);
    std::size_t found = values.size();
    for (const std::string& name : SubKeysOf(handle)) {
        // Each child is opened with the same view and closed once its subtree is done, so only one
        // handle per level stays open.
        Key child(handle, name, win::KEY_READ | request.view);
        found += QueryTree(request, child.Handle(), keyText + "\\" + name, out);
    }
    return found;
}

int Query(const Request& request, std::ostream& out) {
    Key key(request.root, request.subKey, win::KEY_READ | request.view);
    if (request.recurse) {
        // The listing is built in memory so that a /v search with no match can throw before
        // anything has been printed.
        std::ostringstream listing;
        const std::size_t found = QueryTree(request, key.Handle(), request.keyText, listing);
        if (request.valueName && found == 0) throw Failure(kNotFound);
        out << "\n" << listing.str();
        if (request.valueName) out << "End of search: " << found << " match(es) found.\n";
        return 0;
    }
    const std::vector<Value> values = ValuesAskedFor(request, key.Handle());
    if (request.valueName && values.empty()) throw Failure(kNotFound);
    out << "\n";
    if (!values.empty()) PrintValues(out, request.keyText, values);
    if (!request.valueName)
        for (const std::string& name : SubKeysOf(key.Handle())) out << request.keyText << "\\" << name << "\n";
    return 0;
}

// Reaching end of input before any line counts as No, after a newline so the prompt line is ended.
// The answer is upper-cased and trailing CR and spaces are trimmed, so "yes\r" is accepted as
// "YES".
bool Confirmed(const std::string& question, std::ostream& out, std::istream& in) {
    out << question << " " << std::flush;
    std::string answer;
    if (!std::getline(in, answer)) {
        out << "\n";
        return false;
    }
    answer = TextUpper(answer);
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    return answer == "Y" || answer == "YES";
}

// Stores the number parsed by RegNumber as size bytes in little-endian order. "0x10" with size 4
// gives {0x10, 0, 0, 0}. Text that RegNumber rejects is a syntax error.
Bytes NumberData(const std::string& text, const std::string& operation, int size) {
    const auto number = RegNumber(text, size);
    if (!number) throw SyntaxError(operation);
    Bytes data(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*number >> (8 * i));
    return data;
}

// Reads two hex digits per byte: "fe340ead" gives FE 34 0E AD. Odd length or a non-hex character
// is a syntax error, and empty text gives empty data.
Bytes BinaryData(const std::string& text, const std::string& operation) {
    if (text.size() % 2 != 0) throw SyntaxError(operation);
    Bytes data;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            throw SyntaxError(operation);
        data.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return data;
}

// Splits on the separator, or on the two characters backslash and zero when there is none. Empty
// entries are dropped, and each remaining entry is stored NUL-terminated, followed by one more
// NUL. With separator '#', "a##b" gives a\0b\0\0. Empty text gives two NULs.
Bytes MultiData(const std::string& text, char separator) {
    std::vector<std::string> entries;
    if (separator != '\0') {
        std::size_t start = 0;
        // Using <= lets a trailing empty piece, or an empty text, still run once, so the loop
        // always ends just past the text.
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find(separator, start), text.size());
            entries.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    } else {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find("\\0", start), text.size());
            entries.push_back(text.substr(start, end - start));
            // Steps past both characters of the two-character separator.
            start = end + 2;
        }
    }
    Bytes data;
    for (const std::string& entry : entries) {
        if (entry.empty()) continue;
        data.insert(data.end(), entry.begin(), entry.end());
        data.push_back(0);
    }
    if (data.empty()) data.push_back(0);
    data.push_back(0);
    return data;
}

// Called by Add before the key is opened, so bad data fails without creating the key. Type names
// are compared exactly; Parse has already upper-cased them. Any type outside the six listed is a
// syntax error.
std::pair<DWORD, Bytes> ValueData(const Request& request) {
    const std::string& op = request.operation;
    if (request.type == "REG_SZ" || request.type == "REG_EXPAND_SZ") {
        Bytes data(request.data.begin(), request.data.end());
        // String data is stored with its terminating NUL.
        data.push_back(0);
        return {request.type == "REG_SZ" ? win::REG_SZ : win::REG_EXPAND_SZ, data};
    }
    if (request.type == "REG_MULTI_SZ") return {win::REG_MULTI_SZ, MultiData(request.data, request.separator)};
    // DWORD and QWORD store 0 when no /d was given. REG_BINARY then reads an empty text, which
    // gives empty data.
    const std::string number = request.hasData ? request.data : "0";
    if (request.type == "REG_DWORD") return {win::REG_DWORD, NumberData(number, op, 4)};
    if (request.type == "REG_QWORD") return {win::REG_QWORD, NumberData(number, op, 8)};
    if (request.type == "REG_BINARY") return {win::REG_BINARY, BinaryData(request.data, op)};
    throw SyntaxError(op);
}

// Passes no buffers, so the call only reports whether the value can be read.
bool ValueExists(HKEY key, const std::string& name) {
    return win::RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
           static_cast<LONG>(win::ERROR_SUCCESS);
}

// Opens the key, creating it if needed. Without /v or /ve nothing more is written, so the command
// only ensures the key exists. An existing value is overwritten only after a Yes or with /f.
int Add(const Request& request, std::ostream& out, std::istream& in) {
    const auto [type, data] = ValueData(request);
    Key key(request.root, request.subKey, win::KEY_READ | win::KEY_WRITE | request.view, true);
    if (request.valueName) {
        const std::string& name = *request.valueName;
        if (!request.force && ValueExists(key.Handle(), name) &&
            !Confirmed("Value " + (name.empty() ? std::string("(Default)") : name) + " exists, overwrite(Yes/No)?", out, in)) {
            out << kCanceled << "\n";
            return 0;
        }
        Check(win::RegSetValueExA(key.Handle(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())));
    }
    out << kDone << "\n";
    return 0;
}

// Removes subkeys depth first, because RegDeleteKeyEx removes a single key only when it has no
// subkeys. The inner scope closes this key's handle before the key itself is deleted.
void DeleteTree(HKEY parent, const std::string& name, win::REGSAM view) {
    {
        Key key(parent, name, win::KEY_READ | win::DELETE | view);
        for (const std::string& child : SubKeysOf(key.Handle())) DeleteTree(key.Handle(), child, view);
    }
    Check(win::RegDeleteKeyExA(parent, name.c_str(), view, 0));
}

// Has three modes: one named value, all values (/va), or the whole key tree. In each mode the
// target is checked before prompting, so a missing target reports not-found without asking.
int Delete(const Request& request, std::ostream& out, std::istream& in) {
    if (request.valueName) {
        Key key(request.root, request.subKey, win::KEY_SET_VALUE | win::KEY_QUERY_VALUE | request.view);
        const std::string& name = *request.valueName;
        if (!ValueExists(key.Handle(), name)) throw Failure(kNotFound);
        if (!request.force && !Confirmed("Delete the registry value " + (name.empty() ? std::string("(Default)") : name) + " (Yes/No)?", out, in)) {
            out << kCanceled << "\n";
            return 0;
        }
        Check(win::RegDeleteValueA(key.Handle(), name.c_str()));
    } else if (request.allValues) {
        Key key(request.root, request.subKey, win::KEY_SET_VALUE | win::KEY_QUERY_VALUE | request.view);
        if (!request.force && !Confirmed("Delete all values under the registry key " + request.keyText + " (Yes/No)?", out, in)) {
            out << kCanceled << "\n";
            return 0;
        }
        // Deletes by name from a list taken before any deletion, so removing values does not shift
        // the enumeration.
        for (const Value& value : ValuesOf(key.Handle())) Check(win::RegDeleteValueA(key.Handle(), value.name.c_str()));
    } else {
        // A root with no subkey is refused.
        if (request.subKey.empty()) throw Failure("ERROR: Access is denied.");
        { Key exists(request.root, request.subKey, win::KEY_READ | request.view); }
        // The scoped open above throws not-found for a missing key, so this prompt is reached only
        // for a key that exists.
        if (!request.force && !Confirmed("Permanently delete the registry key " + request.keyText + " (Yes/No)?", out, in)) {
            out << kCanceled << "\n";
            return 0;
        }
        DeleteTree(request.root, request.subKey, request.view);
    }
    out << kDone << "\n";
    return 0;
}

}  // namespace

// Accepts decimal, or hex after a "0x" or "0X" prefix with at least one digit. Sizes other than 4
// and 8 bytes, signs, stray characters and values too large for the size all return nullopt. The
// overflow test runs before each multiply: for size 4, "4294967295" passes, but in "4294967296"
// the last digit 6 fails because 429496729 is greater than (4294967295 - 6) / 10, which is
// 429496728.
std::optional<std::uint64_t> RegNumber(const std::string& text, int size) {
    if (text.empty() || (size != 4 && size != 8)) return std::nullopt;
    // "0x" alone is not treated as hex; its 'x' then fails as a decimal digit.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const std::uint64_t largest = size == 8 ? ~0ull : 0xFFFFFFFFull;
    const unsigned base = hex ? 16 : 10;
    std::uint64_t number = 0;
    for (char c : digits) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (hex && std::isxdigit(static_cast<unsigned char>(c))) ? std::toupper(c) - 'A' + 10
                                                                                   : -1;
        if (digit < 0 || number > (largest - static_cast<unsigned>(digit)) / base) return std::nullopt;
        number = number * base + static_cast<unsigned>(digit);
    }
    return number;
}

// Help takes priority over parsing. Any Failure from parsing or from the operation becomes a
// message on err and exit code 1.
int RunRegTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, std::istream& in) {
    if (const char* help = ToolHelpAskedFor(arguments, kUsage,
                                            {{"QUERY", kQueryUsage}, {"ADD", kAddUsage}, {"DELETE", kDeleteUsage}})) {
        out << help;
        return 0;
    }
    try {
        const Request request = Parse(arguments);
        if (request.operation == "QUERY") return Query(request, out);
        if (request.operation == "ADD") return Add(request, out, in);
        return Delete(request, out, in);
    } catch (const Failure& failure) {
        err << failure.Message() << "\n";
        return 1;
    }
}

int RegToolMain(int argc, char** argv) {
    UseHostForShortProcess();
    InitProgram(argc, argv);
    // Drops the program name; when argc is 0 the range is empty.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunRegTool(arguments, std::cout, std::cerr, std::cin);
}

}  // namespace platform
