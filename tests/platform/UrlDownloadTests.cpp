// URLDownloadToFileW against a real HTTPS server: the file appears only after
// a complete 2xx transfer, every failure has its result code and leaves the
// target as it was, names resolve through the hosts file, TLS is verified.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "platform/api/UrlMon.h"
#include "support/HttpsPeer.h"
#include "support/PeerProcess.h"
#include "support/TempHost.h"

namespace {

using testsupport::HttpsPeer;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;
namespace fs = std::filesystem;
using namespace std::string_literals;

// The Windows-style path handed to every download; Target() maps this same path onto the host file
// system, so the two must always name the same file.
const std::string kTarget = "C:\\Downloads\\Rules.zip";

// Bind-status callback that logs the start and stop calls, each progress report and the final
// result, and can abort the binding once enough bytes have been reported.
class RecordingCallback : public win::IBindStatusCallback {
public:
    // One OnProgress report, kept so tests can check its maximum and status code per report.
    struct Progress {
        win::ULONG progress, progressMax, statusCode;
    };
    // Keeps the binding so OnProgress can abort it later; the pointer is only held between start
    // and stop.
    win::HRESULT IBindStatusCallback_OnStartBinding(win::DWORD, win::IBinding* binding) override {
        binding_ = binding;
        calls.push_back("start");
        return win::S_OK;
    }
    win::HRESULT IBindStatusCallback_GetPriority(win::LONG*) override { return win::S_OK; }
    win::HRESULT IBindStatusCallback_OnLowResource(win::DWORD) override { return win::S_OK; }
    // Once abortAfterBytes is nonzero and the reported progress reaches it, the transfer is
    // aborted from inside the callback; with abortAfterBytes at 0 it never aborts.
    win::HRESULT IBindStatusCallback_OnProgress(win::ULONG progress, win::ULONG progressMax, win::ULONG statusCode,
                                                const std::string&) override {
        progress_.push_back({progress, progressMax, statusCode});
        if (abortAfterBytes && progress >= abortAfterBytes && binding_) binding_->Abort();
        return win::S_OK;
    }
    // Clearing binding_ here means a progress report arriving after stop can no longer call Abort
    // on a finished binding.
    win::HRESULT IBindStatusCallback_OnStopBinding(win::HRESULT result, const std::string&) override {
        calls.push_back("stop");
        stopResult = result;
        binding_ = nullptr;
        return win::S_OK;
    }
    win::HRESULT IBindStatusCallback_GetBindInfo(win::DWORD*, win::BINDINFO*) override { return win::S_OK; }
    win::HRESULT IBindStatusCallback_OnDataAvailable(win::DWORD, win::DWORD) override { return win::S_OK; }
    win::HRESULT IBindStatusCallback_OnObjectAvailable() override { return win::S_OK; }

    // Start and stop in the order they arrived; tests compare it with exactly {"start", "stop"} to
    // prove each ran once.
    std::vector<std::string> calls;
    std::vector<Progress> progress_;
    // Starts at a value unlike any result the tests expect, so a download that never calls
    // OnStopBinding fails the comparison instead of passing by chance.
    win::HRESULT stopResult = 12345;
    // Progress threshold for aborting; 0 turns aborting off.
    win::ULONG abortAfterBytes = 0;

private:
    win::IBinding* binding_ = nullptr;
};

// Adds credentials to the recording callback, so the download can ask the same object for a user
// name and password; asked counts how often it did.
class AuthenticatingCallback : public RecordingCallback, public win::IAuthenticate {
public:
    // Hands out fresh copies of user and secret on every call; the test only reads asked
    // afterwards.
    win::HRESULT IAuthenticate_Authenticate(win::HWND*, char16_t** userName, char16_t** password) override {
        ++asked;
        *userName = Copy(user);
        *password = Copy(secret);
        return win::S_OK;
    }
    std::string user, secret;
    int asked = 0;

private:
    // Converts UTF-8 to UTF-16 and copies it into a CoTaskMemAlloc buffer, including the
    // terminating zero (size + 1 units), so non-ASCII names like the one in the guarded test keep
    // their characters.
    static char16_t* Copy(const std::string& text) {
        const std::u16string wide = win::Utf16Of(text);
        auto* copy = static_cast<char16_t*>(win::CoTaskMemAlloc((wide.size() + 1) * sizeof(char16_t)));
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy);
        return copy;
    }
};

