// Settings mode: the small window with the sound switch.
#include "launcher.h"

void RunSettingsMode() {}
