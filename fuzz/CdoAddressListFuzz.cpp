// The address lists of a CDO message (To, and From) as the alert settings
// give them: any text is split and parsed without a fault, a recipient is a
// mailbox without blanks at its ends, and the message's header keeps its
// lines: no line break of a name or an address starts a header or ends the
// header early. The input is "<From>\0<To>", or the To list alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzHost.h"
#include "platform/api/CdoMessage.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Every line of the header is a header we write or the folded rest of one.
void RequireHeaderLines(const std::string& header) {
    static const char* const kNames[] = {"Date: ",         "From: ",          "To: ",
                                         "Subject: ",      "Message-ID: ",    "MIME-Version: ",
                                         "Content-Type: ", "Content-Transfer-Encoding: "};
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find("\r\n", start);
        if (end == std::string::npos) end = header.size();
        const std::string line = header.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos) std::abort();
        bool known = !line.empty() && IsBlank(line.front()) && start != 0;
        for (const char* name : kNames) known = known || line.rfind(name, 0) == 0;
        if (!known) std::abort();
        start = end + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrivateHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    cdo::Message message;
    const std::size_t nul = input.find('\0');
    message.From = nul == std::string::npos ? "Quarnel <alerts@example.com>" : input.substr(0, nul);
    message.To = nul == std::string::npos ? input : input.substr(nul + 1);
    message.Subject = "Événement 7036";
    message.TextBody = "Körper\r\n";

    for (const std::string& recipient : message.Recipients())
        if (recipient.empty() || IsBlank(recipient.front()) || IsBlank(recipient.back())) std::abort();

    const std::string mime = message.MimeText();
    const std::size_t headerEnd = mime.find("\r\n\r\n");
    if (headerEnd == std::string::npos) std::abort();
    const std::string header = mime.substr(0, headerEnd);
    if (header.find("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain") == std::string::npos) std::abort();
    RequireHeaderLines(header);
    return 0;
}
