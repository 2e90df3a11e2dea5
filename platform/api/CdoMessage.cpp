/*
 * Builds a plain-text mail message and sends it over SMTP with libcurl, raising errors in the form
 * a CDO message raises them. MimeText writes the Date, From, To, Subject and Message-ID headers,
 * putting non-ASCII names and subjects in RFC 2047 encoded words through FoldedHeader. It then
 * adds the body as base64 UTF-8, and any attachments turn the message into multipart/mixed. Send
 * checks the configuration, takes the recipient mailboxes from To with the address parser, and
 * streams MimeText to curl through ReadUpload. It records the dialogue in a SmtpConversation,
 * which SendError reads to pick the error for a failed send.
 */
#include "platform/api/CdoMessage.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QUuid>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/api/RuntimeError.h"
#include "platform/api/SmtpConversation.h"
#include "platform/host/HostFolder.h"
#include "platform/host/InternetSettings.h"
#include "platform/host/Text.h"
#include "platform/host/WinPath.h"
#include "platform/host/HostCalendar.h"

namespace cdo {
namespace {

constexpr const char* kSource = "CDO.Message.1";
// Every part is base64, and the base64 alphabet has no '-', so no encoded line can begin with the
// "--" that marks a boundary.
constexpr const char* kBoundary = "----=_NextPart_Quarnel_000_0001";

// Header values lose CR and LF, so no header or command can be smuggled in.
std::string HeaderValue(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Base64(const std::string& bytes) {
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

std::string EncodedWord(const std::string& text) {
    return IsAscii(text) ? text : "=?UTF-8?B?" + Base64(text) + "?=";
}

std::string Base64Lines(const std::string& bytes) {
    const std::string encoded = Base64(bytes);
    std::string lines;
    // Lines of at most 76 characters, each ending in CR LF. 100 bytes give 136 characters, as one
    // line of 76 and one of 60; empty input gives nothing.
    for (std::size_t i = 0; i < encoded.size(); i += 76) lines += encoded.substr(i, 76) + "\r\n";
    return lines;
}

// Bare LF and CR become CR LF, as SMTP wants its lines.
std::string CrLfLines(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            lines += "\r\n";
            // A CR LF pair stays one line break rather than becoming two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            lines += "\r\n";
        } else {
            lines += c;
        }
    }
    return lines;
}

std::string DateHeader() {
    const std::time_t now = std::time(nullptr);
    const std::tm parts = platform::UtcParts(now);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // English day and month names in UTC, so the text does not depend on locale: "Tue, 05 Mar 2024
    // 14:07:09 +0000" has this shape.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[parts.tm_wday], parts.tm_mday,
                  months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string MessageId() {
    return "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + "@" +
           platform::TextLower(platform::ComputerName()) + ">";
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // Only blanks and tabs are trimmed; text made only of them gives an empty string.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Marks the characters of an address text that lie in a quoted string or a
// comment (quotes and parentheses included): a comma, a semicolon or an
// angle bracket there is part of a name, not a separator or a delimiter.
std::vector<bool> QuotedOrCommented(const std::string& text) {
    std::vector<bool> marked(text.size(), false);
    bool quoted = false;
    bool escaped = false;
    int comments = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // inside is taken before this character changes the state, so the opening and closing
        // quote or parenthesis are both marked. In "\"Doe, John\" <j@x>" the comma is marked.
        const bool inside = quoted || comments > 0;
        if (escaped) escaped = false;
        else if (inside && c == '\\') escaped = true;
        else if (c == '"' && comments == 0) quoted = !quoted;
        else if (c == '(' && !quoted) ++comments;
        else if (c == ')' && !quoted && comments > 0) --comments;
        marked[i] = inside || quoted || comments > 0;
    }
    return marked;
}

// The parts of an address list, each with the "," or ";" that ends it.
std::vector<std::string> SplitAddressList(const std::string& text) {
    const std::vector<bool> marked = QuotedOrCommented(text);
    // Starts with one empty part, and each separator stays at the end of its part. "a@x, b@y"
    // gives "a@x," and " b@y", and a trailing separator leaves an empty last part.
    std::vector<std::string> parts(1);
    int angles = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        parts.back() += c;
        if (marked[i]) continue;
        if (c == '<') ++angles;
        else if (c == '>' && angles > 0) --angles;
        else if ((c == ',' || c == ';') && angles == 0) parts.emplace_back();
    }
    return parts;
}

std::string WithoutSeparator(const std::string& part) {
    return !part.empty() && (part.back() == ',' || part.back() == ';') ? part.substr(0, part.size() - 1) : part;
}

std::string Unquoted(const std::string& phrase) {
    if (phrase.size() < 2 || phrase.front() != '"' || phrase.back() != '"') return phrase;
    std::string text;
    for (std::size_t i = 1; i + 1 < phrase.size(); ++i) {
        // A backslash takes the next character literally, unless that character is the closing
        // quote: "\"a\\\"b\"" gives a"b.
        if (phrase[i] == '\\' && i + 2 < phrase.size()) ++i;
        text += phrase[i];
    }
    return text;
}

// One address as typed: "Name <mailbox>", "\"Doe, John\" <mailbox>" or a bare mailbox.
struct Address {
    std::string displayName;  // unquoted; empty for a bare mailbox
    std::string mailbox;
};

Address ParseAddress(const std::string& text) {
    const std::vector<bool> marked = QuotedOrCommented(text);
    std::size_t open = std::string::npos;
    for (std::size_t i = 0; i < text.size() && open == std::string::npos; ++i)
        if (text[i] == '<' && !marked[i]) open = i;
    const auto close = open == std::string::npos ? std::string::npos : text.find('>', open);
    // Without a complete pair of angle brackets, the whole trimmed text is the mailbox and the
    // name stays empty.
    if (close == std::string::npos) return {"", Trimmed(text)};
    return {Unquoted(Trimmed(text.substr(0, open))), Trimmed(text.substr(open + 1, close - open - 1))};
}

// A header line as RFC 2047 wants it where it holds encoded words: folded
// before a piece that would take the line past 76 characters.
class FoldedHeader {
public:
    explicit FoldedHeader(const std::string& name) : text_(name + ":"), lineLength_(name.size() + 1) {}

