/*
 * Renders a RuleFile as INI text, in CRLF lines with LogFile, EventType and EventDetail sections,
 * and writes it into a rules folder as NAME.DAT. WriteSpoolerRule builds and writes one such rule.
 */
#include "RuleFile.h"

#include "TempHost.h"

namespace testsupport {

std::string RuleFileText(const RuleFile& rule) {
    // Values are put in as given, without escaping, so a value holding a line break adds lines to
    // the file.
    return "[LogFile]\r\nApplication=" + rule.application + "\r\nSecurity=" + rule.security +
           "\r\nSystem=" + rule.system + "\r\n[EventType]\r\nInfo=" + rule.info + "\r\nWarning=" + rule.warning +
           "\r\nError=" + rule.error + "\r\nSuccess=" + rule.success + "\r\nFailure=" + rule.failure +
           "\r\n[EventDetail]\r\nEventID=" + rule.id + "\r\nEventSource=" + rule.source +
           "\r\nEventDesc=" + rule.desc + "\r\nEventDescEx=" + rule.descEx + "\r\n";
}

void WriteRuleFile(const std::filesystem::path& rulesFolder, const std::string& name, const RuleFile& rule) {
    WriteHostFile(rulesFolder / (name + ".DAT"), RuleFileText(rule));
}

void WriteSpoolerRule(const std::filesystem::path& rulesFolder) {
    RuleFile spooler;
    // Application, Security and every event type except Error are set to "0". System, Error and
    // the fields not named here keep the values the RuleFile already holds.
    spooler.application = spooler.security = "0";
    spooler.info = spooler.warning = spooler.success = spooler.failure = "0";
    spooler.id = "7036";
    spooler.desc = "spooler";
    // The file is named "Print Spooler.DAT", with a blank in its name.
    WriteRuleFile(rulesFolder, "Print Spooler", spooler);
}

}  // namespace testsupport