// A loopback port where nothing listens.
std::string ClosedPort() {
    // Binding to port 0 lets the system choose a free loopback port; the socket is closed again at
    // once, so the number it returns has no listener behind it.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return std::to_string(ntohs(address.sin_port));
}

// Each test gets its own temporary host and HTTPS server; host_ is declared before peer_ because
// peer_ is built from host_.Folder(), and members are constructed in declaration order.
class UrlDownloadTest : public ::testing::Test {
protected:
    // The CA file setting makes downloads trust this server's certificate; tests that start other
    // servers overwrite it, after which peer_ is no longer trusted.
    void SetUp() override {
        ASSERT_TRUE(peer_.Ready());
        host_.WriteHostIni("Internet", "CAFile", peer_.CaFile().string());
        WriteHostFile(peer_.Root() / "Rules.zip", payload_);
        fs::create_directories(Folder());
    }
    fs::path Folder() const { return host_.HostOf("C:\\Downloads"); }
    fs::path Target() const { return host_.HostOf("C:\\Downloads\\Rules.zip"); }
    // Names in the download folder other than the target: a left-over
    // temporary file would show here.
    std::vector<std::string> Strays() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder()))
            if (entry.path().filename() != "Rules.zip") names.push_back(entry.path().filename().string());
        return names;
    }
    // Downloads to kTarget with the given callback and returns the call's own result, which the
    // tests compare next to the result seen in OnStopBinding.
    win::HRESULT Fetch(const std::string& url, RecordingCallback& callback) {
        return win::URLDownloadToFileW(nullptr, url, kTarget, 0, &callback);
    }

    testsupport::TempHost host_;
    HttpsPeer peer_{host_.Folder() / "web"};
    // Binary, with CR LF, NUL and non-ASCII bytes, large enough for several blocks.
    const std::string payload_ = [] {
        std::string bytes;
        for (unsigned i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 7919u) % 256);
        return bytes + "\r\n\0Zürich"s;
    }();
};

// The target already exists, so success must mean the old content was replaced, with no temporary
// file left next to it.
TEST_F(UrlDownloadTest, CompleteTransferReplacesTheTargetAndReportsItsProgress) {
    WriteHostFile(Target(), "old rules");
    RecordingCallback callback;
    EXPECT_EQ(Fetch(peer_.Url("/Rules.zip"), callback), win::S_OK);
    EXPECT_EQ(ReadHostFile(Target()), payload_);
    EXPECT_TRUE(Strays().empty());
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(callback.stopResult, win::S_OK);
    ASSERT_FALSE(callback.progress_.empty());
    // The server sends a length here, so every report, not only the last, carries the full size as
    // its maximum.
    for (const auto& p : callback.progress_) EXPECT_EQ(p.progressMax, payload_.size());
    EXPECT_EQ(callback.progress_.front().statusCode, win::BINDSTATUS_BEGINDOWNLOADDATA);
    EXPECT_EQ(callback.progress_.back().statusCode, win::BINDSTATUS_ENDDOWNLOADDATA);
    EXPECT_EQ(callback.progress_.back().progress, payload_.size());
}

// The "/_/nolength/" path makes the server send the body without a length; only the
// downloading-data reports are required to carry a maximum of 0.
TEST_F(UrlDownloadTest, BodyWithoutLengthArrivesWithProgressMaxZero) {
    RecordingCallback callback;
    EXPECT_EQ(Fetch(peer_.Url("/_/nolength/Rules.zip"), callback), win::S_OK);
    EXPECT_EQ(ReadHostFile(Target()), payload_);
    ASSERT_FALSE(callback.progress_.empty());
    for (const auto& p : callback.progress_) {
        if (p.statusCode == win::BINDSTATUS_DOWNLOADINGDATA) {
            EXPECT_EQ(p.progressMax, 0u);
        }
    }
}

