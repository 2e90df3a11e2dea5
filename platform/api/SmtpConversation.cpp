#include "platform/api/SmtpConversation.h"

#include <cstdlib>

#include "platform/host/Text.h"

namespace cdo {

namespace {

std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

}  // namespace

void SmtpConversation::Sent(const std::string& command) {
    const std::string line = WithoutLineEnd(command.substr(0, command.find('\n')));
    command_ = platform::TextUpper(line.substr(0, line.find(' ')));
    awaitingReply_ = true;
}

void SmtpConversation::Received(const std::string& lines) {
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        ReceivedLine(WithoutLineEnd(lines.substr(start, end - start)));
        start = end + 1;
    }
}

// A reply's last line has a blank (or nothing) after its code. The reply
// 354 to DATA leaves the message in flight, answered when it has ended.
void SmtpConversation::ReceivedLine(const std::string& line) {
    if (line.size() < 3 || (line.size() > 3 && line[3] == '-')) return;
    if (command_.empty()) greeted_ = line[0] == '2';
    if (command_ == "DATA" && line.rfind("354", 0) == 0) {
        command_ = "MESSAGE";
        return;
    }
    awaitingReply_ = false;
    if ((line[0] == '4' || line[0] == '5') && refusal_.empty()) {
        refusal_ = line;
        refusedCommand_ = command_;
    }
}

int SmtpConversation::RefusalCode() const { return std::atoi(refusal_.substr(0, 3).c_str()); }

}  // namespace cdo
