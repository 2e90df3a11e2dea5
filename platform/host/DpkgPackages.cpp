/*
 * Reads dpkg's status file and lists the packages it marks as installed, and finds the folder a
 * package ships directly under /opt. InstalledDpkgPackages reads the file through ReadRegularFile
 * and parses it with ParseDpkgStatus, splitting it into blank-line-separated paragraphs of "Field:
 * value" lines. It keeps one parsed list per path in a mutex-guarded cache shared by all callers,
 * and reuses it while the file's stamp stays unchanged. DpkgOptFolder reads a package's file list
 * from the "info" folder beside the status file.
 */
#include "platform/host/DpkgPackages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>

#include "platform/host/HostFileStamp.h"

namespace platform {
namespace {

// A file above these sizes (256 MiB for the status file, 64 MiB for a file list) reads as nothing,
// the same as an unreadable one.
constexpr off_t kLargestStatusFile = 256 * 1024 * 1024;
constexpr off_t kLargestFileList = 64 * 1024 * 1024;

// A regular file's bytes; a FIFO or device in its place reads as nothing
// rather than blocking. Nothing when it cannot be read.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, off_t largest) {
    // O_NONBLOCK lets opening a FIFO return at once; fstat then turns it away as not regular.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= largest) {
        bytes.emplace(static_cast<size_t>(info.st_size), '\0');
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        bytes->resize(done);
    }
    ::close(fd);
    return bytes;
}

// Also drops a trailing carriage return, so CRLF text trims the same as LF text.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// "install  ok installed" and the like, words separated by one blank.
std::string Words(std::string_view text) {
    std::string words;
    for (const char c : Trimmed(text)) {
        if (c == ' ' || c == '\t') {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else {
            words += c;
        }
    }
    return words;
}

// One paragraph's fields, gathered until a blank line; the status is kept apart because it only
// decides whether the package is kept.
struct Paragraph {
    DpkgPackage package;
    std::string status;
};

// Clears the paragraph whether or not it was kept, so several blank lines in a row keep nothing
// twice.
void Keep(Paragraph& paragraph, std::vector<DpkgPackage>& packages) {
    if (!paragraph.package.name.empty() &&
        (paragraph.status == "install ok installed" || paragraph.status == "hold ok installed"))
        packages.push_back(std::move(paragraph.package));
    paragraph = {};
}

void TakeField(Paragraph& paragraph, std::string_view field, std::string_view value) {
    // Field names match exactly and by case; a repeated field overwrites the earlier value, and
    // other fields are ignored.
    if (field == "Package") paragraph.package.name = Trimmed(value);
    else if (field == "Status") paragraph.status = Words(value);
    else if (field == "Architecture") paragraph.package.architecture = Trimmed(value);
    else if (field == "Version") paragraph.package.version = Trimmed(value);
    else if (field == "Maintainer") paragraph.package.maintainer = Trimmed(value);
}

}  // namespace

std::vector<DpkgPackage> ParseDpkgStatus(std::string_view text) {
    std::vector<DpkgPackage> packages;
    Paragraph paragraph;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes the rest of the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (Trimmed(line).empty()) {
            Keep(paragraph, packages);
            continue;
        }
        // A line that starts with a blank continues the field before it; no field used here has one.
        if (line.front() == ' ' || line.front() == '\t') continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // The value keeps its leading blank ("Package: foo" passes " foo"), which TakeField trims.
        TakeField(paragraph, line.substr(0, colon), line.substr(colon + 1));
    }
    // Keeps the last paragraph when the text does not end in a blank line.
    Keep(paragraph, packages);
    return packages;
}

// Chosen when compiling, from the compiler's target macros, not asked of dpkg.
const std::string& NativeDpkgArchitecture() {
#if defined(__x86_64__)
    static const std::string architecture = "amd64";
#elif defined(__aarch64__)
    static const std::string architecture = "arm64";
#elif defined(__i386__)
    static const std::string architecture = "i386";
#elif defined(__arm__)
    static const std::string architecture = "armhf";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static const std::string architecture = "ppc64el";
#elif defined(__s390x__)
    static const std::string architecture = "s390x";
#elif defined(__riscv) && __riscv_xlen == 64
    static const std::string architecture = "riscv64";
#else
    static const std::string architecture = "unknown";
#endif
    return architecture;
}

bool IsForeignArchitecture(const std::string& architecture) {
    // An empty architecture counts as not foreign.
    return !architecture.empty() && architecture != "all" && architecture != NativeDpkgArchitecture();
}

// Without a '<', the whole text is trimmed and returned.
std::string MaintainerName(std::string_view maintainer) {
    const size_t address = maintainer.find('<');
    return std::string(Trimmed(maintainer.substr(0, address)));
}

DpkgPackageList InstalledDpkgPackages(const std::filesystem::path& statusFile) {
    struct Kept {
        HostFileStamp stamp;
        DpkgPackageList packages;
    };
    // One entry per path, shared by every caller and never removed.
    static std::mutex mutex;
    static std::map<std::filesystem::path, Kept> kept;
    const HostFileStamp now = StampOfHostFile(statusFile);
    {
        const std::lock_guard lock(mutex);
        const auto found = kept.find(statusFile);
        // The lock is let go while reading and parsing, so two callers may both read; the last one
        // to store wins.
        if (found != kept.end() && now.regular && now.settled && now == found->second.stamp)
            return found->second.packages;
    }
    const auto bytes = ReadRegularFile(statusFile, kLargestStatusFile);
    // An unreadable file leaves any older entry in the cache as it was.
    if (!bytes) return nullptr;
    auto packages = std::make_shared<const std::vector<DpkgPackage>>(ParseDpkgStatus(*bytes));
    const std::lock_guard lock(mutex);
    // The stamp was taken before the read, so a change during the read shows as a different stamp
    // next time and the file is read again.
    kept[statusFile] = Kept{now, packages};
    return packages;
}

std::filesystem::path DpkgOptFolder(const std::filesystem::path& statusFile, const DpkgPackage& package) {
    const std::filesystem::path info = statusFile.parent_path() / "info";
    // The list named with the architecture comes first, then the plain name.
    auto list = ReadRegularFile(info / (package.name + ":" + package.architecture + ".list"), kLargestFileList);
    if (!list) list = ReadRegularFile(info / (package.name + ".list"), kLargestFileList);
    if (!list) return {};
    // A folder shows by the files listed in it.
    std::string_view candidate;
    std::string_view text = *list;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        constexpr std::string_view kOpt = "/opt/";
        if (line.substr(0, kOpt.size()) != kOpt || line.size() == kOpt.size()) continue;
        const size_t slash = line.find('/', kOpt.size());
        // "/opt/app" becomes the candidate, and is returned only once a later line such as
        // "/opt/app/bin" lies inside it.
        if (slash == std::string_view::npos) candidate = line;
        else if (!candidate.empty() && line.substr(0, slash) == candidate) return std::string(candidate);
    }
    return {};
}

}  // namespace platform