TEST_F(UrlDownloadTest, FailedTransferLeavesTheTargetAsItWas) {
    struct Case {
        std::string path;
        std::uint32_t code;
    };
    // 404 and 410 share one code, 401 and 407 share another, and 403, 500 and a body cut short
    // share a third; a redirect to a missing file yields the not-found code of its last hop, and a
    // redirect loop has its own code.
    const std::vector<Case> cases = {
        {"/Missing.zip", 0x800C0005},
        {"/_/status/410", 0x800C0005},
        {"/_/status/401", 0x800C0009},
        {"/_/status/407", 0x800C0009},
        {"/_/status/403", 0x800C0008},
        {"/_/status/500", 0x800C0008},
        {"/_/short/Rules.zip", 0x800C0008},
        {"/_/redirect/302?to=/Missing.zip", 0x800C0005},
        {"/_/redirect/302?to=/_/redirect/302", 0x800C0014},  // a redirect to nowhere
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Rewritten on each case so every failure is checked against the same earlier content.
        WriteHostFile(Target(), "old rules");
        RecordingCallback callback;
        EXPECT_EQ(static_cast<std::uint32_t>(Fetch(peer_.Url(c.path), callback)), c.code);
        EXPECT_EQ(static_cast<std::uint32_t>(callback.stopResult), c.code);
        EXPECT_EQ(ReadHostFile(Target()), "old rules");
        EXPECT_TRUE(Strays().empty());
    }
}

TEST_F(UrlDownloadTest, BadAddressesAndUnreachableServers) {
    struct Case {
        std::string url;
        std::uint32_t code;
    };
    // Empty, relative, host-less and malformed addresses share one code; an unknown scheme, a port
    // with no listener and an unresolvable name each get their own, and a redirect to ftp fails
    // like the refused redirects below.
    const std::vector<Case> cases = {
        {"", 0x800C0002},
        {"Rules.zip", 0x800C0002},
        {"https://", 0x800C0002},
        {"https://exa mple.com/x", 0x800C0002},
        {"gopher://example.com/x", 0x800C000D},
        {"https://127.0.0.1:" + ClosedPort() + "/Rules.zip", 0x800C0004},
        {"https://no-such-host.invalid/Rules.zip", 0x800C0005},
        {peer_.Url("/_/redirect/302?to=ftp://127.0.0.1/Rules.zip"), 0x800C0014},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        RecordingCallback callback;
        EXPECT_EQ(static_cast<std::uint32_t>(Fetch(c.url, callback)), c.code);
        EXPECT_EQ(callback.calls, (std::vector<std::string>{"start", "stop"}));
        // None of these cases had a target before, so the file must not appear at all.
        EXPECT_FALSE(fs::exists(Target()));
        EXPECT_TRUE(Strays().empty());
    }
}

