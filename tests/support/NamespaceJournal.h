#pragma once
// A journald of its own for one test: /lib/systemd/systemd-journald NAME, a
// journal namespace with its sockets in /run/systemd/journal.NAME/ and its
// files in /var/log/journal/<machine-id>.NAME/, without a rate limit. A
// stream connection stays open while the object lives (an idle namespace
// journald ends itself); the daemon, its files and its settings go at the end.
// Only root can run one: WhyNot says what is missing.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testsupport {

class NamespaceJournal {
public:
    // Empty when this machine and user can run one, else the reason.
    static std::string WhyNot();

    // Raises std::runtime_error when the daemon does not come up. Without
    // startNow, the namespace has no daemon and no files until Start.
    explicit NamespaceJournal(bool startNow = true);
    ~NamespaceJournal();
    NamespaceJournal(const NamespaceJournal&) = delete;
    NamespaceJournal& operator=(const NamespaceJournal&) = delete;

    const std::string& Name() const { return name_; }
    std::filesystem::path FileFolder() const;

    // logger through the namespace's syslog socket, as root or as the account named.
    int Logger(const std::string& tag, const std::string& priority, const std::string& message,
               const std::string& account = "") const;
    // One entry in the journal's native protocol: "FIELD=value" lines. With
    // pid 1 the credentials name the service manager (root may say so).
    void Native(const std::string& fields, pid_t pid = 0) const;
    // A kernel line, as a journal file the kernel's transport wrote, put beside the daemon's files.
    void KernelLine(const std::string& message, int priority, const std::filesystem::path& scratch) const;
    // Starts the daemon; it is up when its stream socket takes a client.
    void Start();
    // Ends the daemon and starts it again on the same files.
    void Restart();
    // journalctl --namespace=NAME with the arguments; its exit code.
    int Journalctl(const std::string& arguments) const;

private:
    void Stop();

    std::string name_;
    pid_t pid_ = -1;
    int keepAlive_ = -1;
};

}  // namespace testsupport
