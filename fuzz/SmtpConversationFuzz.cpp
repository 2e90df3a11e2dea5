// The SMTP server's replies as the mail sender follows them: any replies,
// in any pieces, beside any commands, are read without a fault; a refusal
// is one line of a 4xx or 5xx reply, and the command it names is the first
// word of one line.
// The input is pieces split at 0x00; a piece whose first byte is odd is a
// command sent, else replies received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/api/SmtpConversation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    cdo::SmtpConversation conversation;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\0', start);
        if (end == std::string::npos) end = input.size();
        const std::string piece = input.substr(start, end - start);
        if (!piece.empty() && (static_cast<unsigned char>(piece[0]) & 1))
            conversation.Sent(piece.substr(1));
        else
            conversation.Received(piece.empty() ? piece : piece.substr(1));
        start = end + 1;
    }
    const std::string& refusal = conversation.Refusal();
    if (!refusal.empty()) {
        if (refusal.size() < 3 || (refusal[0] != '4' && refusal[0] != '5')) std::abort();
        if (refusal.find('\n') != std::string::npos) std::abort();
        if (conversation.RefusedCommand().find_first_of(" \n") != std::string::npos) std::abort();
    }
    if (conversation.RefusalCode() < 0 || conversation.RefusalCode() > 599) std::abort();
    return 0;
}
