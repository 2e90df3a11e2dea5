#pragma once
// The names of the last few folders looked in, by their case-folded form,
// kept up to date by the kernel's change notices (inotify): a name looked up
// ignoring letter case, as each new file of an unpacked archive is, costs no
// listing of its folder. Where no notices can be had, every lookup lists the
// folder.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A name of the folder equal to name but for letter case (the name itself
// among them), or nothing.
std::optional<std::string> FindFolderNameIgnoringCase(const std::filesystem::path& hostFolder,
                                                      const std::string& name);

}  // namespace platform
