// Pieces of flow A's routines that only the code before them enters.
#include "guest/play/flow_a/flow_a.h"

FA_PIECES(FA_PIECE)
