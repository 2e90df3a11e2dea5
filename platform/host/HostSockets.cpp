/*
 * Wraps the host's IPv4 socket calls and name resolver in functions that take descriptors and
 * HostSocketAddress values instead of sockaddr structures. Each call converts addresses through
 * HostAddress or AddressOf and passes the host's return value through unchanged. Out-parameters
 * are written only when the call succeeded, so errno stays as the host left it. New and accepted
 * sockets are close-on-exec, sends never raise SIGPIPE, and resolver error codes become
 * ResolverFailure values.
 */
#include "platform/host/HostSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// The family is AF_INET unless otherFamily is set. Port and address are copied as given, already
// in network order, so nothing is byte-swapped here.
sockaddr_in HostAddress(const HostSocketAddress& address) {
    sockaddr_in host{};
    host.sin_family = static_cast<sa_family_t>(address.otherFamily.value_or(AF_INET));
    host.sin_port = address.port;
    host.sin_addr.s_addr = address.address;
    return host;
}

// The host's family is dropped, so otherFamily stays empty in every address handed back.
HostSocketAddress AddressOf(const sockaddr_in& host) { return HostSocketAddress{host.sin_addr.s_addr, host.sin_port, {}}; }

int OptionName(HostSocketOption option) {
    switch (option) {
        case HostSocketOption::ReuseAddress: return SO_REUSEADDR;
        case HostSocketOption::KeepAlive: return SO_KEEPALIVE;
        case HostSocketOption::Broadcast: return SO_BROADCAST;
        case HostSocketOption::SendBuffer: return SO_SNDBUF;
        case HostSocketOption::ReceiveBuffer: return SO_RCVBUF;
        case HostSocketOption::PendingError: return SO_ERROR;
        case HostSocketOption::IsStream: return SO_TYPE;
    }
    // Reached only for a value outside the enum; -1 is then passed to the host as the option name.
    return -1;
}

// Any code not listed here, including EAI_NONAME, reads as NotFound.
ResolverFailure FailureOf(int code) {
    switch (code) {
        case EAI_AGAIN: return ResolverFailure::TryAgain;
        case EAI_FAIL: return ResolverFailure::NoRecovery;
        case EAI_NODATA: case EAI_ADDRFAMILY: return ResolverFailure::NoData;
        default: return ResolverFailure::NotFound;
    }
}

int PeekFlags(bool peek) { return peek ? MSG_PEEK : 0; }

}  // namespace

int OpenHostSocket(bool stream, int protocol) {
    // SOCK_CLOEXEC sets close-on-exec in the same call, so the descriptor does not pass into
    // programs started with exec.
    return ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, protocol);
}

int CloseHostSocket(int socket) { return ::close(socket); }

int BindHostSocket(int socket, const HostSocketAddress& address) {
    const sockaddr_in host = HostAddress(address);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&host), sizeof(host));
}

int ListenOnHostSocket(int socket, int backlog) { return ::listen(socket, backlog); }

int AcceptOnHostSocket(int socket, HostSocketAddress& peer) {
    sockaddr_in host{};
    socklen_t length = sizeof(host);
    // accept4 marks the new descriptor close-on-exec at once, like OpenHostSocket does.
    const int accepted = ::accept4(socket, reinterpret_cast<sockaddr*>(&host), &length, SOCK_CLOEXEC);
    if (accepted >= 0) peer = AddressOf(host);
    return accepted;
}

int ConnectHostSocket(int socket, const HostSocketAddress& address) {
    const sockaddr_in host = HostAddress(address);
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&host), sizeof(host));
}

int ShutDownHostSocket(int socket, int how) { return ::shutdown(socket, how); }

long SendOnHostSocket(int socket, const char* bytes, std::size_t length, bool peek, const HostSocketAddress* to) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const int flags = PeekFlags(peek) | MSG_NOSIGNAL;
    // With no address, the socket's connected peer receives the bytes.
    if (!to) return ::send(socket, bytes, length, flags);
    const sockaddr_in host = HostAddress(*to);
    return ::sendto(socket, bytes, length, flags, reinterpret_cast<const sockaddr*>(&host), sizeof(host));
}

