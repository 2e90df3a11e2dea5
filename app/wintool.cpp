// The host tool that carries out the Windows command-line tools (cmd, ping,
// tskill, taskkill, schtasks, mmc, control, batch files).
#include "platform/tools/WindowsTools.h"

int main(int argc, char** argv) { return platform::WindowsToolMain(argc, argv); }
