// How the mail sender follows the server's replies: the refusal that names
// the step, continuation lines, the message in flight after 354, and
// replies that arrive several to a piece.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/api/SmtpConversation.h"

namespace {

// '>' a command sent, '<' what was received.
using Exchange = std::vector<std::pair<char, std::string>>;

// One scripted conversation and the state the sender must end in: refusal is the whole final reply
// line without its CR LF, and refusedCommand is the upper-cased verb, "MESSAGE" for a reply after
// 354, or empty when the greeting itself was refused.
struct Case {
    const char* name;
    Exchange exchange;
    bool greeted;
    bool awaitingReply;
    std::string refusal;
    std::string refusedCommand;
};

class SmtpConversationCase : public testing::TestWithParam<Case> {};

TEST_P(SmtpConversationCase, TellsWhatWasRefused) {
    const Case& c = GetParam();
    cdo::SmtpConversation conversation;
    // Pieces are fed in order, so each reply counts against the last command sent before it.
    for (const auto& [direction, text] : c.exchange) {
        if (direction == '>') conversation.Sent(text);
        else conversation.Received(text);
    }
    EXPECT_EQ(conversation.Greeted(), c.greeted);
    EXPECT_EQ(conversation.AwaitingReply(), c.awaitingReply);
    EXPECT_EQ(conversation.Refusal(), c.refusal);
    EXPECT_EQ(conversation.RefusedCommand(), c.refusedCommand);
    // The code is read from the refusal's first three digits, e.g. "530 5.7.0 required" gives 530;
    // 0 is expected when nothing was refused.
    EXPECT_EQ(conversation.RefusalCode(), c.refusal.empty() ? 0 : std::stoi(c.refusal.substr(0, 3)));
}

// The lower-case "rcpt" is still reported as RCPT. From a piece holding several replies, only the
// last line of the last reply is kept. A "250-" line with no final line leaves a reply awaited. A
// later 500 to QUIT does not replace the 450 already kept.
const Case kCases[] = {
    {"RecipientRefused",
     {{'<', "220 mail ESMTP\r\n"}, {'>', "EHLO me\r\n"}, {'<', "250-mail\r\n"}, {'<', "250 8BITMIME\r\n"},
      {'>', "MAIL FROM:<a@example.com>\r\n"}, {'<', "250 OK\r\n"}, {'>', "rcpt TO:<b@example.com>\r\n"},
      {'<', "550 5.1.1 Empfänger unbekannt\r\n"}},
     true, false, "550 5.1.1 Empfänger unbekannt", "RCPT"},
    {"SeveralRepliesInOnePiece",
     {{'<', "220 mail\r\n"}, {'>', "EHLO me\r\n"}, {'<', "250-mail\r\n250-AUTH PLAIN\r\n250 OK\r\n"},
      {'>', "MAIL FROM:<a@example.com>\r\n"}, {'<', "530-5.7.0 Authentication\r\n530 5.7.0 required\r\n"}},
     true, false, "530 5.7.0 required", "MAIL"},
    {"MessageRefusedAfterItsData",
     {{'<', "220 mail\r\n"}, {'>', "DATA\r\n"}, {'<', "354 go ahead\r\n"}, {'<', "554 5.7.1 spam\r\n"}},
     true, false, "554 5.7.1 spam", "MESSAGE"},
    {"GreetingRefused", {{'<', "554 no service here\r\n"}}, false, false, "554 no service here", ""},
    {"CommandLeftWithoutReply",
     {{'<', "220 mail\r\n"}, {'>', "RCPT TO:<b@example.com>\r\n"}, {'<', "250-more to come\r\n"}},
     true, true, "", ""},
    {"OnlyTheFirstRefusalCounts",
     {{'<', "220 mail\r\n"}, {'>', "RCPT TO:<b@example.com>\r\n"}, {'<', "450 later\r\n"},
      {'>', "QUIT\r\n"}, {'<', "500 what\r\n"}},
     true, false, "450 later", "RCPT"},
};

// Each instance is named after its case, so every name must be letters, digits and underscores
// only, as test names require.
INSTANTIATE_TEST_SUITE_P(Replies, SmtpConversationCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