// A redirect may go up from http to https, or stay on https; what was asked
// for over https never comes over plain http: such a redirect fails the
// download before anything is asked of the plain server.
TEST_F(UrlDownloadTest, FollowsRedirectsUpToHttpsAndRefusesThemDownToHttp) {
    // Options::Plain gives a second server without TLS, whose URLs are the plain-http side of
    // these redirects.
    HttpsPeer plain(host_.Folder() / "plain", HttpsPeer::Options::Plain());
    ASSERT_TRUE(plain.Ready());
    const std::string toHttps = plain.Url("/_/redirect/301?to=" + peer_.Url("/Rules.zip"));
    RecordingCallback callback;
    EXPECT_EQ(Fetch(toHttps, callback), win::S_OK);
    EXPECT_EQ(ReadHostFile(Target()), payload_);

    fs::remove(Target());
    // The callback object is reused here; only the result and the file are checked, not its
    // accumulated call log.
    EXPECT_EQ(Fetch(peer_.Url("/_/redirect/302?to=" + peer_.Url("/Rules.zip")), callback), win::S_OK);
    EXPECT_EQ(ReadHostFile(Target()), payload_);

    WriteHostFile(plain.Root() / "Rules.zip", "plain copy");
    // Each redirect status is tried, so no single code slips through to the plain server.
    for (const char* code : {"301", "302", "303", "307", "308"}) {
        SCOPED_TRACE(code);
        WriteHostFile(Target(), "old rules");
        RecordingCallback refused;
        const std::string down = peer_.Url("/_/redirect/" + std::string(code) + "?to=" + plain.Url("/Rules.zip"));
        EXPECT_EQ(static_cast<std::uint32_t>(Fetch(down, refused)), 0x800C0014u);
        EXPECT_EQ(static_cast<std::uint32_t>(refused.stopResult), 0x800C0014u);
        EXPECT_EQ(ReadHostFile(Target()), "old rules");
        EXPECT_TRUE(Strays().empty());
    }
    fs::remove(Target());
    RecordingCallback refused;
    EXPECT_EQ(static_cast<std::uint32_t>(Fetch(peer_.Url("/_/redirect/302?to=" + plain.Url("/Rules.zip")), refused)),
              0x800C0014u);
    EXPECT_FALSE(fs::exists(Target()));
    // The plain server's request log proves the refusal happened before the file was asked for,
    // not after it was fetched and thrown away.
    for (const std::string& request : plain.Requests())
        EXPECT_FALSE(request.starts_with("GET /Rules.zip ")) << request;
}

TEST_F(UrlDownloadTest, NamesResolveThroughTheHostsFileAndTlsIsVerified) {
    // This server's certificate holds only the one name given; the hosts file below also maps a
    // second name to the same address.
    HttpsPeer named(host_.Folder() / "named", HttpsPeer::Options::Named({"updates.quarnel.test"}));
    ASSERT_TRUE(named.Ready());
    WriteHostFile(named.Root() / "Rules.zip", "named");
    WriteHostFile(host_.HostOf("C:\\Windows\\System32\\drivers\\etc\\hosts"),
                  "# test names\r\n127.0.0.1   updates.quarnel.test\r\n127.0.0.1 other.quarnel.test\r\n");
    host_.WriteHostIni("Internet", "CAFile", named.CaFile().string());
    RecordingCallback callback;
    // The host name is given in different case from the hosts file entry, so both the lookup and
    // the certificate check must match names without regard to case.
    EXPECT_EQ(Fetch(named.Url("/Rules.zip", "UPDATES.quarnel.test"), callback), win::S_OK);
    EXPECT_EQ(ReadHostFile(Target()), "named");

    fs::remove(Target());
    // The certificate does not hold this name; the first server's CA is not trusted.
    EXPECT_EQ(static_cast<std::uint32_t>(Fetch(named.Url("/Rules.zip", "other.quarnel.test"), callback)), 0x800C000Eu);
    // CAFile now names the second server's CA, so peer_'s certificate no longer verifies and fails
    // with the same code as a name mismatch.
    EXPECT_EQ(static_cast<std::uint32_t>(Fetch(peer_.Url("/Rules.zip"), callback)), 0x800C000Eu);
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_TRUE(Strays().empty());
}

