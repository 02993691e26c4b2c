// Every test starts from the process's environment and working folder, a
// log that reads its switches afresh, and no recorded argument vector.
#include "platform/win32.h"
#include "test_isolation.h"

namespace {
const bool installed = test_isolation::install([] { rivo_platform_set_args(0, nullptr); });
} // namespace
