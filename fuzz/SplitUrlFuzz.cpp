// The URL of a download, an upload or a mail server as the settings and the
// update site give it, handed to the layer's internet settings: any text is
// split into host and port (or refused) without a fault, and a name that
// the hosts file lists is resolved from it. The input is the URL.
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzHost.h"
#include "platform/host/InternetSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path etc = fuzzhost::PrivateHost() / "drive_c/Windows/System32/drivers/etc";
    std::filesystem::create_directories(etc);
    std::ofstream hosts(etc / "hosts", std::ios::binary | std::ios::trunc);
    hosts << "127.0.0.1 localhost mail.example.com\r\n::1 ip6.example.com\r\n"
             "192.0.2.7 xn--mnchen-3ya.example münchen.example # Büro\r\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    CURL* handle = curl_easy_init();
    if (!handle) std::abort();
    {
        platform::InternetSettings settings;
        settings.Apply(handle, url);
    }
    curl_easy_cleanup(handle);
    return 0;
}
