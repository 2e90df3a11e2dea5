#pragma once
// What the SMTP server was sent and said, as far as a send got: whether it
// greeted, its first refusal and the command refused, and whether a command
// was left without a reply. Fed with the command lines sent and the reply
// lines read, as the transfer reports them (line ends included or not).
#include <string>

namespace cdo {

class SmtpConversation {
public:
    void Sent(const std::string& command);
    // One reply line or several, each ended by CR LF.
    void Received(const std::string& lines);

    bool Greeted() const { return greeted_; }
    bool AwaitingReply() const { return awaitingReply_; }
    // The first reply that refused a command, and that command's verb.
    const std::string& Refusal() const { return refusal_; }
    const std::string& RefusedCommand() const { return refusedCommand_; }
    int RefusalCode() const;

private:
    void ReceivedLine(const std::string& line);

    bool greeted_ = false;
    bool awaitingReply_ = false;
    std::string command_;
    std::string refusal_;
    std::string refusedCommand_;
};

}  // namespace cdo
