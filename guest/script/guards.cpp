// Steps the interpreter refuses because they would reach outside a table,
// the value stack, the argument buffer, the script image or the holder:
// each kind is logged once and counted. Also the value stack's push and pop,
// which keep within its 64 words.
#include "guest/register.h"
#include "guest/script/script.h"

namespace {

// Each text takes exactly two words, which sc_refuse passes as a and b in that order. For a full
// stack a is the depth and b the program counter, so a caller that swaps them logs misleading
// numbers.
const char* const k_text[] = {
    "script: runner 0x%08X got no tables in arena 0x%X; it ends unrun\n",
    "script: local %u past the table (program counter 0x%X); read as 0, not stored\n",
    "script: value stack full at depth %u (program counter 0x%X); the push is dropped\n",
    "script: value stack empty at depth %u (program counter 0x%X); read as 0\n",
    "script: expression of %u tokens (program counter 0x%X); those past 15 read as 0\n",
    "script: element at image offset 0x%X outside an image of 0x%X bytes; load 0, store dropped\n",
    "script: instruction at 0x%X outside a copy of 0x%X bytes; the script ends\n",
    "script: no room for a copy of 0x%X bytes in arena 0x%X; the script ends\n",
    "script: start of 0x%08X with all four slots in use (%u); nothing started\n",
    "script: no room for a runner for 0x%08X (%u); nothing started\n",
    "script: name at 0x%08X longer than 63 bytes (%u); not queued\n",
    "script: stop of slot %u (holder 0x%08X) refused\n",
    "script: string at 0x%08X of 1024 bytes or more (opcode %u); cut to 1023\n",
    "script: no room for a name buffer (opcode %u, runner 0x%08X); the name is not used\n",
    "script: scene name at 0x%08X of 16 bytes or more (opcode %u); cut to 15\n",
    "script: saved record %d outside 1 to 19 (opcode 56, runner 0x%08X); nothing reset\n",
    "script: no room for a UI layer manager of 0x%X bytes (opcode 57, runner 0x%08X); none set up\n",
    "script: opcode %u of runner 0x%08X without a UI layer manager; nothing done\n",
    "script: no room for a menu page of 0x%X bytes (opcode 88, runner 0x%08X); none set up\n",
    "script: opcode %u of runner 0x%08X without a menu page; nothing done\n",
    "script: no room for a message window of 0x%X bytes (opcode 156, runner 0x%08X); none set up\n",
    "script: opcode %u of runner 0x%08X without a message window; nothing done\n",
    // ---- opcodes 179 to 238 ----
    "script: opcode %u for scene %u while another is current; nothing done\n",
    "script: opcode %u found no object at 0x%08X; nothing done\n",
    "script: opcode %u on bundle slot %u, outside 0 to 15 or without its bundle or object; nothing done\n",
    "script: opcode %u on file slot %u, outside 0 to 3; nothing done\n",
    "script: bundle-slot count %u above 16 (runner 0x%08X); cut to 16\n",
    "script: no room for a bundle (opcode 186, slot %u, runner 0x%08X); the slot stays empty\n",
    "script: bundle 0x%08X gave no display object (slot %u); the slot waits for none\n",
    "script: animation %u lacking in slot %u's object (opcode 190); nothing changed\n",
    "script: opcode %u on sprite entry %u without a table, past it or empty; nothing done\n",
    "script: opcode %u on text record %u without a table, past it or without a text; nothing done\n",
    "script: text of 0x%08X would pass 1023 bytes (opcode %u); cut there\n",
    "script: opcode %u on party map %u outside 0 to 5 or a cell outside it; not written, read as 0\n",
    "script: opcode %u on actor or slot %u outside the scene's; nothing done\n",
    "script: opcode %u while scene 0x%08X has no map menu; nothing done\n",
    "script: list step of runner 0x%08X without a menu page (%u); nothing done\n",
};
// One text per kind, in the enumeration's order.
static_assert(sizeof k_text / sizeof k_text[0] == SC_REFUSE_KINDS);
// Refusals counted per kind; a count of 0 also means that the kind's text has not been logged yet.
uint32_t g_refusals[SC_REFUSE_KINDS];
// Running this function puts the counts back to 0, so the next refusal of each kind is logged
// again.
const GuestHostState k_host_state([] {
    for (uint32_t& n : g_refusals) n = 0;
});

} // namespace

// Only reports: the caller must still skip the step or supply the fallback value itself. The test
// sees the count before the increment, so the first refusal logs and a third one just moves the
// count from 2 to 3. The kind indexes both arrays unchecked and must stay below SC_REFUSE_KINDS.
void sc_refuse(ScRefusal kind, uint32_t a, uint32_t b) {
    if (g_refusals[kind]++ == 0) psp_log(k_text[kind], a, b);
}

// Includes the refusals that were counted without being logged.
uint32_t sc_refusals(ScRefusal kind) { return g_refusals[kind]; }

// The depth is the index of the next free word: at depth 63 the value goes to base + 252 and the
// depth becomes 64, where the next push is refused. A refused push returns false and leaves the
// stack unchanged, so a later pop yields an older value.
bool sc_push(uint32_t thread, uint32_t v) {
    const uint32_t base = psp_read32(thread + ST_STACK), depth = psp_read32(thread + ST_DEPTH);
    // A thread without a stack block is reported as full too, whatever its depth.
    if (base == 0 || depth >= STACK_WORDS) {
        sc_refuse(SC_REFUSE_STACK_FULL, depth, psp_read32(thread + ST_PC));
        return false;
    }
    psp_write32(base + 4 * depth, v);
    psp_write32(thread + ST_DEPTH, depth + 1);
    return true;
}

// Takes the last value pushed, so the evaluator gets the right operand before the left. At depth 3
// it reads base + 8 and leaves depth 2. A refused pop returns 0, which the caller cannot tell from
// a stored 0.
uint32_t sc_pop(uint32_t thread) {
    const uint32_t base = psp_read32(thread + ST_STACK), depth = psp_read32(thread + ST_DEPTH);
    // A depth above the limit is refused as well, since the read would fall outside the stack. The
    // depth is not corrected, so later pushes and pops are refused too.
    if (base == 0 || depth == 0 || depth > STACK_WORDS) {
        sc_refuse(SC_REFUSE_STACK_EMPTY, depth, psp_read32(thread + ST_PC));
        return 0;
    }
    // The popped word keeps its value in memory until a later push overwrites it.
    psp_write32(thread + ST_DEPTH, depth - 1);
    return psp_read32(base + 4 * (depth - 1));
}