    // A piece that is never broken, after a blank.
    void Add(const std::string& piece) {
        // Never folds before the first piece of a line, so a piece longer than a line stays on its
        // own line whole.
        if (piecesOnLine_ > 0 && lineLength_ + 1 + piece.size() > kLongestLine) Fold();
        text_ += " " + piece;
        lineLength_ += 1 + piece.size();
        ++piecesOnLine_;
    }

    // UTF-8 text as base64 encoded words, each filling what its line has room
    // for and ending after a blank where one is in reach, else between
    // characters; a reader joins them without the blanks between them. A
    // word of the text that does not fit the rest of a line starts a new one.
    void AddEncoded(const std::string& utf8) {
        for (std::size_t at = 0; at < utf8.size();) {
            const std::size_t blank = utf8.find(' ', at);
            // The word's bytes include its trailing blank; the last word runs to the end of the
            // text.
            const std::size_t wordBytes = blank == std::string::npos ? utf8.size() - at : blank + 1 - at;
            // Folds only when the word would get more room on a fresh line, up to 45 bytes. So a
            // long word starts a new line only when less than 45 bytes fit here.
            if (piecesOnLine_ > 0 && RoomForBytes() < std::min(wordBytes, kBytesOfAFreshLine)) Fold();
            // With the text after the header name "Subject:" (8 characters), room is 76 - 9 - 12 =
            // 55 characters, which is 13 groups of 3, so 39 bytes.
            std::size_t end = std::min(utf8.size(), at + RoomForBytes());
            // Prefers to end the chunk just after a blank inside it, as long as the blank lies
            // past at.
            if (const auto last = utf8.rfind(' ', end - 1); end < utf8.size() && last != std::string::npos && last > at)
                end = last + 1;
            while (end > at + 1 && end < utf8.size() && IsContinuationByte(utf8[end])) --end;
            Add("=?UTF-8?B?" + Base64(utf8.substr(at, end - at)) + "?=");
            at = end;
        }
    }

