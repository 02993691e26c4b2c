// The further entries inside the bodies: return points and branch targets
// that only their own routine reaches, with register state it alone knows.
#include "guest/play/lanes/lanes_entries.h"

LN_ALL_AT(LN_AT)
