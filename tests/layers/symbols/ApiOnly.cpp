// Product code as it should be: the api's calls, in the namespace the api
// shares with the host among them, through the api's headers.
#include <optional>
#include <string>

#include "platform/api/ProfileIni.h"

std::optional<std::string> ReadSetting(const std::string& file, const std::string& key) {
  std::string returned;
  if (win::GetPrivateProfileStringA("Settings", key, "", returned, 256, file) > 0) return returned;
  return platform::ReadIniValue(file, "Settings", key);
}
