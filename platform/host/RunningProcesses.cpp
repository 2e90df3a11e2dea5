/*
 * Reads the host's process file system. Process ids are the all-digit entries of /proc. The
 * executable and working folder come from the exe and cwd links. The owner is the owner of the
 * process's /proc directory. The environment comes from the NUL-separated entries of environ. The
 * parent, thread count and start time come from stat. HostFolderNamedByProcess combines the
 * environment with the working folder and the owner's home folder. Unreadable files give empty or
 * default results rather than errors.
 */
#include "platform/host/RunningProcesses.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "platform/host/HostAccounts.h"
#include "platform/host/HostFileStatus.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

fs::path ProcFile(int pid, const char* name) { return fs::path("/proc") / std::to_string(pid) / name; }

// An entry without '=', or one starting with '=', is skipped. "A=b=c" gives A with value "b=c". On
// a duplicate name, emplace keeps the first value.
std::map<std::string, std::string> ReadEnvironmentOnce(int pid) {
    std::map<std::string, std::string> variables;
    std::ifstream in(ProcFile(pid, "environ"), std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0')) {
        const size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0) variables.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return variables;
}

// The fields of /proc/<pid>/stat after the command name (the state first).
std::vector<std::string> StatFields(int pid) {
    std::ifstream in(ProcFile(pid, "stat"));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last ')' ends the command name, which may itself hold spaces and parentheses, so
    // splitting only what follows it keeps the field positions fixed.
    const size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream words(stat.substr(close + 1));
    for (std::string word; words >> word;) fields.push_back(word);
    return fields;
}

// Seconds since 1970 at which the host started.
std::int64_t BootTime() {
    // Read once per process. It is 0 when /proc/stat has no btime line.
    static const std::int64_t boot = [] {
        std::ifstream in("/proc/stat");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("btime ", 0) == 0) return static_cast<std::int64_t>(std::atoll(line.c_str() + 6));
        return std::int64_t{0};
    }();
    return boot;
}

std::int64_t StartMicrosecondsOf(const std::vector<std::string>& fields) {
    // starttime is the 22nd field of the line, the 20th after the name.
    if (fields.size() < 20) return 0;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const std::int64_t ticks = std::atoll(fields[19].c_str());
    // Multiplying the ticks before dividing keeps fractions of a second. With btime 1000000000,
    // 250 ticks and 100 ticks per second: 1000000000000000 + 2500000 microseconds.
    return BootTime() * 1000000 + ticks * 1000000 / ticksPerSecond;
}

}  // namespace

std::vector<int> RunningProcessIds() {
    std::vector<int> ids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Skips entries such as "self". If /proc cannot be opened, the list is empty.
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        ids.push_back(std::stoi(name));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<fs::path> ExecutableOfProcess(int pid) {
    std::error_code ec;
    fs::path exe = fs::read_symlink(ProcFile(pid, "exe"), ec);
    if (ec || exe.empty()) return std::nullopt;
    std::string text = exe.string();
    const std::string deleted = " (deleted)";
    // The host appends " (deleted)" when the executable was unlinked. A path that is only that
    // mark is kept as is.
    if (text.size() > deleted.size() && text.ends_with(deleted)) text.resize(text.size() - deleted.size());
    return fs::path(text);
}

std::optional<std::uint32_t> OwnerOfProcess(int pid) {
    const auto status = StatusOfHostFile(fs::path("/proc") / std::to_string(pid));
    if (!status) return std::nullopt;
    return status->owner;
}

bool ProcessEnvironmentReadable(int pid) {
    std::ifstream probe(ProcFile(pid, "environ"), std::ios::binary);
    return static_cast<bool>(probe);
}

std::map<std::string, std::string> EnvironmentOfProcess(int pid) {
    auto variables = ReadEnvironmentOnce(pid);
    // Up to 20 more reads, 1 ms apart. A process whose environment really is empty costs about 20
    // ms on each call.
    for (int attempt = 0; variables.empty() && attempt < 20; ++attempt) {
        usleep(1000);
        variables = ReadEnvironmentOnce(pid);
    }
    return variables;
}

fs::path WorkingFolderOfProcess(int pid) {
    std::error_code ec;
    fs::path folder = fs::read_symlink(ProcFile(pid, "cwd"), ec);
    return ec ? fs::path() : folder;
}

fs::path HostFolderNamedByProcess(int pid, const std::map<std::string, std::string>& environment) {
    auto value = [&](const char* name) {
        auto it = environment.find(name);
        return it == environment.end() ? std::string() : it->second;
    };
    // QUARNEL_HOST is tried first, then XDG_DATA_HOME, then HOME, and last the home folder of the
    // process's owner. If the working folder cannot be read, a relative QUARNEL_HOST stays
    // relative.
    if (const std::string host = value("QUARNEL_HOST"); !host.empty()) {
        fs::path folder = host;
        if (folder.is_relative()) folder = WorkingFolderOfProcess(pid) / folder;
        return folder;
    }
    if (const std::string data = value("XDG_DATA_HOME"); !data.empty()) return fs::path(data) / "quarnel-host";
    std::string home = value("HOME");
    if (home.empty()) home = HomeFolderOfUser(OwnerOfProcess(pid).value_or(static_cast<std::uint32_t>(-1)));
    return fs::path(home) / ".local" / "share" / "quarnel-host";
}

ProcessFacts FactsOfProcess(int pid) {
    const auto fields = StatFields(pid);
    ProcessFacts facts;
    // fields[1] is the parent pid (the 4th field of the line), and fields[17] is the thread count
    // (the 20th). Missing fields keep 0 and 1.
    facts.parentPid = fields.size() > 1 ? std::atoi(fields[1].c_str()) : 0;
    facts.threadCount = fields.size() > 17 ? std::max(1, std::atoi(fields[17].c_str())) : 1;
    facts.startMicroseconds = StartMicrosecondsOf(fields);
    return facts;
}

}  // namespace platform
