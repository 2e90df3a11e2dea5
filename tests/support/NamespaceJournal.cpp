/*
 * Runs a private systemd-journald namespace for a test and feeds it entries through its syslog
 * socket via logger, its native datagram socket, and kernel lines dropped in as journal files. The
 * constructor clears namespaces left by ended runs, picks a unique name and writes its settings;
 * Start forks the journald and waits until its stdout stream takes a client, Stop ends it, and the
 * destructor also removes the namespace's settings, sockets and journal files. Journalctl reads
 * the namespace back, and WhyNot names what keeps it from running here.
 */
#include "support/NamespaceJournal.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/ShellCommand.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournald = "/lib/systemd/systemd-journald";
constexpr const char* kJournalRemote = "/lib/systemd/systemd-journal-remote";

std::string FirstLineOf(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string WithoutDashes(std::string text) {
    std::erase(text, '-');
    return text;
}

fs::path SocketFolder(const std::string& name) { return fs::path("/run/systemd") / ("journal." + name); }
fs::path SettingsFile(const std::string& name) { return fs::path("/etc/systemd") / ("journald@" + name + ".conf"); }

// Single quotes for /bin/sh, turning each quote into '\'': it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

sockaddr_un AddressOf(const fs::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path longer than sun_path less one byte is cut; the zeroed address keeps a terminating
    // zero.
    socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

std::string MachineId() { return FirstLineOf("/etc/machine-id"); }

// Errors are ignored, so a part already gone or never made does not stop removal of the rest.
void RemoveNamespace(const std::string& name) {
    std::error_code ignored;
    fs::remove_all(fs::path("/var/log/journal") / (MachineId() + "." + name), ignored);
    fs::remove_all(SocketFolder(name), ignored);
    fs::remove(SettingsFile(name), ignored);
}

// What runs of tests that were killed left: namespaces named after a process that is gone.
void RemoveNamespacesOfEndedRuns() {
    std::error_code ec;
    std::vector<std::string> ended;
    for (const auto& entry : fs::directory_iterator("/etc/systemd", ec)) {
        const std::string file = entry.path().filename().string();
        const std::string prefix = "journald@quarnel", suffix = ".conf";
        if (file.rfind(prefix, 0) != 0 || file.size() <= prefix.size() + suffix.size()) continue;
        const std::string name = file.substr(9, file.size() - 9 - suffix.size());
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + 7));
        // Signal 0 only tests the id; a namespace goes only when no process holds its id, so one
        // whose id was reused stays.
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) ended.push_back(name);
    }
    for (const std::string& name : ended) RemoveNamespace(name);
}

}  // namespace

std::string NamespaceJournal::WhyNot() {
    // Empty means a namespace can run here; otherwise the first missing requirement.
    if (::geteuid() != 0) return "a namespace journald runs only as root";
    if (::access(kJournald, X_OK) != 0) return std::string(kJournald) + " is not installed";
    if (::access(kJournalRemote, X_OK) != 0) return std::string(kJournalRemote) + " (systemd-journal-remote) is not installed";
    if (FirstLineOf("/etc/machine-id").empty()) return "the machine has no /etc/machine-id";
    return "";
}

NamespaceJournal::NamespaceJournal(bool startNow) {
    RemoveNamespacesOfEndedRuns();
    static std::atomic<int> counter{0};
    // The process id plus a counter shared by every object of the process keep names apart across
    // concurrent test processes and within one: quarnel4711x0, quarnel4711x1.
    name_ = "quarnel" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
    {
        std::ofstream settings(SettingsFile(name_));
        // Persistent storage puts the files under FileFolder; rate limits off keep bursts of test
        // entries from being dropped.
        settings << "[Journal]\nStorage=persistent\nRateLimitIntervalSec=0\nRateLimitBurst=0\n";
    }
    if (startNow) Start();
}

void NamespaceJournal::Start() {
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        const std::string journald = kJournald;
        ::execl(journald.c_str(), journald.c_str(), name_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const fs::path stream = SocketFolder(name_) / "stdout";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = AddressOf(stream);
        // Polls every 20 ms for up to 30 s until the stdout stream socket takes a connection and
        // the full header; that connection stays open as keepAlive_ until Stop.
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const std::string header = "quarnel-test\n\n6\n0\n0\n0\n0\n";
            if (::write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size())) {
                keepAlive_ = fd;
                break;
            }
        }
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (keepAlive_ < 0) throw std::runtime_error("the namespace journald " + name_ + " did not come up");
}

