// The record of an update's swap: any bytes read without a fault; a record
// that reads names only files below the program folder, and writing it out
// again gives the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/modUpdateSwap.h"

namespace {

bool LeavesTheFolder(const std::string& name) {
    if (name.empty() || name.front() == '\\' || name.find(':') != std::string::npos ||
        name.find('/') != std::string::npos || name.find("\\\\") != std::string::npos)
        return true;
    const std::string wrapped = "\\" + name + "\\";
    return wrapped.find("\\..\\") != std::string::npos || wrapped.find("\\.\\") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto record = modUpdateSwap::ParseRecord(text);
    if (!record) return 0;
    if (LeavesTheFolder(record->stagingFolder) || record->stagingFolder.find('\\') != std::string::npos) std::abort();
    for (const modUpdateSwap::SwapEntry& entry : record->files)
        if (LeavesTheFolder(entry.name)) std::abort();
    const auto again = modUpdateSwap::ParseRecord(modUpdateSwap::RecordText(*record));
    if (!again || again->rollingBack != record->rollingBack || again->processId != record->processId ||
        again->stagingFolder != record->stagingFolder || again->files.size() != record->files.size())
        std::abort();
    for (std::size_t i = 0; i < record->files.size(); ++i)
        if (again->files[i].name != record->files[i].name ||
            again->files[i].replacesAFile != record->files[i].replacesAFile)
            std::abort();
    return 0;
}
