// The start and entry stubs of the flow handlers' bodies: each hands its own
// guest address to its body.
#include "guest/flow/handler.h"

#define FL_BODY_STUB(a) void psp_func_##a() { psp_body_##a(0x##a); }
FL_HANDLER_BODIES(FL_BODY_STUB)
#undef FL_BODY_STUB

#define FL_AT(b, a) void psp_at_##a() { psp_body_##b(0x##a); }
#include "guest/flow/handler_entries.def"
#undef FL_AT
