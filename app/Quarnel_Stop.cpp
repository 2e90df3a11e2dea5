// Quarnel_Stop.exe: ends the running monitor and starts it again with the
// command line it was given.
#include "common/OwnHelpers.h"
#include "stop/Module1.h"

int main(int argc, char** argv) {
    own::StartProgram(argc, argv);
    Module1::Main();
    return 0;
}
