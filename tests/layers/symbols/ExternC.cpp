// A host function with C linkage (HostProbe.cpp) declared by hand.
extern "C" int QuarnelHostProbe(void);

int ProbeTwice() { return QuarnelHostProbe() + QuarnelHostProbe(); }
