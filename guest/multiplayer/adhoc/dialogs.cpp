// The network dialogs: the network-configuration dialog (connect, create,
// join an ad-hoc group) and the message dialog that shows a network error
// code, each filled, started and polled to its end over its firmware
// status.
#include "guest/multiplayer/adhoc/adhoc.h"

namespace {

constexpr uint32_t kActionConnect = 2, kActionCreate = 4, kActionJoin = 5;
// The ad-hoc parameters share the dialog's block: name at 68 to 75, timeout word at 76, so the 12
// bytes end at 80.
constexpr uint32_t kAdhocParam = 68, kTimeout = 60;
constexpr uint32_t kStatusEnded = 3, kStatusNone = 0;

uint32_t* regs() { return psp_cpu.gpr; }
uint32_t arg(int reg) { return psp_cpu.gpr[reg]; }

// The utility-dialog header both blocks begin with.
void header(uint32_t block, uint32_t size) {
    // Entry 0 is never written, because offset 0 takes the size; the loop puts 17 at +12 and 16 at
    // +24.
    static constexpr uint32_t kWords[7] = {0, 0, 0, 17, 19, 18, 16};
    psp_write32(block, size);
    for (uint32_t i = 1; i < 7; ++i) psp_write32(block + 4 * i, kWords[i]);
    psp_write32(block + DIALOG_RESULT, 0);
}

// Moves the caller's a1, the group name, to a2 to make room for the action. ra is read first
// because the nested call replaces it.
void netconf_with(uint32_t action, uint32_t fn) {
    const uint32_t ra = arg(PSP_RA);
    if (psp_call_fn_ret(psp_func_0001AB7C, fn + 4, {arg(PSP_A0), action, arg(PSP_A1), 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

// One poll step over the dialog's status and shutdown, with its result at
// block + 28.
void poll(psp_fn status, psp_fn shutdown, uint32_t block, uint32_t fn) {
    uint32_t* r = regs();
    const uint32_t ra = r[PSP_RA], word = r[PSP_A1];
    if (psp_call_fn_ret(status, fn + 4)) return;
    const uint32_t s = psp_v0();
    // Ending takes more than one poll: status 3 only starts the shutdown and leaves the caller's
    // word alone, and the result is delivered once the status is back to 0.
    if (s == kStatusEnded) {
        if (psp_call_fn_ret(shutdown, fn + 8)) return;
    } else if (s == kStatusNone) {
        // A stored result of 0 gives 1, anything else gives -1. Other statuses write nothing, so a
        // word the caller cleared beforehand stays 0 while the dialog runs.
        psp_write32(word, psp_read32(block + DIALOG_RESULT) == 0 ? 1 : (uint32_t)-1);
        r[PSP_V0] = 0;
    }
    psp_return_to(ra);
}

} // namespace

// a0 = block, a1 = action, a2 = name or 0. v0 is left as the start call returned it, and callers
// take a negative value as failure.
void psp_func_0001AB7C() {
    constexpr uint32_t fn = 0x0001AB7C;
    const uint32_t ra = arg(PSP_RA), block = arg(PSP_A0), action = arg(PSP_A1), name = arg(PSP_A2);
    if (psp_call_fn_ret(psp_import_000E4838, fn + 4, {block, 0, NETCONF_SIZE, 0, 0, 0, 0, 0})) return;
    header(block, NETCONF_SIZE);
    psp_write32(block + 48, action);
    if (psp_call_fn_ret(psp_import_000E4838, fn + 8, {block + kAdhocParam, 0, 12, 0, 0, 0, 0, 0})) return;
    // A connect from the job machine passes name 0, so the copy is skipped; create and join pass
    // the session name.
    if (name != 0 && psp_call_fn_ret(psp_import_000E4840, fn + 12,
                                     {block + kAdhocParam, name, 8, 0, 0, 0, 0, 0}))
        return;
    psp_write32(block + kAdhocParam + 8, kTimeout);
    psp_write32(block + 52, block + kAdhocParam);
    // Started last, since the block must be complete, with its pointer at +52 to the parameters,
    // before the firmware gets it.
    if (psp_call_fn_ret(psp_import_sceUtilityNetconfInitStart, fn + 16, {block, 0, 0, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_0001AC3C() { netconf_with(kActionConnect, 0x0001AC3C); }
void psp_func_0001AC5C() { netconf_with(kActionCreate, 0x0001AC5C); }
void psp_func_0001AC7C() { netconf_with(kActionJoin, 0x0001AC7C); }

void psp_func_0001AC9C() {
    poll(psp_import_sceUtilityNetconfGetStatus, psp_import_sceUtilityNetconfShutdownStart, arg(PSP_A0) + ND_NETCONF,
         0x0001AC9C);
}

// a0 = the dialog object, a1 = the error code to show. v0 carries the start call's result, which
// the job steps test before they move to job 9.
void psp_func_0001AD20() {
    constexpr uint32_t fn = 0x0001AD20;
    const uint32_t ra = arg(PSP_RA), block = arg(PSP_A0) + ND_MESSAGE, code = arg(PSP_A1);
    if (psp_call_fn_ret(psp_import_000E4838, fn + 4, {block, 0, MESSAGE_SIZE, 0, 0, 0, 0, 0})) return;
    header(block, MESSAGE_SIZE);
    psp_write32(block + 56, code);
    psp_write32(block + 52, 0);
    if (psp_call_fn_ret(psp_import_sceUtilityMsgDialogInitStart, fn + 8, {block, 0, 0, 0, 0, 0, 0, 0})) return;
    psp_return_to(ra);
}

void psp_func_0001ADB8() {
    poll(psp_import_sceUtilityMsgDialogGetStatus, psp_import_sceUtilityMsgDialogShutdownStart,
         arg(PSP_A0) + ND_MESSAGE, 0x0001ADB8);
}

void psp_func_0001AD18() {
    regs()[PSP_V0] = 0;
    psp_return();
}
