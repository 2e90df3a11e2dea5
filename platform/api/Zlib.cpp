/*
 * Wraps zlib's checksum and its raw deflate and inflate streams for callers that count in size_t.
 * Sizes larger than zlib's uInt counts are split into pieces no larger than kLargestPiece, and
 * zlib failures become runtime errors 7 or 51. Each stream keeps its z_stream in a heap State, so
 * the header needs no zlib types, and Reset reuses that state for the next stream.
 */
#include "platform/api/Zlib.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "platform/api/RuntimeError.h"
#include "platform/host/HostFolder.h"

namespace zlib {

namespace {

RuntimeError OutOfMemory() { return RuntimeError(7, "Quarnel", "Out of memory"); }
RuntimeError InternalError() { return RuntimeError(51, "Quarnel", "Internal error"); }

// zlib counts in uInt: larger pieces go in several calls.
constexpr std::size_t kLargestPiece = std::numeric_limits<uInt>::max() / 2;

// zlib's next_in is not const; the input is only read, so the const is cast away.
Bytef* Bytes(const void* data) { return static_cast<Bytef*>(const_cast<void*>(data)); }

}  // namespace

std::optional<std::string> zlibVersion() {
    // A nonzero host setting Zlib/Missing makes the library look absent even though it is linked.
    if (platform::HostSettingNumber("Zlib", "Missing", 0) != 0) return std::nullopt;
    return std::string(::zlibVersion());
}

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size) {
    uLong value = crc;
    const auto* bytes = static_cast<const Bytef*>(data);
    // Example: 5 GiB of data go through in three calls of at most about 2 GiB each, with the CRC
    // carried from one call to the next.
    while (size > 0) {
        const std::size_t piece = std::min(size, kLargestPiece);
        value = ::crc32(value, bytes, static_cast<uInt>(piece));
        bytes += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(value);
}

struct RawDeflate::State {
    z_stream stream{};
};

RawDeflate::RawDeflate() : state_(std::make_unique<State>()) {
    // -MAX_WBITS asks for raw deflate, with no zlib header or trailer.
    if (deflateInit2(&state_->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw OutOfMemory();
}

RawDeflate::~RawDeflate() { deflateEnd(&state_->stream); }

void RawDeflate::Reset() {
    if (deflateReset(&state_->stream) != Z_OK) throw InternalError();
}

void RawDeflate::Feed(const void* data, std::size_t size, bool last, std::string& out) {
    z_stream& stream = state_->stream;
    const auto* bytes = static_cast<const Bytef*>(data);
    for (;;) {
        const std::size_t piece = std::min(size, kLargestPiece);
        // Only the piece that holds the last byte is finished; earlier pieces of the same call use
        // Z_NO_FLUSH. A zero size with last set still ends the stream.
        const bool finish = last && piece == size;
        stream.next_in = Bytes(bytes);
        stream.avail_in = static_cast<uInt>(piece);
        int result = Z_OK;
        do {
            const std::size_t before = out.size();
            // Each round grows out by deflateBound of the input left, at least 4096 bytes, then
            // shrinks it back to what deflate wrote.
            const std::size_t room = std::max<std::size_t>(deflateBound(&stream, stream.avail_in), 4096);
            out.resize(before + room);
            stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            stream.avail_out = static_cast<uInt>(room);
            result = deflate(&stream, finish ? Z_FINISH : Z_NO_FLUSH);
            out.resize(before + room - stream.avail_out);
            if (result == Z_STREAM_ERROR) throw InternalError();
        } while (finish ? result != Z_STREAM_END : stream.avail_in != 0 || stream.avail_out == 0);
        bytes += piece;
        size -= piece;
        if (size == 0) return;
    }
}

struct RawInflate::State {
    z_stream stream{};
};

RawInflate::RawInflate() : state_(std::make_unique<State>()) {
    if (inflateInit2(&state_->stream, -MAX_WBITS) != Z_OK) throw OutOfMemory();
}

RawInflate::~RawInflate() { inflateEnd(&state_->stream); }

// Input left over from the last stream goes with it.
void RawInflate::Reset() {
    if (inflateReset(&state_->stream) != Z_OK) throw InternalError();
    // inflateReset keeps next_in and avail_in; clearing them makes NeedsInput true, so new input
    // must be given.
    state_->stream.next_in = nullptr;
    state_->stream.avail_in = 0;
}

void RawInflate::Give(const void* data, std::size_t size) {
    state_->stream.next_in = Bytes(data);
    // Only the first kLargestPiece bytes are taken; NeedsInput turns true once they are used, and
    // the rest must be given again.
    state_->stream.avail_in = static_cast<uInt>(std::min(size, kLargestPiece));
}

bool RawInflate::NeedsInput() const { return state_->stream.avail_in == 0; }

RawInflate::Result RawInflate::Inflate(void* out, std::size_t room, std::size_t& made) {
    z_stream& stream = state_->stream;
    room = std::min(room, kLargestPiece);
    stream.next_out = static_cast<Bytef*>(out);
    stream.avail_out = static_cast<uInt>(room);
    const int result = inflate(&stream, Z_NO_FLUSH);
    // made counts the bytes written even when the result is End or Broken.
    made = room - stream.avail_out;
    if (result == Z_STREAM_END) return Result::End;
    // Any other zlib result reads as Broken, including Z_BUF_ERROR when no progress is possible.
    return result == Z_OK ? Result::More : Result::Broken;
}

}  // namespace zlib