long ReceiveOnHostSocket(int socket, char* bytes, std::size_t length, bool peek, bool datagram,
                         HostSocketAddress& sender) {
    sockaddr_in host{};
    socklen_t hostLength = sizeof(host);
    // MSG_TRUNC makes recvfrom return the datagram's full length. For example, a 1500-byte
    // datagram read into a 512-byte buffer copies 512 bytes and returns 1500.
    const long result = ::recvfrom(socket, bytes, length, PeekFlags(peek) | (datagram ? MSG_TRUNC : 0),
                                   reinterpret_cast<sockaddr*>(&host), &hostLength);
    if (result >= 0) sender = AddressOf(host);
    return result;
}

int HostSocketAddressOf(int socket, bool peer, HostSocketAddress& address) {
    sockaddr_in host{};
    socklen_t length = sizeof(host);
    const int result = peer ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&host), &length)
                            : ::getsockname(socket, reinterpret_cast<sockaddr*>(&host), &length);
    if (result == 0) address = AddressOf(host);
    return result;
}

int GetHostSocketOption(int socket, HostSocketOption option, int& value) {
    int result = 0;
    socklen_t length = sizeof(result);
    if (::getsockopt(socket, SOL_SOCKET, OptionName(option), &result, &length) != 0) return -1;
    value = option == HostSocketOption::IsStream ? (result == SOCK_STREAM ? 1 : 0) : result;
    return 0;
}

int SetHostSocketOption(int socket, HostSocketOption option, int value) {
    return ::setsockopt(socket, SOL_SOCKET, OptionName(option), &value, sizeof(value));
}

int HostSocketPendingError(int socket) {
    int error = 0;
    socklen_t length = sizeof(error);
    // When getsockopt itself fails, its errno is returned as the error. A bad descriptor therefore
    // gives EBADF rather than 0.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    return error;
}

bool HostSocketPeerHungUp(int socket) {
    pollfd probe{socket, POLLRDHUP, 0};
    // The zero timeout means the call never waits. POLLHUP is tested too because poll reports it
    // even though it was not requested.
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP)) != 0;
}

long PeekHostSocketByte(int socket) {
    char probe;
    // MSG_DONTWAIT keeps this from blocking even on a blocking socket; -1 with EAGAIN means no
    // byte has arrived yet.
    return ::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
}

bool HostSocketConnected(int socket) {
    HostSocketAddress peer;
    // getpeername succeeds only when the socket has a peer, so this answers without sending
    // anything.
    return HostSocketAddressOf(socket, true, peer) == 0;
}

int MakeHostSocketNonBlocking(int socket) {
    const int flags = ::fcntl(socket, F_GETFL);
    // The current flags are read first so that O_NONBLOCK is added without clearing the others.
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
    return 0;
}

int HostMachineName(char* buffer, std::size_t size) { return ::gethostname(buffer, size); }

std::optional<std::uint32_t> ParseDottedAddress(const std::string& text) {
    in_addr parsed{};
    // Empty text is refused before inet_aton sees it. Short forms are accepted: "10.1" gives
    // 10.0.0.1.
    if (text.empty() || ::inet_aton(text.c_str(), &parsed) == 0) return std::nullopt;
    return parsed.s_addr;
}

std::optional<std::uint32_t> ParseIpv4Address(const std::string& text) {
    in_addr parsed{};
    // inet_pton takes only four decimal parts, so "10.1" fails here.
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
    return parsed.s_addr;
}

ResolverAnswer ResolveHostName(const std::string& name) {
    ResolverAnswer answer;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // The SOCK_STREAM hint gives one entry per address instead of one per socket type.
    // AI_CANONNAME puts the canonical name in the first entry.
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (code != 0) {
        answer.failure = FailureOf(code);
        return answer;
    }
    // An empty canonical name leaves answer.name empty.
    if (found->ai_canonname && *found->ai_canonname) answer.name = found->ai_canonname;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        // ai_family was limited to AF_INET, so each ai_addr is a sockaddr_in.
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        answer.addresses.push_back(address->sin_addr.s_addr);
    }
    ::freeaddrinfo(found);
    return answer;
}

ResolverAnswer ResolveHostAddress(std::uint32_t address) {
    ResolverAnswer answer;
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_addr.s_addr = address;
    char name[NI_MAXHOST] = {};
    const int code =
        ::getnameinfo(reinterpret_cast<sockaddr*>(&host), sizeof(host), name, sizeof(name), nullptr, 0, NI_NAMEREQD);
    if (code != 0) answer.failure = FailureOf(code);
    // The buffer stays zero-filled when the lookup fails, so answer.name is empty then.
    answer.name = name;
    return answer;
}

}  // namespace platform