void NamespaceJournal::Stop() {
    // Each handle is reset to -1, so a second Stop, or one before Start, neither closes nor
    // signals anything.
    if (keepAlive_ >= 0) ::close(keepAlive_);
    keepAlive_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

void NamespaceJournal::Restart() {
    Stop();
    Start();
}

NamespaceJournal::~NamespaceJournal() {
    Stop();
    // Stop comes first, so the journald is no longer running while its folders are removed.
    RemoveNamespace(name_);
}

fs::path NamespaceJournal::FileFolder() const {
    return fs::path("/var/log/journal") / (MachineId() + "." + name_);
}

int NamespaceJournal::Logger(const std::string& tag, const std::string& priority, const std::string& message,
                             const std::string& account) const {
    // Tag and message are quoted; priority and account go into the command as given, and the
    // result is the shell's exit status.
    const std::string logger = "logger -u " + (SocketFolder(name_) / "dev-log").string() + " -t " + Quoted(tag) +
                               " -p " + priority + " -- " + Quoted(message);
    return ShellCommand(account.empty() ? logger : "runuser -u " + account + " -- " + logger);
}

void NamespaceJournal::Native(const std::string& fields, pid_t pid) const {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_un address = AddressOf(SocketFolder(name_) / "socket");
    iovec data{const_cast<char*>(fields.data()), fields.size()};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    // With a pid, an SCM_CREDENTIALS message names that pid with uid and gid 0 as the sender; with
    // 0, no credentials are attached.
    if (pid != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_CREDENTIALS;
        header->cmsg_len = CMSG_LEN(sizeof(ucred));
        const ucred credentials{pid, 0, 0};
        std::memcpy(CMSG_DATA(header), &credentials, sizeof credentials);
    }
    const ssize_t sent = ::sendmsg(fd, &message, 0);
    ::close(fd);
    if (sent != static_cast<ssize_t>(fields.size())) throw std::runtime_error("sendmsg to the journal failed");
}

void NamespaceJournal::KernelLine(const std::string& message, int priority, const fs::path& scratch) const {
    static std::atomic<int> counter{0};
    // A process-wide counter keeps each line's files apart: kernel-0, kernel-1.
    const std::string name = "kernel-" + std::to_string(counter++);
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    fs::create_directories(scratch);
    {
        std::ofstream exported(scratch / (name + ".export"));
        // A reader orders entries of one boot by their monotonic time.
        timespec monotonic{};
        ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
        // Both times are in microseconds, the boot id is this boot's with its dashes removed, and
        // the fields make a kernel-transport entry of facility 0 at the given priority.
        exported << "__REALTIME_TIMESTAMP=" << now << "\n__MONOTONIC_TIMESTAMP="
                 << monotonic.tv_sec * 1000000LL + monotonic.tv_nsec / 1000 << "\n_BOOT_ID="
                 << WithoutDashes(FirstLineOf("/proc/sys/kernel/random/boot_id"))
                 << "\n_TRANSPORT=kernel\nSYSLOG_IDENTIFIER=kernel\nSYSLOG_FACILITY=0\nPRIORITY=" << priority
                 << "\nMESSAGE=" << message << "\n\n";
    }
    const fs::path written = scratch / (name + ".journal");
    // Converts the export text into a journal file in the scratch folder; a nonzero exit status
    // throws.
    if (ShellCommand(std::string(kJournalRemote) + " -o " + Quoted(written.string()) + " " +
                     Quoted((scratch / (name + ".export")).string())) != 0)
        throw std::runtime_error("systemd-journal-remote could not write " + written.string());
    // Whole when the reader first sees it.
    const fs::path part = FileFolder() / (name + ".part");
    fs::copy_file(written, part);
    fs::rename(part, FileFolder() / (name + ".journal"));
}

int NamespaceJournal::Journalctl(const std::string& arguments) const {
    // The arguments reach the shell unquoted, so callers must quote any that hold spaces or shell
    // characters.
    return ShellCommand("journalctl --namespace=" + name_ + " " + arguments);
}

}  // namespace testsupport
