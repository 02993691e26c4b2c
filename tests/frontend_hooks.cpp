// Every test program starts as the program does: the front-end lends the
// layers below its window and save-profile services before main runs.
#include "frontend/hooks.h"

namespace {
const bool installed = (rivo_frontend_install_hooks(), true);
}
