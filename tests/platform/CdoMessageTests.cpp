// What the mail sender raises when a real SMTP server refuses a step of the
// send or goes away: the CDO error that names the step, with the server's reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api/CdoMessage.h"
#include "platform/api/RuntimeError.h"
#include "support/SmtpPeer.h"
#include "support/TempHost.h"

namespace {

using testsupport::SmtpPeer;

// One scripted server behaviour, paired with the error the send must raise against it.
struct Refusal {
    const char* name;
    // Handed to SmtpPeer as its arguments; rows whose reply is "close" expect the
    // dropped-connection error.
    std::vector<std::string> serverArguments;
    std::string password;  // a login with it when not empty
    long number;
    std::string description;
};

// Both "--auth" rows run against a server wanting the login tech:s3cret. Without a password no
// login is tried and the sender is refused with 530; with a wrong one the error carries no server
// response.
const Refusal kRefusals[] = {
    {"RecipientRefused", {"--refuse", "RCPT", "550 5.1.1 <tech@example.test>: Recipient address rejected"}, "",
     cdo::CDO_E_RECIPIENTS_REJECTED,
     "The server rejected one or more recipient addresses. The server response was: 550 5.1.1 "
     "<tech@example.test>: Recipient address rejected"},
    {"SenderRefusedWithoutLogin", {"--auth", "tech:s3cret"}, "", cdo::CDO_E_SENDER_REJECTED,
     "The server rejected the sender address. The server response was: 530 5.7.0 Authentication required"},
    {"SenderRefused", {"--refuse", "MAIL", "553 5.7.1 Sender address not allowed"}, "", cdo::CDO_E_SENDER_REJECTED,
     "The server rejected the sender address. The server response was: 553 5.7.1 Sender address not allowed"},
    {"MessageRefused", {"--refuse", "DATA", "554 5.7.1 Message rejected as spam"}, "", cdo::CDO_E_SMTP_SEND_FAILED,
     "The message could not be sent to the SMTP server. The transport error code was 0x800ccc6f. The server "
     "response was 554 5.7.1 Message rejected as spam"},
    {"MessageRefusedForNow", {"--refuse", "DATA", "451 4.3.0 Try again later"}, "", cdo::CDO_E_SMTP_SEND_FAILED,
     "The message could not be sent to the SMTP server. The transport error code was 0x800ccc6a. The server "
     "response was 451 4.3.0 Try again later"},
    {"ClosedInData", {"--refuse", "DATA", "close"}, "", cdo::CDO_E_CONNECTION_DROPPED,
     "The transport lost its connection to the server."},
    {"ClosedAtRecipient", {"--refuse", "RCPT", "close"}, "", cdo::CDO_E_CONNECTION_DROPPED,
     "The transport lost its connection to the server."},
    {"LogonRefused", {"--auth", "tech:s3cret"}, "wrong", cdo::CDO_E_SMTP_SEND_FAILED,
     "The message could not be sent to the SMTP server. The transport error code was 0x80040217. The server "
     "response was not available"},
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

// Authentication is left at the message's default; callers that need a login set it themselves.
cdo::Message MailThrough(const std::string& port) {
    cdo::Message message;
    message.Configuration.smtpServer = "127.0.0.1";
    message.Configuration.smtpServerPort = port;
    message.From = "quarnel@example.test";
    message.To = "tech@example.test";
    message.Subject = "Heartbeat";
    message.TextBody = "x";
    return message;
}

// The error the send raises; none (number 0) when the mail went.
RuntimeError ErrorOfSending(const cdo::Message& message) {
    try {
        message.Send();
    } catch (const RuntimeError& error) {
        return error;
    }
    // A number of 0 matches no expected number, so a mail that went fails the number check, with
    // the description printed.
    return RuntimeError(0, "", "sent");
}

class CdoRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CdoRefusal, RaisesTheErrorThatNamesTheRefusedStep) {
    const Refusal& refusal = GetParam();
    testsupport::TempHost host;
    // The peer lives in its own folder under the temporary host and is started with the row's
    // arguments.
    SmtpPeer peer(host.Folder() / "peer", refusal.serverArguments);
    ASSERT_TRUE(peer.Ready());
    cdo::Message message = MailThrough(peer.Port());
    // A login is tried only for rows with a password, and always as user tech.
    message.Configuration.smtpAuthenticate = !refusal.password.empty();
    message.Configuration.sendUserName = "tech";
    message.Configuration.sendPassword = refusal.password;
    const RuntimeError error = ErrorOfSending(message);
    EXPECT_EQ(error.Number(), refusal.number) << error.Description();
    EXPECT_EQ(error.Description(), refusal.description);
    // Every row expects the same source.
    EXPECT_EQ(error.Source(), "CDO.Message.1");
    // No row lets a message through, so the peer must have received nothing.
    EXPECT_TRUE(peer.Received().empty());
}

// gtest builds the test names from each row's name field, so every name must stay a valid
// identifier and be unique.
INSTANTIATE_TEST_SUITE_P(Server, CdoRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CdoConnect, NoServerListeningIsAFailedConnection) {
    testsupport::TempHost host;
    SmtpPeer peer(host.Folder() / "peer");
    // Starting the peer and stopping it again gives a port that was just in use and now has
    // nothing listening.
    ASSERT_TRUE(peer.Ready());
    const std::string port = peer.Port();
    peer.Stop();
    const RuntimeError error = ErrorOfSending(MailThrough(port));
    EXPECT_EQ(error.Number(), cdo::CDO_E_FAILED_TO_CONNECT) << error.Description();
    // rfind at position 0 is a starts-with check; the text after that sentence is not compared.
    EXPECT_EQ(error.Description().rfind("The transport failed to connect to the server.", 0), 0u) << error.Description();
}

}  // namespace
