// The checks that keep the commands of opcodes 179 to 238 inside the
// runner's slot tables, the party maps and the scene they are meant for,
// and the bounded text append.
#include "guest/script/commands_ext.h"
#include "guest/crt/exports.h"

// These helpers turn script-supplied numbers and object links into guest addresses, or log a
// refusal and return 0 or false so that the caller can skip its work. The party controller lookup
// chains the scene check and the link reads, while the text append relies on the bounded length
// count.
bool sc_in_scene(const ScCmd& c, uint32_t id) {
    if (psp_read32(shell::globals::CURRENT_SCENE_ID) == id) return true;
    sc_refuse(SC_REFUSE_SCENE, sc_opcode(c), id);
    return false;
}

// Reads the pointer at object + offset. A null object is not read, and either kind of 0 is logged.
uint32_t sc_link(const ScCmd& c, uint32_t object, uint32_t offset) {
    const uint32_t v = object != 0 ? psp_read32(object + offset) : 0;
    if (v == 0) sc_refuse(SC_REFUSE_CHAIN, sc_opcode(c), object);
    return v;
}

uint32_t sc_bundle_slot(const ScCmd& c, uint32_t s, bool need_object) {
    const uint32_t slot = c.R + SR_BUNDLES + SR_BUNDLE_STRIDE * s;
    // The range test comes first, so nothing is read through an address outside the table.
    if (s >= SR_BUNDLE_SLOTS ||
        (need_object && (psp_read32(slot + SB_BUNDLE) == 0 || psp_read32(slot + SB_OBJECT) == 0))) {
        sc_refuse(SC_REFUSE_BUNDLE_SLOT, sc_opcode(c), s);
        return 0;
    }
    return slot;
}

uint32_t sc_file_slot(const ScCmd& c, uint32_t t) {
    if (t < SR_FILE_SLOTS) return c.R + SR_CACHE_KEYS + 4 * t;
    sc_refuse(SC_REFUSE_FILE_SLOT, sc_opcode(c), t);
    return 0;
}

uint32_t sc_cell(const ScCmd& c, uint32_t m, uint32_t x, uint32_t y) {
    if (m < data_progress::progress_model::PARTY_MAP_COUNT) {
        const uint32_t map = data_progress::globals::MAP_RECORDS + data_progress::progress_model::PARTY_MAP_SIZE * m;
        // Cells lie row by row, 4 bytes each after an 8-byte head. With width 10, x 3 and y 2 give
        // index 23, and the result is map + 102, the cell's second halfword.
        const uint32_t index = y * psp_read16(map + 4) + x;
        if (index < data_progress::progress_model::PARTY_MAP_CELLS) return map + 8 + 4 * index + 2;
    }
    sc_refuse(SC_REFUSE_CELL, sc_opcode(c), m);
    return 0;
}

uint32_t sc_party_controller(const ScCmd& c) {
    if (!sc_in_scene(c, shell::scene_holder::ID_PARTY_MAP)) return 0;
    // Offset 0 from the global's own address reads the scene pointer. Each later link is tried
    // only if the one before held, so a broken chain is logged once.
    const uint32_t scene = sc_link(c, shell::globals::CURRENT_SCENE, 0);
    const uint32_t manager = scene != 0 ? sc_link(c, scene, partymap_control::party_map_scene::MANAGER) : 0;
    return manager != 0 ? sc_link(c, manager, partymap_control::manager::CONTROLLER) : 0;
}

// Returns limit when no NUL comes earlier, and reads no byte at or past it.
uint32_t sc_length(uint32_t s, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && psp_read8(s + n) != 0) {
        ++n;
        psp_preempt_check();
    }
    return n;
}

bool sc_append_text(ScCmd& c, uint32_t buffer, uint32_t source) {
    const uint32_t have = sc_length(buffer, TEXT_MAX);
    const uint32_t room = TEXT_MAX - have;
    // Counting one past the room tells a full fit from an overflow: with room 5, a source of 5 is
    // appended whole and a longer one counts 6 and is cut.
    if (sc_length(source, room + 1) <= room) {
        return !psp_call_ret(crt::STRCAT, c.site(), {buffer, source, 0, 0, 0, 0});
    }
    sc_refuse(SC_REFUSE_TEXT_FULL, buffer, sc_opcode(c));
    if (psp_call_ret(crt::STRNCPY, c.site(), {buffer + have, source, room, 0, 0, 0})) return false;
    // strncpy writes no NUL when the source fills the room, so the end is set here; the buffer
    // must hold TEXT_MAX + 1 bytes.
    psp_write8(buffer + TEXT_MAX, 0);
    return true;
}
