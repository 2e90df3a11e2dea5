// Wall time of "/heartbeat" on the real Quarnel.exe of the build installed
// into a temporary host: 10 listed services, 5 listed drives and 5 SNMP
// targets (4 answered by a real snmpd, one silent), mailed to the real SMTP
// server. Every report waits the product's own bounded time for the silent
// target; that wait is printed apart and taken out of the figure beside the
// floor. The floor: a plain process that sends the same mail by libcurl to
// the same server, then sends the five SNMP requests from one UDP socket and
// waits, blocked in poll, for the four answers.
// Beside the wall times, the context switches of each whole process: a wait
// that sleeps until it is woken costs a few, one that polls costs thousands.
// A run whose reports do not all arrive, whose report holds no SNMP answer,
// or whose floor fails to send or hear its answers ends with exit code 1.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/frmSNMP.h"
#include "platform/api/ProfileIni.h"
#include "platform/api/ServiceControl.h"
#include "support/ProgramRun.h"
#include "support/SmtpPeer.h"
#include "support/SnmpPeer.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr unsigned long long kGB = 1024ull * 1024 * 1024;
constexpr const char* kCommunity = testsupport::SnmpPeer::kCommunity;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct SnmpTarget {
    std::string address;
    std::string oid;
};

// Four identifiers asked of the agent, then one of the silent target.
std::vector<SnmpTarget> SnmpTargets(const std::string& agentAddress, const std::string& silentAddress) {
    std::vector<SnmpTarget> targets;
    for (const char* oid : {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0"})
        targets.push_back({agentAddress, oid});
    targets.push_back({silentAddress, "1.3.6.1.2.1.1.5.0"});
    return targets;
}
constexpr int kAnsweringTargets = 4;

void PrepareMachine(testsupport::TempHost& host, const fs::path& programFolder, const std::string& smtpPort,
                    const std::vector<SnmpTarget>& targets, const std::string& agentAddress,
                    const std::string& silentAddress) {
    const fs::path ini = testsupport::InstalledIni(host);
    platform::WriteIniValue(ini, "EmailConfig", "FromEmail", "quarnel@example.test");
    platform::WriteIniValue(ini, "EmailConfig", "ToEmail", "tech@example.test");
    platform::WriteIniValue(ini, "EmailConfig", "SMTPServer", "127.0.0.1");
    platform::WriteIniValue(ini, "EmailConfig", "SMTPPort", smtpPort);

    std::string services;
    for (int i = 0; i < 10; ++i) {
        platform::ServiceRecord record;
        record.name = "BenchService" + std::to_string(i);
        record.startType = i % 2 ? win::SERVICE_AUTO_START : win::SERVICE_DEMAND_START;
        platform::CreateService(record);
        if (i % 3 == 0) platform::StartService(record.name);
        services += record.name + "\r\n";
    }
    testsupport::WriteHostFile(programFolder / "Rules" / "Heartbeat_Services_List.txt", services);

    std::string drives;
    for (char letter : {'D', 'E', 'F', 'G', 'H'}) {
        const std::string name(1, letter);
        fs::create_directories(host.Folder() / ("drive_" + name));
        host.WriteHostIni("Drives", name, (host.Folder() / ("drive_" + name)).string());
        host.WriteHostIni("DriveSpace", name, std::to_string(100 * kGB) + "," + std::to_string((letter - 'C') * 4 * kGB));
        drives += name + ":\r\n";
    }
    testsupport::WriteHostFile(programFolder / "Rules" / "Heartbeat_Partition_List.txt", drives);

    std::string list;
    for (const SnmpTarget& target : targets) list += target.address + "|" + kCommunity + "|" + target.oid + "\r\n";
    testsupport::WriteHostFile(programFolder / "Rules" / "Heartbeat_SNMP_List.txt", list);
    testsupport::WriteHostFile(host.HostOf("C:\\Windows\\System32\\drivers\\etc\\hosts"),
                               agentAddress + " benchagent\r\n" + silentAddress + " benchsilent\r\n");
}

// A UDP socket on the silent target's port 161 that reads and never answers.
int BindSilentTarget(const std::string& silentAddress) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(161);
    inet_pton(AF_INET, silentAddress.c_str(), &address.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::perror("bind silent target");
    return fd;
}

struct Upload {
    const std::string& bytes;
    size_t at = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const size_t n = std::min(size * count, upload->bytes.size() - upload->at);
    std::memcpy(buffer, upload->bytes.data() + upload->at, n);
    upload->at += n;
    return n;
}

// The least work a mail takes: one libcurl SMTP send of the finished message.
bool PlainSend(const std::string& port, const std::string& message) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    Upload upload{message};
    curl_slist* recipients = curl_slist_append(nullptr, "<tech@example.test>");
    curl_easy_setopt(curl, CURLOPT_URL, ("smtp://127.0.0.1:" + port + "/floor").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<quarnel@example.test>");
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return result == CURLE_OK;
}

// An SNMP version 1 GetRequest for a short identifier (every arc below 128).
std::string GetRequest(const std::string& community, const std::string& oid, int requestId) {
    std::string name = "\x2B";
    for (std::size_t at = oid.find('.', oid.find('.') + 1); at != std::string::npos; at = oid.find('.', at + 1))
        name += static_cast<char>(std::stoi(oid.substr(at + 1)));
    auto tlv = [](char tag, const std::string& content) {
        return std::string(1, tag) + static_cast<char>(content.size()) + content;
    };
    const std::string binding = tlv(0x30, tlv(0x06, name) + std::string("\x05\x00", 2));
    const std::string pdu = tlv(0x02, std::string(1, static_cast<char>(requestId))) + tlv(0x02, std::string(1, '\0')) +
                            tlv(0x02, std::string(1, '\0')) + tlv(0x30, binding);
    return tlv(0x30, tlv(0x02, std::string(1, '\0')) + tlv(0x04, community) + tlv(static_cast<char>(0xA0), pdu));
}

// Sends every request from one socket, then sleeps in poll until as many
// answers as answering targets have come or the bounded wait has passed.
bool PlainSnmpGets(const std::vector<SnmpTarget>& targets, int answering) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(161);
        inet_pton(AF_INET, targets[i].address.c_str(), &to.sin_addr);
        const std::string request = GetRequest(kCommunity, targets[i].oid, static_cast<int>(i + 1));
        sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    const auto deadline = Clock::now() + frmSNMP::kAnswerWait;
    int answers = 0;
    char reply[2048];
    while (answers < answering) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) break;
        if (recv(fd, reply, sizeof reply, 0) > 0) ++answers;
    }
    close(fd);
    return answers == answering;
}

