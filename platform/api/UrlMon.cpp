/*
 * Downloads an http or https URL into a file with libcurl, in the manner of URLDownloadToFileW.
 * URLDownloadToFileW makes a Transfer, hands the callback its Binding, runs it, and reports the
 * result with libcurl's error text through OnStopBinding. Run checks the URL and the path, applies
 * the internet settings and opens a temporary beside the target. Perform then loops over
 * curl_easy_perform, following redirects itself and retrying once with credentials after a 401.
 * OnBody, OnTick and Progress share the byte count and two abort flags, and ResultOf turns a
 * finished exchange into an HRESULT, an abort always winning.
 */
#include "platform/api/UrlMon.h"

#include <curl/curl.h>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/host/HostFolder.h"
#include "platform/host/InternetSettings.h"
#include "platform/host/Text.h"
#include "platform/host/WholeFile.h"
#include "platform/host/WinPath.h"

namespace win {
namespace {

constexpr long kDefaultReceiveTimeout = 60;
constexpr int kMaxRedirects = 10;

// Only the low 16 bits of the code are kept, so a code of 3 gives 0x80070003.
constexpr HRESULT HresultFromWin32(DWORD code) { return Hresult(0x80070000u | (code & 0xFFFFu)); }

// Maps an errno from creating the temporary or putting it in place; any other error becomes a
// generic download failure.
HRESULT HresultOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return HresultFromWin32(ERROR_PATH_NOT_FOUND);
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return HresultFromWin32(ERROR_ACCESS_DENIED);
        default: return INET_E_DOWNLOAD_FAILURE;
    }
}

