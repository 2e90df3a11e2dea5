// A rule file and the global exclusion lists of the Rules folder, as a
// technician saves them (any code page, a BOM, CR LF or LF): each is read
// and checked against a record without a fault; a rule whose event type
// switch is no number raises "Type mismatch" and nothing else, and a list
// line handed to the test is one line, not empty. The input is the bytes of
// the rule file, and then of each list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzHost.h"
#include "monitor/RuleMatch.h"
#include "platform/api/Program.h"
#include "platform/api/RuntimeError.h"
#include "platform/host/WinPath.h"

namespace {

struct Record {
    const char* type;
    const char* code;
    const char* source;
    const char* message;
    const char* log;
};

const Record kRecords[] = {
    {"Error", "7036", "Service Control Manager", "The Print Spooler service entered the stopped state.\r\nNext", "System"},
    {"Information", "0", "Größe", "Dienst „Spooler“ angehalten\r\n", "Application"},
};

std::filesystem::path RulesFolder() { return *platform::ToHostPath(RuleMatch::RulesFolder()); }

void Save(const std::string& name, const std::string& bytes) {
    std::ofstream out(RulesFolder() / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void CheckRule(const Record& record) {
    try {
        RuleMatch::RuleSelects(RuleMatch::RulesFolder() + "\\Fuzzed.DAT", record.type, record.code, record.source,
                               record.message, record.log);
    } catch (const RuntimeError& error) {
        if (error.Number() != 13) std::abort();
    }
}

void CheckLists(const Record& record) {
    const auto oneLine = [](const std::string& line) {
        if (line.empty() || line.find('\n') != std::string::npos) std::abort();
        return false;
    };
    RuleMatch::ListExcludes("GlobalExclusion_EventID_List.txt", "Fuzz", oneLine);
    RuleMatch::ExcludedByID(record.code);
    RuleMatch::ExcludedBySource(record.source);
    RuleMatch::ExcludedByDesc(record.message);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrivateHost();
    platform::SetProgramPathForTests("C:\\Program Files\\Quarnel\\Quarnel.exe");
    std::filesystem::create_directories(RulesFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Save("Fuzzed.DAT", input);
    for (const char* list : {"GlobalExclusion_EventID_List.txt", "GlobalExclusion_EventSource_List.txt",
                             "GlobalExclusion_EventDesc_List.txt"})
        Save(list, input);
    for (const Record& record : kRecords) {
        CheckRule(record);
        CheckLists(record);
    }
    return 0;
}
