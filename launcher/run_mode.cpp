// Run mode: start the emulator from the data folder.
#include "launcher.h"

void RunEmulator() {}
