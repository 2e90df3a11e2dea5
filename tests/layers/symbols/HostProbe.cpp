// Stands beside the host's archives as a host function with C linkage.
extern "C" int QuarnelHostProbe(void) { return 42; }