bool IsWebUrl(const std::string& url) {
    const std::string lower = platform::TextLower(url.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

bool IsHttps(const std::string& url) { return platform::TextLower(url.substr(0, 8)) == "https://"; }

// What was asked for over TLS never comes over plain HTTP.
bool IsDowngrade(const std::string& from, const std::string& to) { return IsHttps(from) && !IsHttps(to); }

// "name://" at the start, as in "ftp://".
bool HasScheme(const std::string& url) {
    const auto end = url.find("://");
    if (end == std::string::npos || end == 0) return false;
    return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
}

ULONG Clamped(curl_off_t bytes) {
    // libcurl reports -1 for an unknown length, which becomes 0 here; anything over 4 GiB is held
    // at 0xFFFFFFFF.
    if (bytes <= 0) return 0;
    return bytes > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<ULONG>(bytes);
}

// Given to the callback in OnStartBinding. Abort only sets the flag, which OnTick and Progress
// read while the transfer runs to stop it.
class Binding : public IBinding {
public:
    HRESULT Abort() override {
        aborted = true;
        return S_OK;
    }
    bool aborted = false;
};

class Transfer {
public:
    Transfer(const std::string& url, IBindStatusCallback* callback) : url_(url), callback_(callback) {}
    ~Transfer() {
        // curl_ is made in Run, so it is released here on every return path of Run.
        if (curl_) curl_easy_cleanup(curl_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    HRESULT Run(const std::string& fileName);
    const char* Detail() const { return detail_; }
    IBinding* BindingObject() { return &binding_; }

private:
    void SetOptions();
    HRESULT Perform(platform::WholeFile& file, platform::InternetSettings& settings);
    HRESULT ResultOf(CURLcode code) const;
    bool AskCredentials();
    void UseCredentials(bool use);
    bool Progress(ULONG statusCode);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    std::string url_;
    IBindStatusCallback* callback_;
    Binding binding_;
    CURL* curl_ = nullptr;
    platform::WholeFile* file_ = nullptr;
    // Counts only the bytes of 2xx bodies; set back to 0 before a retry with credentials, so the
    // retried body again gets BEGINDOWNLOADDATA.
    curl_off_t received_ = 0;
    bool writeFailed_ = false;
    bool progressAborted_ = false;
    std::string user_;
    std::string password_;
    // libcurl writes its error message here because it is set as CURLOPT_ERRORBUFFER; the text is
    // passed to OnStopBinding when the download fails.
    char detail_[CURL_ERROR_SIZE] = {};
};

long ResponseCode(CURL* curl) {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Where a redirect answer points (absolute), or empty for any other answer.
std::string RedirectTarget(CURL* curl) {
    // libcurl is not told to follow redirects, so CURLINFO_REDIRECT_URL gives the absolute target
    // without going there. Other 3xx answers, and a redirect without a Location, end the loop in
    // Perform.
    switch (ResponseCode(curl)) {
        case 301: case 302: case 303: case 307: case 308: break;
        default: return {};
    }
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    return location ? location : "";
}

HRESULT ResultOfStatus(long status) {
    // 200 gives S_OK and 403 a download failure. 407 maps to authentication required, but Perform
    // asks for credentials only on 401.
    if (status >= 200 && status < 300) return S_OK;
    if (status == 404 || status == 410) return INET_E_RESOURCE_NOT_FOUND;
    if (status == 401 || status == 407) return INET_E_AUTHENTICATION_REQUIRED;
    if (status >= 300 && status < 400) return INET_E_REDIRECT_FAILED;
    return INET_E_DOWNLOAD_FAILURE;
}

bool Transfer::Progress(ULONG statusCode) {
    if (!callback_) return true;
    curl_off_t expected = -1;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    const HRESULT answer = callback_->IBindStatusCallback_OnProgress(Clamped(received_), Clamped(expected), statusCode, url_);
    // E_ABORT stays latched; any other answer is ignored and the download goes on.
    if (answer == E_ABORT) progressAborted_ = true;
    return !progressAborted_ && !binding_.aborted;
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t bytes = size * count;
    const long status = ResponseCode(transfer->curl_);
    // The bytes are reported as taken, so libcurl still finishes reading the status and the
    // Location header.
    if (status < 200 || status >= 300) return bytes;  // an error page is not the file
    const bool first = transfer->received_ == 0;
    if (!transfer->file_->Write(std::string_view(data, bytes))) {
        transfer->writeFailed_ = true;
        // Returning fewer bytes than given makes libcurl stop with a write error, which ResultOf
        // maps to INET_E_DOWNLOAD_FAILURE.
        return 0;
    }
    transfer->received_ += static_cast<curl_off_t>(bytes);
    // The first chunk gets BEGINDOWNLOADDATA and then DOWNLOADINGDATA. Stopping here also ends as
    // a write error in libcurl, but ResultOf sees the abort flag and gives E_ABORT.
    if (first && !transfer->Progress(BINDSTATUS_BEGINDOWNLOADDATA)) return 0;
    return transfer->Progress(BINDSTATUS_DOWNLOADINGDATA) ? bytes : 0;
}

int Transfer::OnTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(self);
    // libcurl calls this even while no data arrives; a nonzero answer aborts the transfer, so an
    // Abort on the binding also stops a stalled download.
    return transfer->binding_.aborted || transfer->progressAborted_ ? 1 : 0;
}

HRESULT Transfer::ResultOf(CURLcode code) const {
    // Checked before the libcurl code, because an abort surfaces there as a write or callback
    // error.
    if (binding_.aborted || progressAborted_) return E_ABORT;
    switch (code) {
        // CURLE_OK only says the exchange finished; the HTTP status decides the result.
        case CURLE_OK: return ResultOfStatus(ResponseCode(curl_));
        case CURLE_URL_MALFORMAT: return INET_E_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_HOST: return INET_E_RESOURCE_NOT_FOUND;
        case CURLE_COULDNT_CONNECT: return INET_E_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT: return INET_E_CONNECTION_TIMEOUT;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return INET_E_SECURITY_PROBLEM;
        default: return INET_E_DOWNLOAD_FAILURE;
    }
}

// Asks an IAuthenticate callback for credentials; true when it gave a user.
bool Transfer::AskCredentials() {
    auto* authenticate = dynamic_cast<IAuthenticate*>(callback_);
    if (!authenticate) return false;
    HWND window = 0;
    char16_t* user = nullptr;
    char16_t* password = nullptr;
    const HRESULT answer = authenticate->IAuthenticate_Authenticate(&window, &user, &password);
    // Both strings are copied before they are freed with std::free, so the callback's strings must
    // come from CoTaskMemAlloc. An empty user counts as a refusal even when the answer is S_OK.
    user_ = user ? Utf8Of(user) : "";
    password_ = password ? Utf8Of(password) : "";
    CoTaskMemFree(user);
    CoTaskMemFree(password);
    return answer == S_OK && !user_.empty();
}

void Transfer::UseCredentials(bool use) {
    // CURLAUTH_ANY lets libcurl pick whatever scheme the server offers; switching off puts back
    // basic with no user and no password, so nothing is sent.
    curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, static_cast<long>(use ? CURLAUTH_ANY : CURLAUTH_BASIC));
    curl_easy_setopt(curl_, CURLOPT_USERNAME, use ? user_.c_str() : nullptr);
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, use ? password_.c_str() : nullptr);
}

void Transfer::SetOptions() {
    // The ReceiveTimeout setting in seconds, at least 1 (a setting of 0 gives 1). It limits
    // connecting and also counts as a stall any span that long below 1 byte per second, which ends
    // as INET_E_CONNECTION_TIMEOUT.
    const long timeout = std::max(1L, platform::HostSettingNumber("Internet", "ReceiveTimeout", kDefaultReceiveTimeout));
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    // libcurl does not call the progress function while NOPROGRESS is set, which is its default;
    // clearing it is what makes OnTick run.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, OnTick);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, detail_);
}

// Redirects are followed here, not by libcurl, so that every host they reach
// gets the settings of the first one, its name resolved through the hosts
// file. Credentials go only to the server that asked for them.
HRESULT Transfer::Perform(platform::WholeFile& file, platform::InternetSettings& settings) {
    // Must be set before the first curl_easy_perform, because OnBody writes through it.
    file_ = &file;
    SetOptions();
    bool asked = false;
    std::string current = url_;
    for (int redirects = 0;;) {
        const CURLcode code = curl_easy_perform(curl_);
        const std::string next = code == CURLE_OK ? RedirectTarget(curl_) : std::string();
        if (!next.empty() && !binding_.aborted && !progressAborted_) {
            // Ten redirects are followed, and the eleventh fails. The target must be http or
            // https, must not fall from https to http, and must be accepted by the settings of the
            // first host.
            if (++redirects > kMaxRedirects || !IsWebUrl(next) || IsDowngrade(current, next) ||
                !settings.Apply(curl_, next))
                return INET_E_REDIRECT_FAILED;
            current = next;
            // Credentials are dropped at every hop and asked is cleared, so the new server may ask
            // once for its own.
            UseCredentials(false);
            asked = false;
            continue;
        }
        const HRESULT result = ResultOf(code);
        // Credentials are asked for at most once per server; a second 401, or a 407 from a proxy,
        // returns authentication required.
        if (result == INET_E_AUTHENTICATION_REQUIRED && ResponseCode(curl_) == 401 && !asked) {
            asked = true;
            if (AskCredentials()) {
                // The temporary and the byte count start over, so the retried body is written from
                // the beginning.
                if (!file.Restart()) return INET_E_DOWNLOAD_FAILURE;
                received_ = 0;
                UseCredentials(true);
                continue;
            }
        }
        if (writeFailed_ && result == INET_E_DOWNLOAD_FAILURE) return INET_E_DOWNLOAD_FAILURE;
        return result;
    }
}

HRESULT Transfer::Run(const std::string& fileName) {
    if (!IsWebUrl(url_)) return HasScheme(url_) ? INET_E_UNKNOWN_PROTOCOL : INET_E_INVALID_URL;
    curl_ = curl_easy_init();
    if (!curl_) return E_OUTOFMEMORY;
    platform::InternetSettings settings;
    // The settings are applied to the first URL here, and each redirect target is checked against
    // them in Perform.
    if (!settings.Apply(curl_, url_)) return INET_E_INVALID_URL;
    const auto target = platform::ToHostPath(fileName);
    if (fileName.empty() || !target) return HresultFromWin32(ERROR_PATH_NOT_FOUND);
    // The body goes into a temporary of its own beside the target, put in place only when whole.
    platform::WholeFile file(*target, ".part");
    // Create answers with an errno, which HresultOfErrno turns into a path or access error.
    if (const int error = file.Create(); error != 0) return HresultOfErrno(error);
    const HRESULT result = Perform(file, settings);
    if (result != S_OK) return result;
    // ENDDOWNLOADDATA is sent only after a successful transfer and before the file is put in
    // place; its answer is ignored.
    Progress(BINDSTATUS_ENDDOWNLOADDATA);
    if (const int error = file.PutInPlace(); error != 0) return HresultOfErrno(error);
    return S_OK;
}

}  // namespace

// A request for zero bytes asks malloc for one, so it still gets a block of its own.
void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(void* memory) { std::free(memory); }

std::u16string Utf16Of(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

// A null pointer gives an empty string.
std::string Utf8Of(const char16_t* wide) { return wide ? QString::fromUtf16(wide).toStdString() : std::string(); }

HRESULT URLDownloadToFileW(void* caller, const std::string& url, const std::string& fileName, DWORD reserved,
                           IBindStatusCallback* callback) {
    Transfer transfer(url, callback);
    if (callback) {
        DWORD bindFlags = 0;
        BINDINFO bindInfo;
        callback->IBindStatusCallback_GetBindInfo(&bindFlags, &bindInfo);
        // The Binding lives in transfer, so the callback may call Abort on it until this function
        // returns.
        callback->IBindStatusCallback_OnStartBinding(0, transfer.BindingObject());
    }
    // A nonzero reserved argument fails with 0x80070057 without any network work, though the
    // callback still gets its start and stop calls.
    const HRESULT result = reserved != 0 ? Hresult(0x80070057) : transfer.Run(fileName);
    // On failure the detail is whatever libcurl wrote, and it stays empty when Run failed before
    // libcurl ran.
    if (callback) callback->IBindStatusCallback_OnStopBinding(result, result == S_OK ? "" : transfer.Detail());
    return result;
}

}  // namespace win
