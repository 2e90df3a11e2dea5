#pragma once
// A file replaced whole. The new bytes go into a temporary of this writer's
// own in the file's folder (a name no other writer takes, created
// exclusively, never through a link), are synced and renamed over the file:
// a reader sees the old file or the new one, and two writers never mix
// theirs. No link is followed: a link in the file's place is replaced by the
// new file, and what it named stays as it was. A file that is replaced keeps
// its mode, owner and file attributes, and its temporary is never more
// readable than the file was.
//
// A temporary is named "." + the file's name + "." + the writer's process id
// + "-" + a number + its suffix, and is locked while its writer has it open;
// each new temporary of a file first removes those of that file whose writer
// no longer runs, so a killed writer's temporary does not stay for good.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class WholeFile {
public:
    // suffix: ".tmp", or ".part" for a download.
    explicit WholeFile(const std::filesystem::path& file, std::string suffix = ".tmp");
    ~WholeFile();  // a temporary that was not put in place is removed
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Creates the temporary: 0 or the errno. newFileMode (less the umask)
    // is the mode when there is no file yet to take the mode of.
    int Create(mode_t newFileMode = 0666);
    bool Write(std::string_view bytes);
    // Empties the temporary, to start its bytes again.
    bool Restart();
    // Syncs the temporary and renames it over the file: 0 or the errno. On
    // a failure the temporary is removed.
    int PutInPlace();
    void Discard();
    // Closes the temporary and leaves it for PutTemporaryInPlace: its path.
    std::filesystem::path Keep();

    int Descriptor() const { return fd_; }
    const std::filesystem::path& Temporary() const { return temporary_; }
    // The file that is replaced.
    const std::filesystem::path& Target() const { return target_; }

private:
    void KeepAttributesOfTarget();
    void Close();

    std::filesystem::path target_;
    std::string suffix_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    int oldFd_ = -1;  // the file being replaced, while its attributes are taken
};

// Replaces the file with the bytes: 0 or the errno. With inPlaceIfFolderIsClosed,
// an existing file whose folder takes no new file is written in place (not in
// one step, but the only way such a file can change).
int ReplaceWholeFile(const std::filesystem::path& file, std::string_view bytes, mode_t newFileMode = 0666,
                     bool inPlaceIfFolderIsClosed = false);

// Replaces the file with a copy of the bytes and mode of source (a regular
// file): 0 or the errno.
int CopyToWholeFile(const std::filesystem::path& source, const std::filesystem::path& file);

// Puts a temporary that a WholeFile made and kept in the place of the file
// (over a link, not through it): synced and renamed over it. 0 or the errno; on a
// failure the temporary is removed.
int PutTemporaryInPlace(const std::filesystem::path& temporary, const std::filesystem::path& file);

// Puts temporaries that WholeFiles made and kept in the places of their files
// as one batch: their bytes are made durable together (a few files each by
// its own sync, many by one sync of their file system), then each is renamed
// over its file, and each folder is synced once. A temporary is never renamed
// before its bytes are on disk. The errno of each (temporary, file) pair, 0
// when in place; a temporary that is not put in place is removed.
std::vector<int> PutTemporariesInPlace(
    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& temporariesAndFiles);

// Whether a link stands in the file's place.
bool IsLink(const std::filesystem::path& file);
// The bytes a replacement of the file starts from, read without following a
// link: nothing when the file is missing, unreadable, not a regular file or a link.
std::optional<std::string> ReadFileToReplace(const std::filesystem::path& file);

// Removes the temporaries of the file that writers which no longer run left behind.
void RemoveStaleTemporaries(const std::filesystem::path& file, std::string_view suffix = ".tmp");

}  // namespace platform
