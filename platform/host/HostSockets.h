#pragma once
// The host's IPv4 sockets, by descriptor, and its name resolver. A call that
// fails returns -1 (or says so) and leaves the host's error number in errno.
// Addresses and ports are in network order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct HostSocketAddress {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // Another family's number, passed on as given (and refused by the host).
    std::optional<std::uint16_t> otherFamily;
};

int OpenHostSocket(bool stream, int protocol);
int CloseHostSocket(int socket);
int BindHostSocket(int socket, const HostSocketAddress& address);
int ListenOnHostSocket(int socket, int backlog);
int AcceptOnHostSocket(int socket, HostSocketAddress& peer);
int ConnectHostSocket(int socket, const HostSocketAddress& address);
// how: 0 receiving, 1 sending, 2 both.
int ShutDownHostSocket(int socket, int how);
// Sends without raising SIGPIPE; to the address given, or to the peer.
long SendOnHostSocket(int socket, const char* bytes, std::size_t length, bool peek, const HostSocketAddress* to);
// Receives into the buffer; a datagram's whole length is returned also when
// longer than the buffer.
long ReceiveOnHostSocket(int socket, char* bytes, std::size_t length, bool peek, bool datagram,
                         HostSocketAddress& sender);
int HostSocketAddressOf(int socket, bool peer, HostSocketAddress& address);

enum class HostSocketOption { ReuseAddress, KeepAlive, Broadcast, SendBuffer, ReceiveBuffer, PendingError, IsStream };
// PendingError gives the host's error number, IsStream 1 for a stream socket and 0 otherwise.
int GetHostSocketOption(int socket, HostSocketOption option, int& value);
int SetHostSocketOption(int socket, HostSocketOption option, int value);

// The error a connection attempt or a socket ended with, 0 when none.
int HostSocketPendingError(int socket);
bool HostSocketPeerHungUp(int socket);
// Looks at the next byte without waiting: 1, 0 at the end of the stream, or -1.
long PeekHostSocketByte(int socket);
bool HostSocketConnected(int socket);
int MakeHostSocketNonBlocking(int socket);

int HostMachineName(char* buffer, std::size_t size);

// a.b.c.d and its shorter forms, as inet_aton reads them.
std::optional<std::uint32_t> ParseDottedAddress(const std::string& text);
// Strictly a.b.c.d.
std::optional<std::uint32_t> ParseIpv4Address(const std::string& text);

enum class ResolverFailure { None, TryAgain, NoRecovery, NoData, NotFound };
struct ResolverAnswer {
    ResolverFailure failure = ResolverFailure::None;
    std::string name;  // the canonical name, when the resolver gives one
    std::vector<std::uint32_t> addresses;
};
// The resolver's IPv4 addresses of a name; safe on any thread.
ResolverAnswer ResolveHostName(const std::string& name);
// The resolver's name of an address.
ResolverAnswer ResolveHostAddress(std::uint32_t address);

}  // namespace platform
