// schtasks.exe, the task scheduler's console tool, for people and tests.
#include "platform/tools/SchedulerTool.h"

int main(int argc, char** argv) { return platform::SchedulerToolMain(argc, argv); }
