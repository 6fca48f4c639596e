// Preview mode: the still picture in the host's preview area.
#include "launcher.h"

void RunPreviewMode() {}