// The least a report takes: the mail sent, the SNMP answers heard.
bool PlainReport(const std::string& port, const std::string& message, const std::vector<SnmpTarget>& targets,
                 int answering) {
    return PlainSend(port, message) && PlainSnmpGets(targets, answering);
}

long SwitchesOf(const rusage& usage) { return usage.ru_nvcsw + usage.ru_nivcsw; }

struct ChildRun {
    double millis = 0;
    long switches = 0;
    bool worked = false;
};

// Wall time and context switches of one child process running work, and whether the work was done.
ChildRun InChild(const std::function<bool()>& work) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {Millis(Clock::now() - start), SwitchesOf(usage), WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace

int main() {
    testsupport::TempHost host;
    const fs::path programFolder = testsupport::InstallProgram(host);
    testsupport::SmtpPeer smtp(host.Folder() / "smtp");
    const testsupport::SnmpPeer agent("sysLocation Bench Room\nsysContact bench@example.test\nsysName benchagent\n");
    if (!smtp.Ready() || !agent.Ready()) {
        std::fprintf(stderr, "the SMTP server or snmpd did not start\n");
        return 1;
    }
    const std::string silentAddress = testsupport::OwnLoopbackAddress(85);
    const int silent = BindSilentTarget(silentAddress);
    const std::vector<SnmpTarget> targets = SnmpTargets(agent.Address(), silentAddress);
    PrepareMachine(host, programFolder, smtp.Port(), targets, agent.Address(), silentAddress);

    std::vector<double> heartbeats, heartbeatSwitches;
    std::string lastOutput;
    for (int run = 0; run < kRuns; ++run) {
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        const auto start = Clock::now();
        const testsupport::ProgramResult result = testsupport::RunInstalled(host, "Quarnel.exe", "/heartbeat");
        heartbeats.push_back(Millis(Clock::now() - start));
        getrusage(RUSAGE_CHILDREN, &after);
        heartbeatSwitches.push_back(static_cast<double>(SwitchesOf(after) - SwitchesOf(before)));
        lastOutput = result.debugOutput;
    }
    const auto mails = smtp.Received();
    if (mails.size() != static_cast<size_t>(kRuns)) {
        std::fprintf(stderr, "%zu of %d reports arrived:\n%s\n", mails.size(), kRuns, lastOutput.c_str());
        return 1;
    }

    if (testsupport::MailPart(mails.back().raw, "text/plain").find("Bench Room") == std::string::npos) {
        std::fprintf(stderr, "the report holds no SNMP answer:\n%s\n", lastOutput.c_str());
        return 1;
    }

    std::vector<double> floors, floorSwitches;
    int floorFailures = 0;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (int run = 0; run < kRuns; ++run) {
        const ChildRun floor =
            InChild([&] { return PlainReport(smtp.Port(), mails.back().raw, targets, kAnsweringTargets); });
        floors.push_back(floor.millis);
        floorSwitches.push_back(static_cast<double>(floor.switches));
        if (!floor.worked) ++floorFailures;
    }
    curl_global_cleanup();
    close(silent);

    const double figure = Median(heartbeats), floor = Median(floors);
    const double wait = static_cast<double>(frmSNMP::kAnswerWait.count()), work = figure - wait;
    std::printf("/heartbeat, 10 services, 5 drives, 5 SNMP targets (1 silent): median %.1f ms of %d runs, of which "
                "%.0f ms is the product's own bounded wait for the silent target and %.1f ms the rest; floor %.1f ms "
                "(a plain process: the same mail by libcurl to the same server, then the 5 SNMP requests from one UDP "
                "socket and the 4 answers awaited in poll); ratio of the rest %.2f; target < 3000 ms: %s\n",
                figure, kRuns, wait, work, floor, work / floor, figure < 3000 ? "met" : "MISSED");
    const double switches = Median(heartbeatSwitches), switchesFloor = Median(floorSwitches);
    std::printf("/heartbeat context switches, median of %d: %.0f; floor %.0f (the same plain process); ratio %.1f; "
                "target: no polling (< 200): %s\n",
                kRuns, switches, switchesFloor, switches / std::max(1.0, switchesFloor),
                switches < 200 ? "met" : "MISSED");
    if (floorFailures) {
        std::fprintf(stderr, "%d of %d floor runs did not send the mail or hear the %d SNMP answers\n", floorFailures,
                     kRuns, kAnsweringTargets);
        return 1;
    }
    return 0;
}
