/*
 * Registers the program as a source of the Application event log and writes one record under it.
 * The message file named in the registry is either the program's own executable or a helper DLL in
 * System32. The DLL is unpacked from the program's resources when it is missing. Each write sets
 * the registry values again before reporting.
 */
#include "EventWriter.h"

#include <optional>

#include "common/CommonModule.h"
#include "common/modRegistry.h"
#include "platform/api/Environment.h"
#include "platform/api/EventLog.h"
#include "platform/api/Program.h"
#include "platform/api/Resources.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Strings.h"

namespace EventWriter {

namespace {

std::string SourceKey() { return "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\" + vb::App::Title(); }

bool RegisterMessageFile(const std::string& messageFile) {
    // 7 sets the error, warning and information type bits. This write's result is ignored: only
    // the EventMessageFile write decides success.
    modRegistry::fWriteValue("HKLM", SourceKey(), "TypesSupported", "D", 7L);
    return modRegistry::fWriteValue("HKLM", SourceKey(), "EventMessageFile", "S", messageFile) == 0;
}

bool ReportOwnRecord(const std::string& sMessage, int iType, long lEventId) {
    const win::HANDLE source = win::RegisterEventSourceA(nullptr, vb::App::Title().c_str());
    if (source == 0) return false;
    // ReportEventA takes narrow strings, so the message is converted to the ANSI code page and
    // back first.
    const std::string ansiMessage = vb::StrConv(vb::StrConv(sMessage, vb::vbFromUnicode), vb::vbUnicode);
    const char* strings[] = {ansiMessage.c_str()};
    const unsigned char data = 1;
    // Category 0, one insertion string, and one byte of raw data holding 1.
    const bool reported = win::ReportEventA(source, static_cast<win::WORD>(iType), 0,
                                            static_cast<win::DWORD>(lEventId), nullptr, 1, 1, strings, &data) != 0;
    // The handle is released whether or not the report succeeded.
    win::DeregisterEventSource(source);
    return reported;
}

bool WriteWithMessageFile(const std::string& messageFile, const std::string& sMessage, int iType, long lEventId) {
    if (!RegisterMessageFile(messageFile)) return false;
    return ReportOwnRecord(sMessage, iType, lEventId);
}

}  // namespace

std::string MessageDllPath() { return vb::Environ("systemroot") + "\\System32\\BrindleEventLogMsgHelper.dll"; }

bool WriteEvent(const std::string& sMessage, int iType, long lEventId) {
    // ID 0 stands for the program's own event ID.
    const long eventId = lEventId == 0 ? kOwnEventId : lEventId;
    return WriteWithMessageFile(CommonModule::AppPath() + vb::App::EXEName() + ".exe", sMessage, iType, eventId);
}

bool WriteEventWithDll(const std::string& sMessage, int iType) {
    InstallMessageDll();
    return WriteWithMessageFile(MessageDllPath(), sMessage, iType, kOwnEventId);
}

void InstallMessageDll() {
    try {
        const std::string path = MessageDllPath();
        // An existing DLL is kept as it is, never overwritten.
        if (CommonModule::DoesFileExist(path)) return;
        const std::string bytes = vb::LoadResData("eventlogmsghelper", "CUSTOM");
        std::optional<CommonModule::FSRedirectionOff> redirectionOff;
        // On a 64-bit system, redirection is off while this object lives, which covers the write
        // below. The DLL therefore goes to the real System32 named by MessageDllPath.
        if (CommonModule::Is64BitOS()) redirectionOff.emplace();
        vb::PutBytesToFile(path, bytes);
    } catch (const RuntimeError&) {
    }
}

}  // namespace EventWriter