    // A display name: its words of plain letters as they are, each run of
    // other words (with the blanks inside it) in encoded words. A plain word
    // between them keeps its blanks for every reader, where blanks between
    // two encoded words are dropped by some readers and kept by others.
    void AddPhrase(const std::string& utf8) {
        std::string run;
        std::istringstream words(utf8);
        // Words split on whitespace, so runs of blanks in the name become single blanks.
        for (std::string word; words >> word;) {
            if (IsPlainWord(word)) {
                if (!run.empty()) AddEncoded(run);
                run.clear();
                Add(word);
            } else {
                // Non-plain words collect with single blanks between them, so those blanks travel
                // inside the encoded text.
                run += (run.empty() ? "" : " ") + word;
            }
        }
        if (!run.empty()) AddEncoded(run);
    }

    const std::string& Text() const { return text_; }

private:
    static constexpr std::size_t kLongestLine = 76;
    static constexpr std::size_t kWordFrame = 12;  // "=?UTF-8?B?" and "?="
    // A fresh line holds (76 - 1 - 12) / 4 = 15 groups of base64, which is 45 bytes.
    static constexpr std::size_t kBytesOfAFreshLine = (kLongestLine - 1 - kWordFrame) / 4 * 3;

    static bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

    // An atom of RFC 5322 that cannot be taken for an encoded word.
    static bool IsPlainWord(const std::string& word) {
        return word.find("=?") == std::string::npos && std::all_of(word.begin(), word.end(), [](char c) {
                   // The NUL check matters because strchr would match the string's terminator.
                   return std::isalnum(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c));
               });
    }

    // Bytes that one more encoded word on this line can carry.
    std::size_t RoomForBytes() const {
        // The min keeps the subtraction from wrapping when a line has already passed 76
        // characters.
        const std::size_t room = kLongestLine - std::min(kLongestLine, lineLength_ + 1);
        // Each 4 base64 characters carry 3 bytes. A room of 40 gives (40 - 12) / 4 * 3 = 21 bytes,
        // and a room of 12 or less gives 0.
        return room > kWordFrame ? (room - kWordFrame) / 4 * 3 : 0;
    }

    void Fold() {
        text_ += "\r\n";
        // Add puts a blank before the next piece, so each continuation line starts with
        // whitespace, as folding requires.
        lineLength_ = 0;
        piecesOnLine_ = 0;
    }

