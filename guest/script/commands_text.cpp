// Opcodes 207 to 215: the runner's table of text records. Texts grow by
// appended strings and formatted numbers and keep within 1,023 bytes; a
// command on a missing table, a record past its count or a record without
// its text buffer does nothing.
#include "guest/script/commands_ext.h"
#include "guest/crt/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"

namespace {

// Record n, 0 (refused) without a table, past its count, or, with
// `need_text`, without its text buffer.
uint32_t record_at(const ScCmd& c, uint32_t n, bool need_text) {
    const uint32_t table = psp_read32(c.R + SR_TEXTS);
    if (table != 0 && n < psp_read8(c.R + SR_TEXT_COUNT)) {
        const uint32_t record = table + TR_BYTES * n;
        if (!need_text || psp_read32(record + TR_TEXT) != 0) return record;
    }
    sc_refuse(SC_REFUSE_TEXT_RECORD, sc_opcode(c), n);
    return 0;
}

// ---- opcode 207: a new table of empty records ---------------------------------------------------
void new_table() {
    ScCmd c = sc_cmd(0x000376E0);
    uint32_t count = 0;
    if (!sc_read(c, 8, F_S8, 0, &count)) return;
    if (const uint32_t table = psp_read32(c.R + SR_TEXTS)) {
        const uint32_t old = psp_read8(c.R + SR_TEXT_COUNT);
        for (uint32_t n = 0; n < old; ++n) {
            const uint32_t record = table + TR_BYTES * n;
            if (psp_call_ret(sys::HEAP_DELETE, c.site(),
                             {sys::globals::HEAP, psp_read32(record + TR_TEXT), 0, 0, 0, 0}))
                return;
            psp_write32(record + TR_TEXT, 0);
            psp_preempt_check();
        }
        if (psp_call_ret(sys::HEAP_DELETE, c.site(), {sys::globals::HEAP, table, 0, 0, 0, 0})) return;
        psp_write32(c.R + SR_TEXTS, 0);
    }
    psp_write8(c.R + SR_TEXT_COUNT, count & 0xFF);
    if (psp_call_ret(crt::ARRAY_CONSTRUCT, c.site(),
                     {0, count & 0xFF, TR_BYTES, inlined::BUFFER_RECORD_CTOR, 0, 0})) return;
    psp_write32(c.R + SR_TEXTS, psp_v0());
    sc_finish(c, SS_NEXT);
}

// The text's length after an append, through the run-time library's strlen.
bool count_text(ScCmd& c, uint32_t record) {
    if (psp_call_ret(crt::STRLEN, c.site(), {psp_read32(record + TR_TEXT), 0, 0, 0, 0, 0})) return false;
    psp_write32(record + TR_LENGTH, psp_v0());
    return true;
}

// ---- opcode 208: append a string of the script -----------------------------------------------------
void append_string() {
    ScCmd c = sc_cmd(0x00037780);
    uint32_t n = 0, offset = 0;
    if (!sc_read(c, 8, F_S8, 0, &n)) return;
    if (!sc_read(c, 10, F_U16, 1, &offset)) return;
    if (const uint32_t record = record_at(c, n & 0xFF, true)) {
        if (!sc_append_text(c, psp_read32(record + TR_TEXT), psp_read32(c.R + SR_CODE) + (offset & 0xFFFF))) return;
        if (!count_text(c, record)) return;
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcode 209: append a number in the module's format -----------------------------------------------
void append_number() {
    ScCmd c = sc_cmd(0x00037824);
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= SC_NAME_BYTES; // the formatted number
    const uint32_t buffer = r[PSP_SP];
    uint32_t n = 0, v = 0;
    if (!sc_read(c, 8, F_S8, 0, &n)) return;
    if (!sc_read(c, 12, F_W32, 1, &v)) return;
    if (const uint32_t record = record_at(c, n & 0xFF, true)) {
        if (psp_call_ret(crt::SPRINTF, c.site(), {buffer, SC_NUMBER_FORMAT, v, 0, 0, 0})) return;
        if (!sc_append_text(c, psp_read32(record + TR_TEXT), buffer)) return;
        if (!count_text(c, record)) return;
    }
    r[PSP_SP] += SC_NAME_BYTES;
    sc_finish(c, SS_NEXT);
}

// ---- opcode 210: empty the text ------------------------------------------------------------------------
void clear_text() {
    ScCmd c = sc_cmd(0x000378D4);
    uint32_t n = 0;
    if (!sc_read(c, 8, F_S8, 0, &n)) return;
    if (const uint32_t record = record_at(c, n & 0xFF, true)) {
        psp_set_arg_list({psp_read32(record + TR_TEXT), 0, psp_read32(record + TR_CAPACITY), 0, 0, 0});
        if (psp_call_fn_ret(psp_import_000E4838, c.site())) return;
        psp_write32(record + TR_LENGTH, 0);
        psp_write32(record + TR_W24, 0);
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 211, 212 and 214: the record's values ---------------------------------------------------------
enum RecordSet : uint8_t { SET_WORD, SET_BYTE, SET_PAIR };
struct RecordField {
    uint32_t fn;
    RecordSet kind;
};
constexpr RecordField k_fields[] = {
    {0x0003794C, SET_WORD},
    {0x000379C0, SET_BYTE},
    {0x00037A34, SET_PAIR},
};

void set_values(const RecordField& f) {
    ScCmd c = sc_cmd(f.fn);
    uint32_t n = 0, a = 0, b = 0;
    if (!sc_read(c, 8, F_S8, 0, &n)) return;
    if (f.kind == SET_PAIR) {
        if (!sc_read(c, 10, F_S16, 1, &a)) return;
        if (!sc_read(c, 12, F_S16, 2, &b)) return;
    } else {
        if (!sc_read(c, 9, F_S8, 1, &a)) return;
    }
    if (const uint32_t record = record_at(c, n & 0xFF, false)) {
        switch (f.kind) {
        case SET_WORD:
            psp_write32(record + TR_WORD, a);
            psp_write32(record + TR_W24, 0);
            break;
        case SET_BYTE: psp_write8(record + TR_BYTE, a & 0xFF); break;
        case SET_PAIR:
            psp_write32(record + TR_A, psp_s16(a));
            psp_write32(record + TR_B, psp_s16(b));
            break;
        }
    }
    sc_finish(c, SS_NEXT);
}

} // namespace

void psp_func_000376E0() { new_table(); }
void psp_func_00037780() { append_string(); }
void psp_func_00037824() { append_number(); }
void psp_func_000378D4() { clear_text(); }
void psp_func_0003794C() { set_values(k_fields[0]); }
void psp_func_000379C0() { set_values(k_fields[1]); }
void psp_func_00037A34() { set_values(k_fields[2]); }
