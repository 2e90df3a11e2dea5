// sc.exe, the service manager's console tool, for people and tests.
#include "platform/tools/ScTool.h"

int main(int argc, char** argv) { return platform::ScToolMain(argc, argv); }
