// Steps the named-command procedures refuse because their input would
// reach past a table or record, and the formatted-name helper they share.
#include "guest/data/commands/commands.h"
#include "guest/register.h"

namespace {
uint32_t g_refused[CM_GUARD_COUNT];
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refused) n = 0;
});
} // namespace

void cm_guard(CmGuard kind, const char* what) {
    if (g_refused[kind]++ == 0) psp_log("commands: %s; step refused\n", what);
}

uint32_t data_commands_guard_count(CmGuard kind) { return g_refused[kind]; }

bool cm_format_hash(uint32_t buf, uint32_t format, uint32_t fn, uint32_t site,
                    std::initializer_list<uint32_t> values) {
    uint32_t* r = psp_cpu.gpr;
    if (psp_call_fn_site(psp_import_000E4838, fn, site, {buf, 0, CM_NAME_SIZE, 0, 0})) return true;
    // The buffer holds 19 characters and the NUL: a longer name is cut.
    psp_set_arg_list({buf, CM_NAME_SIZE, format, 0, 0});
    int reg = PSP_A3;
    for (uint32_t v : values) r[reg++] = v;
    if (psp_call_site(CM_SNPRINTF, fn, site + 1)) return true;
    return psp_call_site(CM_NAME_HASH, fn, site + 2, {buf, 0xFFFFFFFFu, 0, 0, 0});
}
