#pragma once
// The WMI classes this machine answers (Win32_Process, Win32_OperatingSystem,
// Win32_NTLogEvent, Win32_Service) and the creation event that carries a new
// event-log record.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/api/Wmi.h"
#include "platform/host/EventLogStore.h"

namespace wmi {

const std::vector<ClassProvider>& ClassTable();
bool ClassHasProperty(const ClassProvider& cls, const std::string& name);
const ClassProvider& CreationEventClass();
Object LogEventObject(const ClassProvider& cls, const platform::EventRecord& r);
// CIM DATETIME, "yyyymmddHHMMSS.mmmmmm+UUU", in UTC.
std::string CimDateTime(std::int64_t seconds, std::int64_t microseconds = 0);

}  // namespace wmi
