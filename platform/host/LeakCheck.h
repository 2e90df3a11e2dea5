#pragma once
// The leak check of a build with AddressSanitizer, for a process that ends
// without running its exit handlers (where the sanitizer looks otherwise).
namespace platform {

// Reports the heap blocks nothing points to any more and, when there are any,
// ends the process as the sanitizer ends it at a normal exit (its exit code,
// or an abort when told to abort on an error). Returns at once in other builds
// and when leak detection is off.
void CheckForLeaksBeforeEnd();

}  // namespace platform
