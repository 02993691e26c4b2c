// Reading the map grid record and the event table. Both come from data the
// game did not make itself (the save and a disc file), so every read stays
// inside the record or table it names.
#include "guest/partymap/view/view.h"

using namespace mv;

Cell mv::cell_at(uint32_t grid, uint32_t column, uint32_t row) {
    const uint32_t width = psp_read16(grid + GRID_WIDTH), height = psp_read16(grid + GRID_HEIGHT);
    const uint32_t index = row * width + column;
    if (column >= width || row >= height || index >= GRID_MAX_CELLS) {
        guard(GUARD_CELL_OUTSIDE, "a cell outside the map reads as a stop tile");
        return {0, 0, 0};
    }
    const uint32_t at = grid + GRID_CELLS + 4 * index;
    return {at, (uint16_t)psp_read16(at), (uint16_t)psp_read16(at + 2)};
}

uint32_t mv::event_record(uint32_t table, uint32_t code) {
    if (table == 0) {
        guard(GUARD_NO_EVENT_TABLE, "no event table: its records read as zeros");
        return 0;
    }
    // Past the table file's data, as far as the build step knows its length.
    if (!event_record_fits(table, EVENT_RECORD * (code % 1000))) return 0;
    return table + EVENT_RECORD * (code % 1000);
}

uint16_t mv::event_kind_word(uint32_t table, uint32_t code) {
    const uint32_t rec = event_record(table, code);
    return rec == 0 ? 0 : (uint16_t)psp_read16(rec);
}
