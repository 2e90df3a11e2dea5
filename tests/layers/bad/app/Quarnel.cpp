/*
 * Starts the program by handing its command line to platform::InitProgram.
 */
#include "platform/api/Program.h"

int main(int argc, char** argv) { platform::InitProgram(argc, argv); }
