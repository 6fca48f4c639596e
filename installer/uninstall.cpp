// The uninstall action.
#include "installer.h"

void RunUninstallAction() {}
