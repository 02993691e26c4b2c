// Every test starts from the process's environment and a log that reads its
// switches afresh.
#include "test_isolation.h"

namespace {
const bool installed = test_isolation::install();
} // namespace
