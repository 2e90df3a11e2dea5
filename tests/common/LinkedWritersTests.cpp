// Every writer of files, with a link in the place of the file it writes (to a
// file outside the host, and to an outside name where nothing is yet): the
// link is replaced by a regular file of the new bytes, and what it named is
// neither changed nor created.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/CommonModule.h"
#include "platform/api/BinaryFile.h"
#include "platform/api/FileApi.h"
#include "platform/api/FileStatements.h"
#include "platform/api/ProfileIni.h"
#include "platform/api/ReplacementFile.h"
#include "platform/api/Resources.h"
#include "platform/host/WholeFile.h"
#include "platform/host/WinPath.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::TempHost;
using testsupport::WriteHostFile;

// Before each run, this path is replaced by a link, and every writer targets it.
const std::string kFile = "C:\\Data\\Linked.txt";
// This is the source for the two copy writers, and the stray check skips its name.
const std::string kSource = "C:\\Data\\Source.txt";

// expected is the exact content the file must hold after write, wherever the link pointed before.
struct Writer {
    const char* name;
    std::function<void()> write;
    std::string expected;
};

// The nine bytes are the length of the text. The file is closed before returning, so the checks
// read the finished file.
void WriteBinary(vb::BinaryFile::Mode mode) {
    vb::BinaryFile file(kFile, mode);
    file.Write("new bytes", 9);
    file.Close();
}

void WriteText(vb::TextFile::Mode mode) {
    vb::TextFile file(kFile, mode);
    file.PrintLine("new line");
    file.Close();
}

// The append and no-duplicate writers also expect only the new line. The outside bytes contain
// that same line, so reading through the link would either keep them or make the duplicate check
// skip the write.
std::vector<Writer> Writers() {
    return {
        {"SaveTextToFile, overwrite", [] { EXPECT_TRUE(CommonModule::SaveTextToFile(kFile, "new line", true, false)); },
         "new line\r\n"},
        {"SaveTextToFile, append", [] { EXPECT_TRUE(CommonModule::SaveTextToFile(kFile, "new line", false, false)); },
         "new line\r\n"},
        {"SaveTextToFile, no duplicates",
         [] { EXPECT_TRUE(CommonModule::SaveTextToFile(kFile, "new line", false, true)); }, "new line\r\n"},
        {"SaveTextToFileNoDebug",
         [] { EXPECT_TRUE(CommonModule::SaveTextToFileNoDebug(kFile, "new line", false, false)); }, "new line\r\n"},
        {"text file for output", [] { WriteText(vb::TextFile::Mode::Output); }, "new line\r\n"},
        {"text file for append", [] { WriteText(vb::TextFile::Mode::Append); }, "new line\r\n"},
        {"binary file for writing", [] { WriteBinary(vb::BinaryFile::Mode::Write); }, "new bytes"},
        {"binary file replaced", [] { WriteBinary(vb::BinaryFile::Mode::Replace); }, "new bytes"},
        {"WritePrivateProfileString",
         [] { EXPECT_TRUE(win::WritePrivateProfileStringA("S", std::string("K"), std::string("v"), kFile)); },
         "[S]\r\nK=v\r\n"},
        {"WriteIniStrings",
         [] {
             EXPECT_TRUE(
                 CommonModule::WriteIniStrings(kFile, [] { CommonModule::WriteIniString(kFile, "S", "K", "v"); }));
         },
         "[S]\r\nK=v\r\n"},
        {"CopyFile", [] { EXPECT_TRUE(win::CopyFileA(kSource, kFile, win::FALSE_)); }, "copied"},
        {"FileCopy", [] { vb::FileCopy(kSource, kFile); }, "copied"},
        {"Put of resource bytes", [] { vb::PutBytesToFile(kFile, "put"); }, "put"},
        {"whole-file replacement of the host",
         [] { EXPECT_EQ(platform::ReplaceWholeFile(*platform::ToHostPath(kFile), "whole", 0644, true), 0); }, "whole"},
        {"replacement file",
         [] {
             // NewReplacementFile returns a Windows path, which is empty on failure. The bytes go
             // to its host place and are then moved over kFile.
             const std::string replacement = platform::NewReplacementFile(kFile);
             ASSERT_FALSE(replacement.empty());
             WriteHostFile(*platform::ToHostPath(replacement), "replaced");
             EXPECT_TRUE(platform::PutReplacementInPlace(replacement, kFile));
         },
         "replaced"},
    };
}

TEST(LinkedWriters, ReplaceALinkInPlaceOfTheFileAndLeaveWhatItNamed) {
    TempHost host;
    const fs::path file = host.HostOf(kFile);
    fs::create_directories(file.parent_path());
    WriteHostFile(host.HostOf(kSource), "copied");
    // Beside the host's drives, out of reach of its Windows paths.
    const fs::path outside = host.Folder() / "outside" / "secret.txt";
    fs::create_directories(outside.parent_path());
    // These bytes hold an [S] section, a K key and the line new line. An INI writer or duplicate
    // check that followed the link would find them and give a different result.
    const std::string outsideBytes = "[S]\r\nK=outside\r\nnew line\r\nsomeone else's bytes\r\n";
    // Each writer runs twice: against a link to an existing outside file and against a link to a
    // name that does not exist.
    for (const bool outsideExists : {true, false}) {
        for (const Writer& writer : Writers()) {
            SCOPED_TRACE(std::string(writer.name) + (outsideExists ? ", link to a file" : ", link to nothing"));
            fs::remove(outside);
            if (outsideExists) WriteHostFile(outside, outsideBytes);
            fs::remove(file);
            // The old file is removed first because create_symlink fails when the name already
            // exists.
            fs::create_symlink(outside, file);

            writer.write();

            if (outsideExists)
                EXPECT_EQ(ReadHostFile(outside), outsideBytes);
            else
                EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
            EXPECT_FALSE(fs::is_symlink(file));
            EXPECT_EQ(ReadHostFile(file), writer.expected);
            // Any entry other than the file and Source.txt counts as a stray left by the writer.
            std::vector<std::string> strays;
            for (const auto& entry : fs::directory_iterator(file.parent_path()))
                if (entry.path() != file && entry.path().filename() != "Source.txt")
                    strays.push_back(entry.path().filename().string());
            EXPECT_TRUE(strays.empty()) << strays.front();
        }
    }
}

}  // namespace
