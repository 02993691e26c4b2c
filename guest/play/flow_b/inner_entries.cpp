// Pieces of flow B's routines that only the code before them enters.
#include "guest/play/flow_b/flow_b.h"

FB_PIECES(FB_PIECE)
