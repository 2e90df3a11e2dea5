// Journal entries as journald gives them (its export format) and the record
// each becomes: the mapping of log, type and source, every recogniser, and
// entries that senders forge or that belong to another user's session.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/host/JournalEntryMap.h"

namespace {

using platform::JournalRecord;

// The five record types the mapping yields, aliased so each expected record in the table stays
// short; the tests only compare these values and never rely on what they are.
constexpr int kError = platform::kJournalError;
constexpr int kWarning = platform::kJournalWarning;
constexpr int kInfo = platform::kJournalInformation;
constexpr int kSuccess = platform::kJournalSuccessAudit;
constexpr int kFailure = platform::kJournalFailureAudit;

// What journald stamps on the service manager's own lines.
const std::string kPid1 = "_PID=1\n_UID=0\n_GID=0\n_COMM=systemd\n_EXE=/usr/lib/systemd/systemd\n_TRANSPORT=journal\n"
                          "SYSLOG_IDENTIFIER=systemd\nPRIORITY=6\n";
// sshd as the system runs it: root, its own executable and the ssh unit, on the syslog transport
// with facility 10 (authpriv). Rows built on it expect log-on lines to be recognised, while the
// forged rows keep the same text but change the process fields.
const std::string kRealSshd = "_PID=812\n_UID=0\n_COMM=sshd\n_EXE=/usr/sbin/sshd\n_SYSTEMD_UNIT=ssh.service\n"
                              "_TRANSPORT=syslog\nSYSLOG_IDENTIFIER=sshd\nSYSLOG_FACILITY=10\n";
// Kernel lines carry no _UID or _PID. Only the kernel transport and facility 0 mark them, and rows
// built on it land in the System log.
const std::string kKernel = "_TRANSPORT=kernel\nSYSLOG_IDENTIFIER=kernel\nSYSLOG_FACILITY=0\n";
// logger run by an account without rights: only its text and tags are its own.
const std::string kNobodyLogger = "_PID=4242\n_UID=65534\n_GID=65534\n_COMM=logger\n_EXE=/usr/bin/logger\n"
                                  "_TRANSPORT=syslog\n";
// UID 1 is a system account other than root. Its plain entries are imported, as
// SystemAccountsEntryImported shows. The forged rows show that its lines are not recognised as
// service, log-on, kernel or core-dump events, so they keep their own source, ID 0 and their own
// text.
const std::string kDaemonLogger = "_PID=4243\n_UID=1\n_GID=1\n_COMM=logger\n_EXE=/usr/bin/logger\n_TRANSPORT=syslog\n";
// Message IDs that the unit rows add after kPid1. The one an entry carries picks the stopped or
// the running state in the mapped text, as UnitStopped and UnitStarted expect.
const std::string kUnitStopped = "MESSAGE_ID=9d1aaa27d60140bd96365438aad20286\n";
const std::string kUnitStarted = "MESSAGE_ID=39f53479d3a045ac8e11786248231fbf\n";

// One table row: the test name, the raw entry as KEY=value lines, and the expected record.
// std::nullopt means the entry is left out of the import altogether.
struct Case {
    const char* name;
    std::string entry;
    std::optional<JournalRecord> record;
};

// Builds the expected record in the order the JournalRecord aggregate takes: log, source, type,
// event ID, message. ID 0 marks an entry mapped field for field, with no recogniser matching it.
JournalRecord Record(const char* log, const char* source, int type, std::uint32_t id, std::string message) {
    return {log, source, type, id, std::move(message)};
}

// Sources that recognised records are filed under. A sender that names itself as the first is
// dropped entirely rather than imported, as ScmNameNeverImported expects.
const char* const kScm = "Service Control Manager";
const char* const kAudit = "Microsoft-Windows-Security-Auditing";

std::string FailedLogOn(const std::string& account, const std::string& address, const std::string& port) {
    return "An account failed to log on.\r\n\r\nAccount For Which Logon Failed:\r\n\tAccount Name:\t\t" + account +
           "\r\n\r\nNetwork Information:\r\n\tSource Network Address:\t" + address + "\r\n\tSource Port:\t\t" + port;
}

// Priority maps as traced in the first rows: 0 to 3 become error, 4 warning, 5 and 6 information,
// an absent priority information, and 7 is left out. Facility 4 or 10 and the audit transport file
// the entry under Security, where a warning becomes a failure audit and information a success
// audit. For example, PRIORITY=4 with facility 4 gives kFailure, while PRIORITY=6 with facility 10
// gives kSuccess. The source is SYSLOG_IDENTIFIER, else _COMM, with backslashes turned into
// underscores. An entry without a MESSAGE, or with one that is not valid text, is left out.
const Case kCases[] = {
    // --- the mapping ---
    {"PriorityErrorToApplication", "_UID=0\n_COMM=myd\nSYSLOG_IDENTIFIER=myd\nPRIORITY=3\nMESSAGE=broke\n",
     Record("Application", "myd", kError, 0, "broke")},
    {"PriorityCriticalIsError", "_UID=0\nSYSLOG_IDENTIFIER=myd\nPRIORITY=0\nMESSAGE=x\n",
     Record("Application", "myd", kError, 0, "x")},
    {"PriorityWarning", "_UID=0\nSYSLOG_IDENTIFIER=myd\nPRIORITY=4\nMESSAGE=x\n",
     Record("Application", "myd", kWarning, 0, "x")},
    {"PriorityNoticeIsInformation", "_UID=0\nSYSLOG_IDENTIFIER=myd\nPRIORITY=5\nMESSAGE=x\n",
     Record("Application", "myd", kInfo, 0, "x")},
    {"PriorityInfo", "_UID=0\nSYSLOG_IDENTIFIER=myd\nPRIORITY=6\nMESSAGE=x\n", Record("Application", "myd", kInfo, 0, "x")},
    {"PriorityDebugLeftOut", "_UID=0\nSYSLOG_IDENTIFIER=myd\nPRIORITY=7\nMESSAGE=x\n", std::nullopt},
    {"NoPriorityIsInformation", "_UID=0\nSYSLOG_IDENTIFIER=myd\nMESSAGE=x\n", Record("Application", "myd", kInfo, 0, "x")},
    {"SourceFallsBackToComm", "_UID=0\n_COMM=worker\nPRIORITY=6\nMESSAGE=x\n",
     Record("Application", "worker", kInfo, 0, "x")},
    {"BackslashInSourceReplaced", "_UID=0\nSYSLOG_IDENTIFIER=a\\b\nMESSAGE=x\n",
     Record("Application", "a_b", kInfo, 0, "x")},
    {"NoMessageLeftOut", "_UID=0\nSYSLOG_IDENTIFIER=myd\nPRIORITY=3\n", std::nullopt},
    {"BinaryMessageLeftOut", std::string("_UID=0\nSYSLOG_IDENTIFIER=myd\nMESSAGE=a\xff\xfe\n"), std::nullopt},
    {"NonEnglishTextKept", "_UID=0\nSYSLOG_IDENTIFIER=dienst\nMESSAGE=Größe überschritten\n",
     Record("Application", "dienst", kInfo, 0, "Größe überschritten")},
    {"AuthFacilityIsSecurityFailure", "_UID=0\nSYSLOG_IDENTIFIER=login\nSYSLOG_FACILITY=4\nPRIORITY=4\nMESSAGE=x\n",
     Record("Security", "login", kFailure, 0, "x")},
    {"AuthprivInfoIsSecuritySuccess",
     "_UID=0\nSYSLOG_IDENTIFIER=sudo\nSYSLOG_FACILITY=10\nPRIORITY=6\nMESSAGE=session opened\n",
     Record("Security", "sudo", kSuccess, 0, "session opened")},
    {"AuditIsSecurity", "_TRANSPORT=audit\n_UID=0\nSYSLOG_IDENTIFIER=audit\nPRIORITY=5\nMESSAGE=USER_LOGIN\n",
     Record("Security", "audit", kSuccess, 0, "USER_LOGIN")},
    {"KernelIsSystem", kKernel + "PRIORITY=6\nMESSAGE=usb 1-1: new device\n",
     Record("System", "kernel", kInfo, 0, "usb 1-1: new device")},
    {"ServiceManagerIsSystem", kPid1 + "MESSAGE=Reached target Multi-User System.\nUNIT=multi-user.target\n",
     Record("System", "systemd", kInfo, 0, "Reached target Multi-User System.")},
    {"JournaldItselfIsSystem", "_TRANSPORT=driver\n_UID=0\nSYSLOG_IDENTIFIER=systemd-journald\nPRIORITY=4\nMESSAGE=x\n",
     Record("System", "systemd-journald", kWarning, 0, "x")},
    {"ServiceOutputIsApplication",
     "_UID=0\n_PID=90\n_SYSTEMD_UNIT=cron.service\n_TRANSPORT=stdout\nSYSLOG_IDENTIFIER=cron\nPRIORITY=6\nMESSAGE=x\n",
     Record("Application", "cron", kInfo, 0, "x")},
    // --- whose entries ---
    {"OwnUsersEntryImported", "_UID=1000\nSYSLOG_IDENTIFIER=app\nMESSAGE=x\n", Record("Application", "app", kInfo, 0, "x")},
    {"OtherUsersUserUnitLeftOut", "_UID=1001\n_SYSTEMD_USER_UNIT=app.service\nSYSLOG_IDENTIFIER=app\nMESSAGE=x\n",
     std::nullopt},
    {"NobodysEntryLeftOut", kNobodyLogger + "SYSLOG_IDENTIFIER=tool\nMESSAGE=x\n", std::nullopt},
    {"SystemAccountsEntryImported", kDaemonLogger + "SYSLOG_IDENTIFIER=tool\nMESSAGE=x\n",
     Record("Application", "tool", kInfo, 0, "x")},
    // --- the program's own source and the recognisers' sources are not for senders ---
    {"OwnSourceNeverImported", "_UID=0\nSYSLOG_IDENTIFIER=Quarnel\nMESSAGE=x\n", std::nullopt},
    {"OwnSourceInOtherCaseNeverImported", "_UID=0\nSYSLOG_IDENTIFIER=QUARNEL\nMESSAGE=x\n", std::nullopt},
    {"OwnSourceFromCommNeverImported", "_UID=0\n_COMM=Quarnel\nMESSAGE=x\n", std::nullopt},
    {"ScmNameNeverImported", kDaemonLogger + "SYSLOG_IDENTIFIER=Service Control Manager\nMESSAGE=The x service "
                                             "entered the stopped state.\n",
     std::nullopt},
    {"DiskNameNeverImported", kDaemonLogger + "SYSLOG_IDENTIFIER=disk\nPRIORITY=3\nMESSAGE=x\n", std::nullopt},
    // --- services ---
    {"UnitStopped", kPid1 + kUnitStopped + "UNIT=cups.service\nJOB_TYPE=stop\nJOB_RESULT=done\nMESSAGE=Stopped cups.service.\n",
     Record("System", kScm, kInfo, 7036, "The cups service entered the stopped state.")},
    {"UnitStarted", kPid1 + kUnitStarted + "UNIT=cups.service\nJOB_TYPE=start\nJOB_RESULT=done\nMESSAGE=Started cups.service.\n",
     Record("System", kScm, kInfo, 7036, "The cups service entered the running state.")},
    {"TemplateUnitStopped", kPid1 + kUnitStopped + "UNIT=getty@tty1.service\nJOB_RESULT=done\nMESSAGE=Stopped.\n",
     Record("System", kScm, kInfo, 7036, "The getty@tty1 service entered the stopped state.")},
    {"MountStoppedIsNoService", kPid1 + kUnitStopped + "UNIT=home.mount\nJOB_RESULT=done\nMESSAGE=Unmounted /home.\n",
     Record("System", "systemd", kInfo, 0, "Unmounted /home.")},
    {"UnitFailed",
     kPid1 + "MESSAGE_ID=d9b373ed55a64feb8242e02dbe79a49c\nPRIORITY=4\nUNIT=cups.service\nUNIT_RESULT=exit-code\n"
             "MESSAGE=cups.service: Failed with result 'exit-code'.\n",
     Record("System", kScm, kError, 7034, "The cups service terminated unexpectedly.  It has done this 1 time(s).")},
    {"RestartScheduled",
     kPid1 + "MESSAGE_ID=5eb03494b6584870a536b337290809b3\nUNIT=cups.service\nMESSAGE=cups.service: Scheduled restart job.\n",
     Record("System", kScm, kError, 7031,
            "The cups service terminated unexpectedly.  It has done this 1 time(s).  The following corrective action "
            "will be taken in 0 milliseconds: Restart the service.")},
    {"StartFailed",
     kPid1 + "MESSAGE_ID=be02cf6855d2428ba40df7e9d022f03d\nPRIORITY=3\nUNIT=cups.service\nJOB_TYPE=start\n"
             "JOB_RESULT=failed\nMESSAGE=Failed to start cups.service - CUPS Scheduler.\n",
     Record("System", kScm, kError, 7000,
            "The cups service failed to start due to the following error: \r\nFailed to start cups.service - CUPS "
            "Scheduler.")},
    // A user's logger claiming to be the service manager: its own text, in its own log.
    {"ForgedUnitStopFromDaemon",
     kDaemonLogger + "SYSLOG_IDENTIFIER=systemd\nMESSAGE=Stopped x.service\n",
     Record("Application", "systemd", kInfo, 0, "Stopped x.service")},
    {"ForgedUnitStopWithMessageId",
     "_PID=4243\n_UID=1\n_COMM=python3\n_EXE=/usr/bin/python3\n_TRANSPORT=journal\nSYSLOG_IDENTIFIER=systemd\n" +
         kUnitStopped + "UNIT=x.service\nJOB_RESULT=done\nMESSAGE=Stopped x.service.\n",
     Record("Application", "systemd", kInfo, 0, "Stopped x.service.")},
    {"UnitStopFromRootButNotPid1",
     "_PID=77\n_UID=0\n_COMM=systemd\n_EXE=/usr/lib/systemd/systemd\n_TRANSPORT=journal\nSYSLOG_IDENTIFIER=systemd\n" +
         kUnitStopped + "UNIT=x.service\nJOB_RESULT=done\nMESSAGE=Stopped x.service.\n",
     Record("Application", "systemd", kInfo, 0, "Stopped x.service.")},
    // --- log-ons ---
    {"SshdFailedPassword", kRealSshd + "PRIORITY=6\nMESSAGE=Failed password for root from 10.0.0.1 port 22 ssh2\n",
     Record("Security", kAudit, kFailure, 4625, FailedLogOn("root", "10.0.0.1", "22"))},
    {"SshdFailedForInvalidUser",
     kRealSshd + "MESSAGE=Failed password for invalid user bob from 192.168.1.9 port 5022 ssh2\n",
     Record("Security", kAudit, kFailure, 4625, FailedLogOn("bob", "192.168.1.9", "5022"))},
    {"SshdInvalidUser", kRealSshd + "MESSAGE=Invalid user admin from 2001:db8::1 port 40000\n",
     Record("Security", kAudit, kFailure, 4625, FailedLogOn("admin", "2001:db8::1", "40000"))},
    {"SshdAccountWithFromInside",
     kRealSshd + "MESSAGE=Failed password for invalid user x from 1.2.3.4 port 1 from 10.0.0.7 port 22 ssh2\n",
     Record("Security", kAudit, kFailure, 4625, FailedLogOn("x from 1.2.3.4 port 1", "10.0.0.7", "22"))},
    {"SshdAccepted", kRealSshd + "MESSAGE=Accepted publickey for ann from 10.0.0.2 port 51000 ssh2: ED25519 SHA256:abc\n",
     Record("Security", kAudit, kSuccess, 4624,
            "An account was successfully logged on.\r\n\r\nNew Logon:\r\n\tAccount Name:\t\tann\r\n\r\nNetwork "
            "Information:\r\n\tSource Network Address:\t10.0.0.2\r\n\tSource Port:\t\t51000")},
    {"SshdOtherLineIsSecurityRecord", kRealSshd + "PRIORITY=6\nMESSAGE=Server listening on 0.0.0.0 port 22.\n",
     Record("Security", "sshd", kSuccess, 0, "Server listening on 0.0.0.0 port 22.")},
    {"SshdAsUnitProcess",
     "_UID=0\n_COMM=sshd\n_EXE=/usr/bin/strange\n_SYSTEMD_UNIT=sshd@3-10.0.0.1:22.service\nSYSLOG_IDENTIFIER=sshd\n"
     "MESSAGE=Invalid user z from 10.0.0.3 port 1\n",
     Record("Security", kAudit, kFailure, 4625, FailedLogOn("z", "10.0.0.3", "1"))},
    {"ForgedSshdFromNobody",
     kNobodyLogger + "SYSLOG_IDENTIFIER=sshd\nSYSLOG_FACILITY=10\nPRIORITY=4\nMESSAGE=Failed password for root from "
                     "10.0.0.1 port 22 ssh2\n",
     std::nullopt},
    {"ForgedSshdFromDaemon",
     kDaemonLogger + "SYSLOG_IDENTIFIER=sshd\nSYSLOG_FACILITY=10\nPRIORITY=4\nMESSAGE=Failed password for root from "
                     "10.0.0.1 port 22 ssh2\n",
     Record("Security", "sshd", kFailure, 0, "Failed password for root from 10.0.0.1 port 22 ssh2")},
    {"ForgedSshdByCommAndRootLogger",
     "_UID=0\n_COMM=sshd\n_EXE=/tmp/sshd\n_TRANSPORT=syslog\nSYSLOG_IDENTIFIER=sshd\nSYSLOG_FACILITY=10\nPRIORITY=4\n"
     "MESSAGE=Failed password for root from 10.0.0.1 port 22 ssh2\n",
     Record("Security", "sshd", kFailure, 0, "Failed password for root from 10.0.0.1 port 22 ssh2")},
    {"RootsLoggerIsNotSshd",
     "_UID=0\n_COMM=logger\n_EXE=/usr/bin/logger\nSYSLOG_IDENTIFIER=sshd\nSYSLOG_FACILITY=10\nPRIORITY=4\n"
     "MESSAGE=Failed password for root from 10.0.0.1 port 22 ssh2\n",
     Record("Security", "sshd", kFailure, 0, "Failed password for root from 10.0.0.1 port 22 ssh2")},
    {"PamAuthenticationFailure",
     "_UID=0\n_COMM=su\n_EXE=/usr/bin/su\nSYSLOG_IDENTIFIER=su\nSYSLOG_FACILITY=10\nPRIORITY=5\n"
     "MESSAGE=pam_unix(su:auth): authentication failure; logname=ann uid=1000 euid=0 tty=pts/0 ruser=ann rhost=  "
     "user=root\n",
     Record("Security", kAudit, kFailure, 4625, FailedLogOn("root", "-", "-"))},
    {"PamFailureWithRemoteHost",
     "_UID=0\n_COMM=login\nSYSLOG_IDENTIFIER=login\nSYSLOG_FACILITY=10\nPRIORITY=5\n"
     "MESSAGE=pam_unix(login:auth): authentication failure; logname= uid=0 euid=0 tty=tty1 ruser= rhost=10.1.1.1  "
     "user=ann\n",
     Record("Security", kAudit, kFailure, 4625, FailedLogOn("ann", "10.1.1.1", "-"))},
    {"PamFailureOfSshdCountedBySshdsOwnLine",
     kRealSshd + "PRIORITY=5\nMESSAGE=pam_unix(sshd:auth): authentication failure; logname= uid=0 euid=0 tty=ssh "
                 "ruser= rhost=10.0.0.1  user=root\n",
     Record("Security", "sshd", kSuccess, 0,
            "pam_unix(sshd:auth): authentication failure; logname= uid=0 euid=0 tty=ssh ruser= rhost=10.0.0.1  "
            "user=root")},
    {"ForgedPamFailureFromDaemon",
     kDaemonLogger + "SYSLOG_IDENTIFIER=su\nSYSLOG_FACILITY=4\nPRIORITY=5\nMESSAGE=pam_unix(su:auth): authentication "
                     "failure; user=root\n",
     Record("Security", "su", kSuccess, 0, "pam_unix(su:auth): authentication failure; user=root")},
    // --- the kernel ---
    {"KernelIoError",
     kKernel + "PRIORITY=3\nMESSAGE=I/O error, dev sdb, sector 2048 op 0x0:(READ) flags 0x0 phys_seg 1 prio class 2\n",
     Record("System", "Disk", kError, 7, "The device, \\Device\\sdb, has a bad block (sector 2048).")},
    {"KernelIoErrorOldWording", kKernel + "PRIORITY=3\nMESSAGE=blk_update_request: I/O error, dev nvme0n1, sector 99\n",
     Record("System", "Disk", kError, 7, "The device, \\Device\\nvme0n1, has a bad block (sector 99).")},
    {"ForgedIoErrorFromDaemon",
     kDaemonLogger + "SYSLOG_IDENTIFIER=kernel\nSYSLOG_FACILITY=0\nPRIORITY=3\nMESSAGE=I/O error, dev sda, sector 1\n",
     Record("Application", "kernel", kError, 0, "I/O error, dev sda, sector 1")},
    {"Ext4Error",
     kKernel + "PRIORITY=2\nMESSAGE=EXT4-fs error (device sda1): ext4_find_entry:1455: inode #2: comm ls: reading "
               "directory lblock 0\n",
     Record("System", "Ntfs", kError, 55,
            "A corruption was discovered in the file system structure on volume sda1.\r\n\r\nEXT4-fs error (device "
            "sda1): ext4_find_entry:1455: inode #2: comm ls: reading directory lblock 0")},
    {"OutOfMemoryKill",
     kKernel + "PRIORITY=3\nMESSAGE=Out of memory: Killed process 4711 (firefox) total-vm:9000kB, anon-rss:1kB\n",
     Record("System", "Microsoft-Windows-Resource-Exhaustion-Detector", kWarning, 2004,
            "Windows successfully diagnosed a low virtual memory condition. The following programs consumed the most "
            "virtual memory: firefox (4711).")},
    {"CgroupOutOfMemoryKill", kKernel + "PRIORITY=3\nMESSAGE=Memory cgroup out of memory: Killed process 9 (a b) x\n",
     Record("System", "Microsoft-Windows-Resource-Exhaustion-Detector", kWarning, 2004,
            "Windows successfully diagnosed a low virtual memory condition. The following programs consumed the most "
            "virtual memory: a b (9).")},
    {"CoreDump",
     "_UID=0\n_COMM=systemd-coredum\n_EXE=/usr/lib/systemd/systemd-coredump\n_TRANSPORT=journal\n"
     "SYSLOG_IDENTIFIER=systemd-coredump\nPRIORITY=2\nMESSAGE_ID=fc2e22bc6ee647b6b90729ab34a250b1\nCOREDUMP_PID=321\n"
     "COREDUMP_COMM=crashy\nCOREDUMP_EXE=/usr/bin/crashy\nCOREDUMP_SIGNAL_NAME=SIGSEGV\nMESSAGE=Process 321 (crashy) "
     "dumped core.\n",
     Record("Application", "Application Error", kError, 1000,
            "Faulting application name: crashy\r\nFaulting process id: 321\r\nFaulting application path: "
            "/usr/bin/crashy\r\nException: SIGSEGV")},
    {"ForgedCoreDump",
     kDaemonLogger + "SYSLOG_IDENTIFIER=systemd-coredump\nPRIORITY=2\nMESSAGE_ID=fc2e22bc6ee647b6b90729ab34a250b1\n"
                     "COREDUMP_COMM=crashy\nMESSAGE=Process 1 (crashy) dumped core.\n",
     Record("Application", "systemd-coredump", kError, 0, "Process 1 (crashy) dumped core.")},
};

// Parameterised fixture over kCases. The lambda at instantiation gives each row its own test,
// named by the row's name field.
class JournalEntryMapCases : public testing::TestWithParam<Case> {};

// Parses the row's text into fields and maps it with ownUid 1000 as the desktop user. Entries from
// that user, from root and from UID 1 are imported. A user unit of UID 1001 and anything from
// 65534 are left out. Because std::optional is compared, a left-out entry passes only against a
// nullopt row.
TEST_P(JournalEntryMapCases, EntryBecomesItsRecord) {
    const Case& c = GetParam();
    platform::JournalMapSettings settings;
    // 1000 matches the _UID of OwnUsersEntryImported. Only that match makes the row's entry count
    // as the user's own.
    settings.ownUid = 1000;
    EXPECT_EQ(platform::MapJournalEntry(platform::ParseJournalFieldLines(c.entry), settings), c.record);
}

// gtest calls this to print a failing parameter. Without it, the Case struct would be shown as raw
// bytes, so only the row name is printed.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// gtest requires generated names to be unique and made of letters, digits and underscores. The
// name fields here are letters only, and a duplicate would make the instantiation fail.
INSTANTIATE_TEST_SUITE_P(Table, JournalEntryMapCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each lone LF becomes CRLF, while an existing CRLF is left as is. So "two\r\n" stays one break
// instead of becoming "\r\r\n", and the trailing blank line is kept, giving "three\r\n\r\n".
TEST(JournalEntryMap, EachLoneLineFeedBecomesCrLf) {
    platform::JournalFields entry{{"_UID", "0"}, {"SYSLOG_IDENTIFIER", "myd"}, {"MESSAGE", "one\ntwo\r\nthree\n\n"}};
    // Even with default settings, root's entry is imported. ASSERT stops the test before the
    // message of an absent record is read.
    const auto record = platform::MapJournalEntry(entry, {});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->message, "one\r\ntwo\r\nthree\r\n\r\n");
}

// minPriority is the highest syslog number kept. With 4, PRIORITY=5 is left out and 4 is kept.
// Raising it to 7 lets debug lines through, which the table's default settings drop
// (PriorityDebugLeftOut).
TEST(JournalEntryMap, MinPriorityLeavesOutLessSevereEntries) {
    platform::JournalMapSettings settings;
    settings.minPriority = 4;
    auto entry = platform::ParseJournalFieldLines("_UID=0\nSYSLOG_IDENTIFIER=myd\nPRIORITY=5\nMESSAGE=x\n");
    EXPECT_FALSE(platform::MapJournalEntry(entry, settings));
    entry["PRIORITY"] = "4";
    EXPECT_TRUE(platform::MapJournalEntry(entry, settings));
    settings.minPriority = 7;
    entry["PRIORITY"] = "7";
    EXPECT_TRUE(platform::MapJournalEntry(entry, settings));
}

// With ownUid 0, UID 1000 is someone else, so the same entry the table imports as
// OwnUsersEntryImported is left out here.
TEST(JournalEntryMap, RootsOwnEntriesWhenTheDesktopUserIsRoot) {
    platform::JournalMapSettings settings;
    settings.ownUid = 0;
    EXPECT_FALSE(platform::MapJournalEntry(
        platform::ParseJournalFieldLines("_UID=1000\nSYSLOG_IDENTIFIER=app\nMESSAGE=x\n"), settings));
}

// Reads the s= and i= fields of a semicolon-separated cursor in either order and skips every other
// field. i is hexadecimal and must fit in 64 bits.
TEST(JournalCursor, SequenceOfCursor) {
    using platform::JournalSequence;
    // "i=1f" is read as hex, giving 31. The b, m, t and unknown x fields do not affect the result.
    EXPECT_EQ(platform::JournalCursorSequence("s=5a1f3c;i=1f;b=ab;m=12;t=5f;x=99"), (JournalSequence{"5a1f3c", 31}));
    // With i before s, the order of fields does not matter, and the largest 64-bit value still
    // fits.
    EXPECT_EQ(platform::JournalCursorSequence("i=ffffffffffffffff;s=a"),
              (JournalSequence{"a", 0xffffffffffffffffull}));
    // One more hex digit overflows 64 bits and gives no result instead of wrapping. Non-hex
    // digits, a missing s, an empty cursor, or fields with no name and value also give none.
    EXPECT_FALSE(platform::JournalCursorSequence("s=a;i=1ffffffffffffffff"));
    EXPECT_FALSE(platform::JournalCursorSequence("s=a;i=zz"));
    EXPECT_FALSE(platform::JournalCursorSequence("i=10"));
    EXPECT_FALSE(platform::JournalCursorSequence(""));
    EXPECT_FALSE(platform::JournalCursorSequence(";;;="));
}

}  // namespace
