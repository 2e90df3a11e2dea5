#pragma once
// The one way a downloaded archive reaches the program folder or the Rules
// folder: it is unpacked into a folder of its own and must come out whole
// (the built-in reader without an error, or 7-Zip's exit code 0 with every
// entry's size and CRC-32 checked) and deliver at least one file. Only then
// does the caller take from that folder the files it expects there.
#include <string>

namespace modStagedUnpack {

// Unpacks sZip into sFolder, which is emptied (or created) first. False,
// with a debug line, when the unpack failed or delivered no file; the
// folder is then removed again.
bool UnpackStaged(const std::string& sZip, const std::string& sFolder);

// Moves sName of the staging folder over its namesake in sDestFolder. False,
// with a debug line, when the staging folder has no such file or it could
// not be moved.
bool PutInPlace(const std::string& sFolder, const std::string& sName, const std::string& sDestFolder);

// Removes the staging folder with everything in it, when it is there.
void RemoveStaged(const std::string& sFolder);

}  // namespace modStagedUnpack
