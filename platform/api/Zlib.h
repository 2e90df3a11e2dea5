#pragma once
// The zlib library the program calls, the one way product code reaches it.
// On this host it is the system's own zlib, linked in; host.ini [Zlib]
// Missing=1 makes a machine without it. Streams are raw deflate (no zlib
// header or trailer), as zip entries hold them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zlib {

// The version of the library, or nothing when it cannot be called.
std::optional<std::string> zlibVersion();

// The CRC-32 continued from crc (0 for a new one).
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size);

// One raw deflate stream at the default level, fed in pieces; Reset starts
// the next stream on the same state.
class RawDeflate {
public:
    RawDeflate();   // error 7 "Out of memory" when zlib cannot start
    ~RawDeflate();
    RawDeflate(const RawDeflate&) = delete;
    RawDeflate& operator=(const RawDeflate&) = delete;

    void Reset();
    // Compresses the piece and appends what zlib gives out to out; last ends the stream.
    void Feed(const void* data, std::size_t size, bool last, std::string& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One raw inflate stream, fed in pieces; Reset starts the next stream on the
// same state.
class RawInflate {
public:
    RawInflate();   // error 7 "Out of memory" when zlib cannot start
    ~RawInflate();
    RawInflate(const RawInflate&) = delete;
    RawInflate& operator=(const RawInflate&) = delete;

    void Reset();
    enum class Result { More, End, Broken };
    // Takes input given by Give (all of it stays with the stream until used).
    void Give(const void* data, std::size_t size);
    bool NeedsInput() const;
    // Inflates into out, at most room bytes; made is what was written.
    Result Inflate(void* out, std::size_t room, std::size_t& made);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zlib