// Every host a redirect reaches is looked up in the hosts file as the first
// one is, whatever its scheme and port.
TEST_F(UrlDownloadTest, RedirectsReachNamesOfTheHostsFileOnAnyPortAndScheme) {
    // Two separate loopback addresses let the hosts file send two names to different servers,
    // while secure and plain share one address on different ports.
    const std::string rulesAddress = testsupport::OwnLoopbackAddress(86);
    const std::string mirrorAddress = testsupport::OwnLoopbackAddress(87);
    HttpsPeer::Options secureOptions = HttpsPeer::Options::Named({"rules.test"});
    secureOptions.address = rulesAddress;
    secureOptions.port = 443;
    HttpsPeer secure(host_.Folder() / "secure", secureOptions);
    HttpsPeer::Options plainOptions = HttpsPeer::Options::Plain();
    plainOptions.address = rulesAddress;
    HttpsPeer plain(host_.Folder() / "plain", plainOptions);
    plainOptions.address = mirrorAddress;
    HttpsPeer mirror(host_.Folder() / "mirror", plainOptions);
    ASSERT_TRUE(secure.Ready() && plain.Ready() && mirror.Ready());
    host_.WriteHostIni("Internet", "CAFile", secure.CaFile().string());
    WriteHostFile(host_.HostOf("C:\\Windows\\System32\\drivers\\etc\\hosts"),
                  rulesAddress + " rules.test\r\n" + mirrorAddress + " mirror.test\r\n");
    WriteHostFile(secure.Root() / "Rules.zip", "over https");
    WriteHostFile(plain.Root() / "Rules.zip", "over http");
    WriteHostFile(mirror.Root() / "Rules.zip", "from the mirror");
    const std::string plainRules = "http://rules.test:" + plain.Port();
    struct Case {
        std::string url;
        std::string body;
    };
    // Covers http to https on the same name, https to https, http to another name on an explicit
    // port, and a two-step chain; in the last one %3F and %3D keep the inner "?to=" as part of the
    // first redirect's target instead of splitting the outer query.
    const std::vector<Case> cases = {
        {plainRules + "/_/redirect/302?to=https://rules.test/Rules.zip", "over https"},
        {"https://rules.test/_/redirect/301?to=https://rules.test/Rules.zip", "over https"},
        {plainRules + "/_/redirect/307?to=http://mirror.test:" + mirror.Port() + "/Rules.zip", "from the mirror"},
        {"http://mirror.test:" + mirror.Port() + "/_/redirect/302?to=" + plainRules +
             "/_/redirect/303%3Fto%3Dhttps://rules.test/Rules.zip",
         "over https"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        fs::remove(Target());
        RecordingCallback callback;
        // 0 is S_OK; each case must end with the body of the server the last hop reaches.
        EXPECT_EQ(static_cast<std::uint32_t>(Fetch(c.url, callback)), 0u);
        EXPECT_EQ(ReadHostFile(Target()), c.body);
        EXPECT_TRUE(Strays().empty());
    }
}

TEST_F(UrlDownloadTest, ServerThatStopsSendingTimesOut) {
    // A short receive time-out in the host settings makes a server that stops sending fail fast.
    host_.WriteHostIni("Internet", "ReceiveTimeout", "1");
    // One path stalls part way through the body, the other before the headers end; both must fail
    // with the same code and leave the old target.
    for (const std::string path : {"/_/stall/Rules.zip", "/_/stall-headers/"}) {
        SCOPED_TRACE(path);
        WriteHostFile(Target(), "old rules");
        RecordingCallback callback;
        EXPECT_EQ(static_cast<std::uint32_t>(Fetch(peer_.Url(path), callback)), 0x800C000Bu);
        EXPECT_EQ(ReadHostFile(Target()), "old rules");
        EXPECT_TRUE(Strays().empty());
    }
}

// A download killed halfway leaves its partial file; the next download of the
// target takes it away.
TEST_F(UrlDownloadTest, APartialFileOfAKilledDownloadGoesWithTheNextDownload) {
    WriteHostFile(Target(), "old rules");
    // The download runs in a child process so it can be killed mid-transfer; the child leaves with
    // _exit so it runs none of the parent's exit handlers or test teardown.
    const pid_t downloader = fork();
    ASSERT_GE(downloader, 0);
    if (downloader == 0) {
        RecordingCallback callback;
        Fetch(peer_.Url("/_/stall/Rules.zip"), callback);
        _exit(0);
    }
    // The server sends half the file, then nothing.
    bool halfway = false;
    // Polls up to 1200 × 50 ms, about a minute, until some file other than the target in the
    // folder has bytes in it, which is the partial download.
    for (int i = 0; i < 1200 && !halfway; ++i) {
        for (const std::string& name : Strays()) halfway = halfway || fs::file_size(Folder() / name) > 0;
        if (!halfway) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Killed without warning so the child gets no chance to clean up; waitpid reaps it before the
    // folder is checked.
    kill(downloader, SIGKILL);
    waitpid(downloader, nullptr, 0);
    ASSERT_TRUE(halfway);
    EXPECT_EQ(ReadHostFile(Target()), "old rules");

    RecordingCallback callback;
    // A normal download of the same target must both replace the old content and take the
    // left-over partial file away.
    EXPECT_EQ(Fetch(peer_.Url("/Rules.zip"), callback), win::S_OK);
    EXPECT_EQ(ReadHostFile(Target()), payload_);
    EXPECT_EQ(Strays(), std::vector<std::string>{});
}

TEST_F(UrlDownloadTest, AbortFromACallbackEndsTheTransferWithoutAFile) {
    RecordingCallback callback;
    // The first progress report with at least one byte triggers Abort.
    callback.abortAfterBytes = 1;
    EXPECT_EQ(Fetch(peer_.Url("/Rules.zip"), callback), win::E_ABORT);
    EXPECT_EQ(callback.stopResult, win::E_ABORT);
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_TRUE(Strays().empty());
}

TEST_F(UrlDownloadTest, AsksAnAuthenticatingCallbackOnlyWhenTheServerWantsCredentials) {
    // The password holds a colon and a space, and the user a non-ASCII letter, so credentials must
    // pass through unchanged.
    HttpsPeer guarded(host_.Folder() / "guarded", HttpsPeer::Options::Guarded("Jörg", "pa:ss wörd"));
    ASSERT_TRUE(guarded.Ready());
    host_.WriteHostIni("Internet", "CAFile", guarded.CaFile().string());
    WriteHostFile(guarded.Root() / "Rules.zip", "guarded");

    AuthenticatingCallback callback;
    callback.user = "Jörg";
    callback.secret = "pa:ss wörd";
    // This path needs no credentials, so the callback must not be asked even though it can answer.
    EXPECT_EQ(Fetch(guarded.Url("/Rules.zip"), callback), win::S_OK);
    EXPECT_EQ(callback.asked, 0);
    EXPECT_EQ(Fetch(guarded.Url("/_/auth/Rules.zip"), callback), win::S_OK);
    EXPECT_EQ(callback.asked, 1);
    EXPECT_EQ(ReadHostFile(Target()), "guarded");

    fs::remove(Target());
    callback.secret = "wrong";
    // The wrong password gets the same code as a 401 from the server.
    EXPECT_EQ(static_cast<std::uint32_t>(Fetch(guarded.Url("/_/auth/Rules.zip"), callback)), 0x800C0009u);
    EXPECT_FALSE(fs::exists(Target()));
}

TEST_F(UrlDownloadTest, TargetThatCannotBeWrittenFailsBeforeAnyRequest) {
    RecordingCallback callback;
    // A missing folder and a UNC share both fail with the same code before anything reaches the
    // server, as the empty request log shows.
    EXPECT_EQ(static_cast<std::uint32_t>(win::URLDownloadToFileW(nullptr, peer_.Url("/Rules.zip"),
                                                                "C:\\No Such Folder\\Rules.zip", 0, &callback)),
              0x80070003u);
    EXPECT_EQ(static_cast<std::uint32_t>(win::URLDownloadToFileW(nullptr, peer_.Url("/Rules.zip"),
                                                                "\\\\server\\share\\Rules.zip", 0, &callback)),
              0x80070003u);
    // The callback was reused, so this checks the result of the second call.
    EXPECT_EQ(callback.stopResult, win::Hresult(0x80070003));
    EXPECT_TRUE(peer_.Requests().empty());
    // A folder in the target's place stays a folder.
    fs::create_directories(Target());
    EXPECT_EQ(static_cast<std::uint32_t>(Fetch(peer_.Url("/Rules.zip"), callback)), 0x80070005u);
    EXPECT_TRUE(fs::is_directory(Target()));
}

}  // namespace