    std::string text_;
    std::size_t lineLength_;
    int piecesOnLine_ = 0;
};

std::string SubjectHeader(const std::string& subject) {
    // An ASCII subject goes out as typed, without folding.
    if (IsAscii(subject)) return "Subject: " + subject;
    FoldedHeader header("Subject");
    header.AddEncoded(subject);
    return header.Text();
}

// From and To as typed; where a display name is not ASCII, that address is
// written anew with its name in encoded words.
std::string AddressHeader(const std::string& name, const std::vector<std::string>& parts) {
    std::string typed;
    for (const std::string& part : parts) typed += part;
    // When the whole typed list is ASCII, it passes unchanged.
    if (IsAscii(typed)) return name + ": " + typed;
    FoldedHeader header(name);
    for (const std::string& part : parts) {
        // The separator is whatever WithoutSeparator cut off: "," or ";" or nothing.
        const std::string separator = part.substr(WithoutSeparator(part).size());
        const Address address = ParseAddress(WithoutSeparator(part));
        if (IsAscii(address.displayName)) {
            // An address with an ASCII name is kept as typed but trimmed; an empty part, such as
            // after a trailing comma, is dropped.
            if (const std::string kept = Trimmed(WithoutSeparator(part)) + separator; !kept.empty()) header.Add(kept);
            continue;
        }
        header.AddPhrase(address.displayName);
        header.Add("<" + address.mailbox + ">" + separator);
    }
    return header.Text();
}

struct Upload {
    const std::string* text;
    std::size_t offset = 0;
};

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    // Gives curl the next slice of the message; returning 0 at the end finishes the upload.
    const std::size_t left = upload->text->size() - upload->offset;
    const std::size_t n = std::min(left, size * count);
    std::memcpy(buffer, upload->text->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

// curl's account of the session: the command lines it sent and the reply lines it read.
int RecordConversation(CURL*, curl_infotype type, char* data, std::size_t size, void* conversation) {
    const std::string line(data, size);
    // With VERBOSE on, the header-out and header-in records carry the SMTP command lines and reply
    // lines.
    if (type == CURLINFO_HEADER_OUT) static_cast<SmtpConversation*>(conversation)->Sent(line);
    else if (type == CURLINFO_HEADER_IN) static_cast<SmtpConversation*>(conversation)->Received(line);
    // Returning 0 lets curl carry on.
    return 0;
}

// The transport error code of a refused message: the mail transport's word
// for each reply code.
const char* TransportCodeOf(int replyCode) {
    switch (replyCode) {
        case 421: return "0x800ccc67";
        case 450: return "0x800ccc68";
        case 451: return "0x800ccc6a";
        case 452: return "0x800ccc6c";
        case 500: return "0x800ccc62";
        case 501: return "0x800ccc63";
        case 502: return "0x800ccc64";
        case 503: return "0x800ccc65";
        case 504: return "0x800ccc66";
        case 550: return "0x800ccc69";
        case 551: return "0x800ccc6b";
        case 552: return "0x800ccc6d";
        case 553: return "0x800ccc6e";
        case 554: return "0x800ccc6f";
        // Any reply code not listed maps to this one.
        default: return "0x800ccc60";
    }
}

bool IsConnectFailure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

// The error CDO raises for a failed send, by the step the server refused or
// the point where the connection was lost.
RuntimeError SendError(CURLcode code, const char* detail, const SmtpConversation& conversation) {
    // Failing to connect, or never getting the greeting, reports as a connection failure, with
    // curl's detail in parentheses.
    if (IsConnectFailure(code) || !conversation.Greeted()) {
        std::string text = "The transport failed to connect to the server.";
        if (detail && *detail) text += " (" + std::string(detail) + ")";
        return RuntimeError(CDO_E_FAILED_TO_CONNECT, kSource, text);
    }
    if (code == CURLE_LOGIN_DENIED)
        return RuntimeError(CDO_E_SMTP_SEND_FAILED, kSource,
                            "The message could not be sent to the SMTP server. The transport error code was "
                            "0x80040217. The server response was not available");
    const std::string& refusal = conversation.Refusal();
    // No refusal while a reply is still awaited means the connection dropped mid-step.
    if (refusal.empty() && conversation.AwaitingReply())
        return RuntimeError(CDO_E_CONNECTION_DROPPED, kSource, "The transport lost its connection to the server.");
    // Which command was refused chooses the error: MAIL points at the sender and RCPT at the
    // recipients.
    if (conversation.RefusedCommand() == "MAIL")
        return RuntimeError(CDO_E_SENDER_REJECTED, kSource,
                            "The server rejected the sender address. The server response was: " + refusal);
    if (conversation.RefusedCommand() == "RCPT")
        return RuntimeError(CDO_E_RECIPIENTS_REJECTED, kSource,
                            "The server rejected one or more recipient addresses. The server response was: " + refusal);
    return RuntimeError(CDO_E_SMTP_SEND_FAILED, kSource,
                        std::string("The message could not be sent to the SMTP server. The transport error code was ") +
                            TransportCodeOf(conversation.RefusalCode()) + ". The server response was " +
                            (refusal.empty() ? "not available" : refusal));
}

int PortOf(const std::string& text) {
    const std::string port = Trimmed(text);
    // Allows 1 to 5 digits only, so stoi cannot throw. "  25 " gives 25, while "70000", "+25" and
    // "" give 0, which means not valid.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return 0;
    const int value = std::stoi(port);
    return value >= 1 && value <= 65535 ? value : 0;
}

}  // namespace

void Message::AddAttachment(const std::string& windowsPath) {
    const auto hostPath = platform::ToHostPath(windowsPath);
    std::error_code error;
    // Only an existing regular file can be attached; anything else raises 53.
    if (!hostPath || !std::filesystem::is_regular_file(*hostPath, error)) throw RuntimeError::FileNotFound(kSource);
    std::ifstream in(*hostPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A read error other than reaching the end raises 75.
    if (!in && !in.eof()) throw RuntimeError::PathFileAccessError(kSource);
    // The bytes are read now, so later changes to the file are not sent, and the attachment takes
    // the host file name.
    attachments_.push_back({hostPath->filename().string(), bytes.str()});
}

std::vector<std::string> Message::Recipients() const {
    std::vector<std::string> recipients;
    for (const std::string& part : SplitAddressList(To)) {
        // Parts that give no mailbox, such as an empty trailing part, add no recipient.
        if (std::string mailbox = ParseAddress(WithoutSeparator(part)).mailbox; !mailbox.empty())
            recipients.push_back(std::move(mailbox));
    }
    return recipients;
}

std::string Message::MimeText() const {
    // CR and LF are removed before splitting and encoding. From goes in as a single part without
    // splitting.
    std::string text = "Date: " + DateHeader() + "\r\n" + AddressHeader("From", {HeaderValue(From)}) + "\r\n" +
                       AddressHeader("To", SplitAddressList(HeaderValue(To))) + "\r\n" +
                       SubjectHeader(HeaderValue(Subject)) + "\r\nMessage-ID: " + MessageId() +
                       "\r\nMIME-Version: 1.0\r\n";
    const std::string body = "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                             Base64Lines(CrLfLines(TextBody));
    // With no attachments, the body's Content-Type and encoding become the message's own headers.
    if (attachments_.empty()) return text + body;
    text += std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n\r\n";
    text += std::string("--") + kBoundary + "\r\n" + body;
    for (const Attachment& a : attachments_) {
        // A non-ASCII file name becomes one encoded word, used for both the name and the filename
        // parameter.
        const std::string name = EncodedWord(HeaderValue(a.name));
        text += std::string("--") + kBoundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
                "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
                "\"\r\n\r\n" + Base64Lines(a.bytes);
    }
    return text + "--" + kBoundary + "--\r\n";
}

void Message::Send() const {
    const int port = PortOf(Configuration.smtpServerPort);
    const std::string server = Trimmed(Configuration.smtpServer);
    // Only sendUsing 2 is accepted. The server name goes into a URL, so slashes, backslashes, '@',
    // blanks and line breaks are refused before curl is called.
    if (Configuration.sendUsing != 2 || port == 0 || server.empty() ||
        server.find_first_of("/\\@ \r\n") != std::string::npos)
        throw RuntimeError(CDO_E_INVALID_CONFIGURATION, kSource, "The transport failed to connect to the server.");
    const auto recipients = Recipients();
    // A message with no recipient is refused before any connection is made.
    if (recipients.empty()) throw RuntimeError(CDO_E_SMTP_SEND_FAILED, kSource, "At least one recipient is required.");

    CURL* curl = curl_easy_init();
    if (!curl) throw RuntimeError(CDO_E_FAILED_TO_CONNECT, kSource, "The transport failed to connect to the server.");
    // Implicit TLS is used only on port 465. SSL on any other port means STARTTLS, which
    // CURLUSESSL_ALL makes required.
    const bool implicitTls = Configuration.smtpUseSsl && port == 465;
    // A server with a colon is taken as an IPv6 literal and bracketed for the URL.
    const std::string hostPart = server.find(':') != std::string::npos ? "[" + server + "]" : server;
    // curl uses the URL path as the name it gives in EHLO, here the lower-cased computer name.
    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + hostPart + ":" + std::to_string(port) +
                            "/" + platform::TextLower(platform::ComputerName());
    platform::InternetSettings settings;
    if (!settings.Apply(curl, url)) {
        curl_easy_cleanup(curl);
        throw RuntimeError(CDO_E_INVALID_CONFIGURATION, kSource, "The transport failed to connect to the server.");
    }
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // One limit serves both the connection and the whole transfer, and it is never below 1 second.
    const long timeout = std::max(1, Configuration.smtpConnectionTimeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout);
    if (Configuration.smtpUseSsl && !implicitTls) curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (Configuration.smtpAuthenticate) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, Configuration.sendUserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, Configuration.sendPassword.c_str());
    }
    // The envelope sender is only the mailbox part of From, without the display name.
    const std::string from = "<" + HeaderValue(ParseAddress(From).mailbox) + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_slist* rcpt = nullptr;
    for (const auto& address : recipients) rcpt = curl_slist_append(rcpt, ("<" + HeaderValue(address) + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    const std::string mime = MimeText();
    Upload upload{&mime};
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // curl fills this buffer on failure; when it stays empty, curl_easy_strerror gives the text.
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    SmtpConversation conversation;
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, RecordConversation);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &conversation);
    // curl calls the debug function only in verbose mode, so this is needed for RecordConversation
    // to see the dialogue.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    const CURLcode result = curl_easy_perform(curl);
    // The recipient list and handle are freed before any error is thrown. mime and upload stay
    // alive until perform has returned.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) throw SendError(result, *detail ? detail : curl_easy_strerror(result), conversation);
}

}  // namespace cdo
