// The install action.
#include "installer.h"

void RunInstallAction() {}
