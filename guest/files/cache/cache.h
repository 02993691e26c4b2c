// The resident file cache, the sprite pool and the DEFLATE decoder, at their guest addresses.
#pragma once

#include "runtime/guest.h"
