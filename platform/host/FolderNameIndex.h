#pragma once
// The names of the last folders looked in, by their case-folded form, kept
// while the folder's stamp (platform/host/HostFileStamp.h) stays as it was
// when it was listed: a name looked up ignoring letter case, as each new
// file of an unpacked archive is, costs one look at the folder instead of a
// listing. A folder whose stamp had not settled when it was listed is listed
// again at the next lookup.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A name of the folder equal to name but for letter case (the name itself
// among them), or nothing.
std::optional<std::string> FindFolderNameIgnoringCase(const std::filesystem::path& hostFolder,
                                                      const std::string& name);

// Tells the index that this process has just made the name in the folder,
// right after looking it up: the index takes it in without a new listing.
// Every so many names taken in this way the folder is listed again, so that
// a change another process made in the same moment is not missed for long.
void NoteNewFolderName(const std::filesystem::path& hostFolder, const std::string& name);

}  // namespace platform
