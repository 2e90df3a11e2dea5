/*
 * Runs the sanitizer's leak check on request, compiled in only when the build shows
 * AddressSanitizer through either compiler's feature test.
 */
#include "platform/host/LeakCheck.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUARNEL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNEL_LEAK_CHECK 1
#endif
#endif

#ifdef QUARNEL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

void CheckForLeaksBeforeEnd() {
#ifdef QUARNEL_LEAK_CHECK
    __lsan_do_leak_check();
#endif
}

}  // namespace platform
