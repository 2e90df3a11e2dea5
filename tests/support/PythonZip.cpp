/*
 * Writes test archives by generating a small Python script next to the archive and running the
 * system python3 on it. Names and contents travel into the script as hex, so no byte needs
 * quoting. The writers differ only in how member names are decoded and stored, and the script is
 * removed after each run.
 */
#include "support/PythonZip.h"

#include <cstdio>

#include "support/ShellCommand.h"
#include "support/TempHost.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string Hex(const std::string& bytes) {
    std::string text;
    char digits[3];
    for (unsigned char c : bytes) {
        // Each byte becomes two lowercase hex digits; the buffer of 3 leaves room for the
        // terminating null, so byte 10 gives "0a".
        std::snprintf(digits, sizeof digits, "%02x", c);
        text += digits;
    }
    return text;
}

bool RunPython(const fs::path& archive, const std::string& body) {
    // concat appends to the whole file name, so the archive "a.zip" gets the script "a.zip.py"
    // beside it.
    const fs::path script = fs::path(archive).concat(".py");
    WriteHostFile(script, "import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n" +
                              body);
    const bool written =
        ShellCommand("/usr/bin/python3 '" + script.string() + "' '" + archive.string() + "'") == 0;
    // The script is removed whether or not Python succeeded.
    fs::remove(script);
    return written;
}

}  // namespace

bool WritePythonZip(const fs::path& archive, const ZipMembers& members) {
    // "pass" keeps the with block valid when members is empty, which yields an archive with no
    // members.
    std::string body = "    pass\n";
    // Each byte of a name is one Latin-1 character: an ASCII name is stored as it is.
    for (const auto& [name, content] : members)
        body += "    z.writestr(zipfile.ZipInfo(bytes.fromhex('" + Hex(name) + "').decode('latin-1')), bytes.fromhex('" +
                Hex(content) + "'), zipfile.ZIP_DEFLATED)\n";
    return RunPython(archive, body);
}

bool WritePythonZipTextNames(const fs::path& archive, const ZipMembers& members) {
    std::string body = "    pass\n";
    for (const auto& [name, content] : members)
        body += "    z.writestr(bytes.fromhex('" + Hex(name) + "').decode('utf-8'), bytes.fromhex('" + Hex(content) +
                "'))\n";
    return RunPython(archive, body);
}

bool WritePythonZipRawNames(const fs::path& archive, const std::vector<RawNameMember>& members) {
    // Python would store a name it cannot write in ASCII in UTF-8 with the flag.
    std::string body = "    zipfile.ZipInfo._encodeFilenameFlags = lambda info: (info.filename.encode('latin-1'), "
                       "info.flag_bits)\n";
    for (const RawNameMember& member : members)
        body += "    info = zipfile.ZipInfo(bytes.fromhex('" + Hex(member.name) +
                "').decode('latin-1'))\n"
                "    info.extra = bytes.fromhex('" + Hex(member.extra) + "')\n"
                "    z.writestr(info, bytes.fromhex('" + Hex(member.content) + "'), zipfile.ZIP_DEFLATED)\n";
    return RunPython(archive, body);
}

bool WritePythonZipOfManyMembers(const fs::path& archive, int count) {
    // Members are named by their decimal index and each holds b'x'; a count of 0 writes an empty
    // archive.
    return RunPython(archive, "    for n in range(" + std::to_string(count) + "):\n        z.writestr(str(n), b'x')\n");
}

}  // namespace testsupport
