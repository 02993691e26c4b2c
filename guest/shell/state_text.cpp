// The game-state text formatter behind a script command: shows one value of
// the game's state as a text item on the running script's menu page. Which
// value depends on the running script (its file key) and on a selector. A
// stored text is drawn by address; a number becomes the name of a text
// resource through the module's sprintf and is drawn by that name's hash.
//
// Frame of 128 bytes: the 32-byte text buffer at +0, the layout reference at
// +32, the copy of the record-number table at +48; s0-s6 saved from +84, ra
// at +112. Between its blocks: s0 the item number, s1 the selector, s2
// operand 1, s5 the page; the save-block entry branch keeps GameApp in s3,
// 76 * (entry - 1) in s4 and the entry in s6; the record table branch keeps
// the record in s3.
#include "guest/shell/shell.h"
#include "guest/register.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/screens/exports.h"

namespace {

// Passed as a0 to the flag routines and to PLAYER_LINK_SLOT.
constexpr uint32_t kProgressModel = GAME_APP + GAME_PROGRESS; // 0x132928
constexpr uint32_t kDatabase = GAME_APP + GAME_DATABASE;      // 0x187C70
constexpr uint32_t kFlow = GAME_APP + GAME_FLOW; // 0x187E4C

// These are addresses of two words, not the words themselves. The bind step reads both each time
// and puts them at the front of the 16-byte layout reference.
constexpr uint32_t kLayoutRef0 = 0x1880AC;
constexpr uint32_t kLayoutRef1 = 0x1880B8;
constexpr uint32_t kRecordTable = 0xF3C28;
// The table has one signed byte per selector, 34 in all. Its frame copy covers +48 to +81, so only
// two bytes remain before the saved registers at +84.
constexpr uint32_t kRecordTableSize = 0x22;

constexpr uint32_t kTextNone = 0xE80A0;
constexpr uint32_t kTextNoRecord = 0xE80B0;
constexpr uint32_t kFormatA = 0xE80A4;
constexpr uint32_t kFormatB = 0xE80B4;
constexpr uint32_t kFormatC = 0xE80E8;
constexpr uint32_t kNameLocked = 0xE80C4;
constexpr uint32_t kNameRankLow = 0xE80D0;
constexpr uint32_t kNameRankHigh = 0xE80DC;
constexpr uint32_t kNameUnknown = 0xE80F4;

// The script key in a1 is compared with these as a whole word. Two of them lead to the same mode
// branch, and a key outside this set gets the kNameUnknown resource.
constexpr uint32_t kKeyEntries = 0x67497648;
constexpr uint32_t kKeyMode1 = 0x2F690E3A;
constexpr uint32_t kKeyMode2 = 0x0F34ED35;
constexpr uint32_t kKeyFields = 0xF1AF14AF;
constexpr uint32_t kKeyTitle = 0xEED492D5;
constexpr uint32_t kKeyRecords = 0x8C63046D;

// The offsets below must not overlap: buffer 0..31, layout reference 32..47, table copy 48..81,
// seven saved registers 84..111, ra 112..115.
constexpr uint32_t kFrameSize = 128;
constexpr uint32_t kBuffer = 0;
constexpr uint32_t kLayoutRef = 32;
constexpr uint32_t kTableCopy = 48;
constexpr uint32_t kSaveS0 = 84;
constexpr uint32_t kSaveRa = 112;

// One number shown through the buffer: clear, sprintf, hash, draw. `value`
// 0 stands for the save-block entry's own number.
struct NumberSite {
    uint32_t format;
    // A guest address that is read when the number is shown, not the number itself.
    uint32_t value;
    bool half; // s16, else a word
    // Guest return addresses of the four calls, in call order. They double as resume points, so
    // each must be unique across both site tables and have its own psp_at_ function below.
    uint32_t after_clear, after_sprintf, after_hash, after_draw;
};

// Rows are picked by the NUM_ constants, so the order here must match that enum. The mode rows run
// selector 1, 3, 2, not in numeric order.
const NumberSite k_numbers[] = {
    {kFormatA, 0, true, 0x47038, 0x47050, 0x4705C, 0x47070},             // entry, selector 2
    {kFormatA, 0x133CC4, true, 0x47298, 0x472AC, 0x472B8, 0x472CC},      // fields, selector 0
    {kFormatB, 0x133CBC, true, 0x47300, 0x47314, 0x47320, 0x47334},      // fields, selector 2
    {kFormatB, 0x133CBA, true, 0x4734C, 0x47360, 0x4736C, 0x47380},      // fields, selector 3
    {kFormatB, 0x133CB8, true, 0x47398, 0x473AC, 0x473B8, 0x473CC},      // fields, selector 4
    {kFormatC, 0x187F34, false, 0x47494, 0x474AC, 0x474B8, 0x474CC},     // mode, selector 1
    {kFormatC, 0x187F3C, false, 0x474F4, 0x4750C, 0x47518, 0x4752C},     // mode, selector 3
    {kFormatC, 0x187F38, false, 0x475A0, 0x475B8, 0x475C4, 0x475D8},     // mode, selector 2
};
// Indices into k_numbers. A row added or moved there needs the same change here.
enum : int {
    NUM_ENTRY, NUM_FIELD0, NUM_FIELD2, NUM_FIELD3, NUM_FIELD4, NUM_MODE1, NUM_MODE3, NUM_MODE2,
};

// One text resource named by a string (0: the buffer): hash, then draw.
struct NameSite {
    // Guest address of the resource name. With 0 the name is whatever the frame buffer holds, so
    // the buffer must have been formatted before.
    uint32_t name;
    uint32_t after_hash, after_draw;
};

// Indexed by the NAME_ constants. Two rows share kNameLocked and differ only in their return
// points, because each call site needs its own to be resumed correctly.
const NameSite k_names[] = {
    {0, 0x471DC, 0x471F0},            // the record's number
    {kNameLocked, 0x47204, 0x47218},  // record flag clear
    {kNameLocked, 0x4722C, 0x47240},  // record without data
    {kNameRankLow, 0x47550, 0x47564},
    {kNameRankHigh, 0x47578, 0x4758C},
    {kNameUnknown, 0x47664, 0x47678},
};
enum : int { NAME_RECORD, NAME_LOCKED, NAME_EMPTY, NAME_RANK_LOW, NAME_RANK_HIGH, NAME_UNKNOWN };

// Both counters go up on each bad value, but only the step from 0 to 1 writes a log line, so a
// script that repeats the mistake does not flood the log.
uint32_t g_bad_entries = 0;
uint32_t g_bad_selectors = 0;
// Zeroing the counters also rearms the two log lines, since each is written only while its counter
// is 0.
const GuestHostState k_host_state([] { g_bad_entries = 0; g_bad_selectors = 0; });

// Keeps the low 16 bits and copies bit 15 upwards: 0x0001FFFF becomes 0xFFFFFFFF (-1), and
// 0x00012345 becomes 0x2345.
uint32_t sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }

// The page's item: a0 page, a1 item, a2 operand 1, a3 a hash or a text.
bool draw(uint32_t routine, uint32_t a3, uint32_t ret) {
    // Page, item and operand come from s5, s0 and s2, which the prologue fills. They live in guest
    // registers because C++ locals are lost when a call unwinds and the body is entered again.
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = r[PSP_S5];
    r[PSP_A1] = r[PSP_S0];
    r[PSP_A2] = r[PSP_S2];
    r[PSP_A3] = a3;
    // The result is inverted: true means the call came back and the caller may go on, false means
    // it unwound and the caller must return at once without touching the frame.
    return !psp_call_ret(routine, ret);
}

// The hash comes back in v0, where show_number and show_name pick it up for the draw. No other
// call may come between.
bool hash(uint32_t name, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = name;
    r[PSP_A1] = 0xFFFFFFFFu;
    return !psp_call_ret(sys::NAME_HASH, ret);
}

// Writes to the start of the frame. The text and its terminator have to fit in 32 bytes, because
// the layout reference begins right behind the buffer.
bool format(uint32_t fmt, uint32_t value, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = r[PSP_SP] + kBuffer;
    r[PSP_A1] = fmt;
    r[PSP_A2] = value;
    return !psp_call_ret(crt::SPRINTF, ret);
}

bool flag_call(uint32_t routine, uint32_t flag, uint32_t ret) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_A0] = kProgressModel;
    // Only the low 16 bits of the flag number are passed, so a negative sum wraps: -690 goes out
    // as 0xFD4E.
    r[PSP_A1] = flag & 0xFFFF;
    return !psp_call_ret(routine, ret);
}

// Reads the number afresh through s6 on each call, so it works after a resume too, but only in the
// entry branch once s6 points at an entry.
uint32_t entry_number() { return sext16(psp_read16(psp_cpu.gpr[PSP_S6] + data_progress::linked_player::NUMBER)); }

// A number site from its start (from = 0) or one of its return points, up
// to the draw; false when a call unwound.
bool show_number(const NumberSite& s, uint32_t from) {
    uint32_t* r = psp_cpu.gpr;
    // Each step moves `from` on to its own return point, so the next test matches and a fresh
    // start runs straight through. A resume at after_sprintf skips the clear and the sprintf and
    // starts with the hash.
    if (from == 0) {
        // Clears the whole 32-byte buffer, so nothing of an earlier text remains behind a shorter
        // one.
        if (psp_fw_memset(r[PSP_SP] + kBuffer, 0, 0x20, s.after_clear)) return false;
        from = s.after_clear;
    }
    if (from == s.after_clear) {
        // Three sources: value 0 reads the current entry, half reads a signed 16-bit field and
        // widens it, and otherwise a full word is read. A stored half of 0xFFFE therefore reaches
        // sprintf as -2.
        uint32_t v = s.value == 0 ? entry_number() : s.half ? sext16(psp_read16(s.value)) : psp_read32(s.value);
        if (!format(s.format, v, s.after_sprintf)) return false;
        from = s.after_sprintf;
    }
    if (from == s.after_sprintf) {
        if (!hash(r[PSP_SP] + kBuffer, s.after_hash)) return false;
        from = s.after_hash;
    }
    // Reached either directly after the hash or by a resume at after_hash; in both cases v0 still
    // holds the hash.
    return draw(ui_screens::ITEM_TEXT_BY_KEY, r[PSP_V0], s.after_draw);
}

bool show_name(const NameSite& s, uint32_t from) {
    // The hash is the only call before the draw, so any nonzero `from` means it has already
    // returned and v0 holds its result.
    if (from == 0) {
        if (!hash(s.name != 0 ? s.name : psp_cpu.gpr[PSP_SP] + kBuffer, s.after_hash)) return false;
    }
    return draw(ui_screens::ITEM_TEXT_BY_KEY, psp_cpu.gpr[PSP_V0], s.after_draw);
}

// The number site or name site whose return point (before the draw) this is.
const NumberSite* number_site_of(uint32_t entry) {
    // after_draw is left out on purpose: a site matched there would draw its item a second time.
    // The body's switch handles those addresses instead.
    for (const NumberSite& s : k_numbers)
        if (entry == s.after_clear || entry == s.after_sprintf || entry == s.after_hash) return &s;
    return nullptr;
}
const NameSite* name_site_of(uint32_t entry) {
    // As with number sites, only the point before the draw counts. A null result tells the body
    // that the address belongs to its switch.
    for (const NameSite& s : k_names)
        if (entry == s.after_hash) return &s;
    return nullptr;
}

// The record number of the selector from the frame's copy of the table.
int32_t record_number() {
    // The byte is signed, so 0xFF reads as -1, which stands for no record. s1 must already be
    // known to be below 34, or the read leaves the copied table.
    return (int32_t)(int8_t)psp_read8(psp_cpu.gpr[PSP_SP] + kTableCopy + psp_cpu.gpr[PSP_S1]);
}

} // namespace

uint32_t state_text_bad_entries() { return g_bad_entries; }
uint32_t state_text_bad_selectors() { return g_bad_selectors; }

// ---- formatter: a0 page, a1 script key, a2 item, a3 operand 1, t1 entry number, t2 selector ----

static void psp_body_00046E74(uint32_t entry) {
    // The body runs from the start or from any resume address. Everything needed after a call is
    // kept in guest registers or in the guest frame, never in a C++ local that has to outlive the
    // call.
    uint32_t* r = psp_cpu.gpr;
    // An address inside a site first finishes that site, then goes on as if the draw had just
    // returned. Entry 0x47050 hashes and draws the entry number, becomes 0x47070, and the switch
    // continues at entries_drawn.
    if (const NumberSite* s = number_site_of(entry)) {
        if (!show_number(*s, entry)) return;
        entry = s->after_draw;
    } else if (const NameSite* n = name_site_of(entry)) {
        if (!show_name(*n, entry)) return;
        entry = n->after_draw;
    }
    // Only 0x46E74 breaks out to the prologue. Every other address jumps past it, because the
    // frame already exists and the s registers already hold the arguments; entering the frame
    // again would move sp twice.
    switch (entry) {
    case 0x46E74: break;
    case 0x46F10: goto entries;
    case 0x46F50: goto entries_selector;
    case 0x46F74: goto entries_text;
    // The draws of the first two texts, and of the placeholder for the number, all continue with
    // the bind step.
    case 0x46F98: case 0x46FB8: case 0x46FEC: case 0x4700C: case 0x470DC: goto bind;
    case 0x46FA4: goto entries_none0;
    case 0x46FF8: goto entries_none1;
    case 0x470C8: goto entries_none2;
    case 0x46FC4: goto entries_text2;
    case 0x47018: goto entries_number;
    case 0x47070: goto entries_drawn;
    case 0x47088: goto entries_tested;
    case 0x4709C: goto entries_first_set;
    case 0x470AC: case 0x470B0: goto entries_seen;
    case 0x470E0: goto bind;
    // Return points of final calls: the item is finished and only the frame is left to undo.
    case 0x47114: case 0x47154: case 0x471F0: case 0x47218: case 0x47240: case 0x472CC: case 0x472E8:
    case 0x47334: case 0x47380: case 0x473CC: case 0x473E8: case 0x47438: case 0x47464: case 0x474CC:
    case 0x4752C: case 0x47564: case 0x4758C: case 0x475D8: case 0x47620: case 0x47650: case 0x47678:
        goto epilogue;
    case 0x4711C: goto records;
    case 0x4712C: goto records_copied;
    case 0x4715C: goto records_address;
    case 0x4716C: goto records_located;
    case 0x47180: goto records_cleared;
    case 0x47194: goto records_formatted;
    case 0x471B0: goto records_tested;
    case 0x471C4: goto records_data;
    case 0x471F8: goto records_locked;
    case 0x47220: goto records_empty;
    case 0x47248: goto fields;
    case 0x472D4: goto fields_text1;
    case 0x473D4: goto fields_text5;
    case 0x472F0: goto fields_number2;
    case 0x4733C: goto fields_number3;
    case 0x47388: goto fields_number4;
    case 0x473F0: goto mode;
    case 0x47440: goto mode_link;
    case 0x47448: goto mode_link_text;
    case 0x4746C: goto mode_selector;
    case 0x474D4: goto mode_two_three;
    case 0x47534: goto mode_rank;
    case 0x4756C: goto mode_rank_high;
    case 0x47594: goto mode_number2;
    case 0x475E0: goto title;
    case 0x475EC: goto title_value;
    case 0x4760C: goto title_entry_text;
    case 0x47628: goto title_select;
    case 0x47634: goto title_selected;
    case 0x47658: goto unknown;
    default: psp_unresumable_entry(entry);
    }

    // Prologue and the choice by script key.
    psp_frame_enter(kFrameSize, 7, kSaveS0, kSaveRa);
    // The arguments move to s registers before the first call, since every call below reuses the a
    // registers. Item, selector and entry number count as signed 16-bit values; the page and
    // operand 1 keep all 32 bits.
    r[PSP_S5] = r[PSP_A0];
    r[PSP_S0] = sext16(r[PSP_A2]);
    r[PSP_S1] = sext16(r[PSP_T2]);
    r[PSP_S4] = sext16(r[PSP_T1]);
    r[PSP_S2] = r[PSP_A3];
    switch (r[PSP_A1]) {
    case kKeyEntries: goto entries;
    case kKeyMode1: case kKeyMode2: goto mode;
    case kKeyFields: goto fields;
    case kKeyTitle: goto title;
    case kKeyRecords: goto records;
    default: goto unknown;
    }

// ---- save-block entry branch -------------------------------------------------------
entries: {
    // Entries are numbered from 1. Entry 1 gives 0, while entry 0 gives 0xFFFFFFFF, so the single
    // unsigned comparison below rejects numbers that are too low as well as too high.
    const uint32_t i = sext16(r[PSP_S4] - 1);
    if (i >= data_progress::linked_player::COUNT) {
        // The entry table ends after entry 19: nothing of another record is
        // shown, flagged or bound.
        if (g_bad_entries++ == 0)
            psp_log("shell: state text entry number %d outside 1..%u; nothing shown\n", (int32_t)i + 1,
                    data_progress::linked_player::COUNT);
        // Goes past the bind step as well, because s6 does not point at an entry yet.
        goto epilogue;
    }
    // Byte offset of the entry: with the 76-byte size, entry 3 has i = 2 and offset 152.
    r[PSP_S4] = data_progress::linked_player::SIZE * i;
    r[PSP_S6] = data_progress::globals::LINKED_PLAYERS + r[PSP_S4];
    r[PSP_S3] = GAME_APP;
    // A negative selector draws nothing but still binds the entry. Selectors of 3 and more end the
    // same way through entries_selector.
    if ((int32_t)r[PSP_S1] < 0) goto bind;
    if (r[PSP_S1] == 0) goto entries_text;
}
entries_selector:
    if (r[PSP_S1] == 1) goto entries_text2;
    if (r[PSP_S1] == 2) goto entries_number;
    goto bind;
entries_text:
    // Without FLAG_SHOWN the placeholder text is drawn in place of the entry's own. The same test
    // guards all three selectors, and the bind step follows either way.
    if (!(psp_read32(r[PSP_S6] + data_progress::linked_player::FLAGS) & data_progress::linked_player::FLAG_SHOWN))
        goto entries_none0;
    // The first text sits at the very start of the entry, so the entry's address is also the
    // text's address.
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, r[PSP_S6], 0x46F98)) return;
    goto bind;
entries_none0:
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, kTextNone, 0x46FB8)) return;
    goto bind;
entries_text2:
    if (!(psp_read32(r[PSP_S6] + data_progress::linked_player::FLAGS) & data_progress::linked_player::FLAG_SHOWN))
        goto entries_none1;
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, r[PSP_S6] + data_progress::linked_player::TEXT2, 0x46FEC)) return;
    goto bind;
entries_none1:
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, kTextNone, 0x4700C)) return;
    goto bind;
entries_number:
    if (!(psp_read32(r[PSP_S6] + data_progress::linked_player::FLAGS) & data_progress::linked_player::FLAG_SHOWN))
        goto entries_none2;
    if (!show_number(k_numbers[NUM_ENTRY], 0)) return;
entries_drawn:
    // The first time this number is shown, two progress flags are set.
    if (!flag_call(data_progress::TEST_FLAG, entry_number() + 1310, 0x47088)) return;
entries_tested:
    // The first flag alone decides: when it is already set, neither flag is written again.
    if (r[PSP_V0] != 0) goto entries_seen;
    if (!flag_call(data_progress::SET_FLAG, entry_number() + 1310, 0x4709C)) return;
entries_first_set:
    if (!flag_call(data_progress::SET_FLAG, entry_number() + 1566, 0x470AC)) return;
entries_seen:
    // Runs whether or not the progress flags were new, so showing the number always clears
    // FLAG_NEW and leaves the other bits alone. An entry without FLAG_SHOWN never gets here and
    // keeps the bit.
    psp_write32(r[PSP_S6] + data_progress::linked_player::FLAGS,
                psp_read32(r[PSP_S6] + data_progress::linked_player::FLAGS) & ~data_progress::linked_player::FLAG_NEW);
    goto bind;
entries_none2:
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, kTextNone, 0x470DC)) return;
bind: {
    // The layout resource keyed by the word at 0x1880B8 gets the entry in its
    // slot 0.
    const uint32_t ref = r[PSP_SP] + kLayoutRef;
    // The 16-byte reference is rebuilt in the frame on each pass: two words from module data, then
    // two zero words. s6 has to be a valid entry by now, as it is handed over in a2.
    psp_write32(ref + 0, psp_read32(kLayoutRef0));
    psp_write32(ref + 4, psp_read32(kLayoutRef1));
    psp_write32(ref + 8, 0);
    psp_write32(ref + 12, 0);
    r[PSP_A0] = ui_dialogs::globals::RESOURCE_CACHE;
    r[PSP_A1] = ref;
    r[PSP_A2] = r[PSP_S6];
    if (psp_call_ret(ui_dialogs::BIND_TEXT_SLOT, 0x47114)) return;
    goto epilogue;
}

// ---- record table branch -------------------------------------------------------------
records:
    // The lookup below reads the frame's copy, so the copy has to be made before record_number is
    // used. It stays valid across the later calls as part of the frame.
    r[PSP_A0] = r[PSP_SP] + kTableCopy;
    r[PSP_A1] = kRecordTable;
    r[PSP_A2] = kRecordTableSize;
    if (psp_call_ret(crt::MEMCPY, 0x4712C)) return;
records_copied:
    // An unsigned comparison, so a negative selector such as -1 becomes 0xFFFFFFFF and is caught
    // too. This must come before record_number, which uses s1 as an index.
    if (r[PSP_S1] >= kRecordTableSize) {
        // Only selectors 0..33 lie in the copied table: any other is shown as
        // a record number that names no record.
        if (g_bad_selectors++ == 0)
            psp_log("shell: state text record selector %d outside 0..%u; shown as no record\n",
                    (int32_t)r[PSP_S1], kRecordTableSize - 1);
    } else if (record_number() >= 0) {
        goto records_address;
    }
    // Reached in two ways: by a selector outside the table and by a table byte that is negative.
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, kTextNoRecord, 0x47154)) return;
    goto epilogue;
records_address:
    r[PSP_A0] = kDatabase;
    r[PSP_A1] = (uint32_t)record_number();
    if (psp_call_ret(data_tables::TABLE436_RECORD, 0x4716C)) return;
records_located:
    // The record's address has to be saved now, because the calls that follow overwrite v0 and the
    // word at +40 is read only after them.
    r[PSP_S3] = r[PSP_V0];
    if (psp_fw_memset(r[PSP_SP] + kBuffer, 0, 0x20, 0x47180)) return;
records_cleared:
    // The text is prepared before it is known whether it will be used. Only the NAME_RECORD case
    // reads the buffer; the other two draw a fixed name.
    if (!format(kFormatB, (uint32_t)record_number(), 0x47194)) return;
records_formatted:
    // One progress flag per record, counted from 1112: record 5 tests flag 1117.
    if (!flag_call(data_progress::TEST_FLAG, (uint32_t)record_number() + 1112, 0x471B0)) return;
records_tested:
    if (r[PSP_V0] == 0) goto records_locked;
records_data:
    // The flag is set, but a zero word at +40 of the record still hides the number and draws the
    // same name as a locked record.
    if (psp_read32(r[PSP_S3] + 40) == 0) goto records_empty;
    if (!show_name(k_names[NAME_RECORD], 0)) return;
    goto epilogue;
records_locked:
    if (!show_name(k_names[NAME_LOCKED], 0)) return;
    goto epilogue;
records_empty:
    if (!show_name(k_names[NAME_EMPTY], 0)) return;
    goto epilogue;

// ---- save-block field branch ---------------------------------------------------------
fields:
    // s1 is compared as unsigned, so negative selectors fall into the default together with 6 and
    // above: nothing is drawn and only the frame is undone.
    switch (r[PSP_S1]) {
    case 0:
        if (!show_number(k_numbers[NUM_FIELD0], 0)) return;
        goto epilogue;
    case 1: goto fields_text1;
    case 2: goto fields_number2;
    case 3: goto fields_number3;
    case 4: goto fields_number4;
    case 5: goto fields_text5;
    default: goto epilogue;
    }
fields_text1:
    // Drawn by address from the save block, so no buffer, sprintf or hash is involved.
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, SAVE_BLOCK + 0x16, 0x472E8)) return;
    goto epilogue;
fields_number2:
    if (!show_number(k_numbers[NUM_FIELD2], 0)) return;
    goto epilogue;
fields_number3:
    if (!show_number(k_numbers[NUM_FIELD3], 0)) return;
    goto epilogue;
fields_number4:
    if (!show_number(k_numbers[NUM_FIELD4], 0)) return;
    goto epilogue;
fields_text5:
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, SAVE_BLOCK + 0x08, 0x473E8)) return; // the player name
    goto epilogue;

// ---- mode branch -----------------------------------------------------------------------
mode:
    // With this script variable at 1 the selector picks a linked player's name; with any other
    // value it picks one of the mode's own numbers or names.
    if (psp_read32(data_progress::globals::SCRIPT_VAR_51) != 1) goto mode_selector;
    // A selector at or past the slot count gets the placeholder: with LINK_SLOTS at 2, selectors 0
    // and 1 go on to the lookup and 2 does not.
    if ((int32_t)r[PSP_S1] < (int32_t)psp_read32(data_progress::globals::LINK_SLOTS)) goto mode_link;
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, kTextNone, 0x47438)) return;
    goto epilogue;
mode_link:
    r[PSP_A0] = kProgressModel;
    r[PSP_A1] = r[PSP_S1];
    if (psp_call_ret(data_tables::PLAYER_LINK_SLOT, 0x47448)) return;
mode_link_text:
    // v0 is the slot just looked up, and the names lie 32 bytes apart, so slot 3 is read from
    // PEER_NAMES + 96.
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, data_progress::globals::PEER_NAMES + 32 * r[PSP_V0], 0x47464)) return;
    goto epilogue;
mode_selector:
    if (r[PSP_S1] == 0) goto mode_rank;
    if (r[PSP_S1] != 1) goto mode_two_three;
    if (!show_number(k_numbers[NUM_MODE1], 0)) return;
    goto epilogue;
mode_two_three:
    if (r[PSP_S1] == 2) goto mode_number2;
    if (r[PSP_S1] != 3) goto epilogue; // negative, or 4 and more
    if (!show_number(k_numbers[NUM_MODE3], 0)) return;
    goto epilogue;
mode_rank:
    // A signed comparison that splits at 2: values up to 1, negatives included, show the low name,
    // and 2 or more show the high one.
    if ((int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_63) >= 2) goto mode_rank_high;
    if (!show_name(k_names[NAME_RANK_LOW], 0)) return;
    goto epilogue;
mode_rank_high:
    if (!show_name(k_names[NAME_RANK_HIGH], 0)) return;
    goto epilogue;
mode_number2:
    if (!show_number(k_numbers[NUM_MODE2], 0)) return;
    goto epilogue;

// ---- progress title branch -------------------------------------------------------------
title:
    r[PSP_A0] = kFlow;
    if (psp_call_ret(data_commands::CURRENT_STEP_KEY, 0x475EC)) return;
title_value:
    // The step key chooses the source of the title. Keys from LOCAL_KEYS upwards are looked up by
    // their low 16 bits through ENTRY_TEXT; lower keys select a row by the whole key.
    if (r[PSP_V0] < data_progress::progress_model::LOCAL_KEYS) goto title_select;
    r[PSP_A0] = kDatabase;
    r[PSP_A1] = r[PSP_V0] & 0xFFFF;
    r[PSP_A2] = 2;
    if (psp_call_ret(data_tables::ENTRY_TEXT, 0x4760C)) return;
title_entry_text:
    if (!draw(ui_screens::ITEM_TEXT_BY_STRING, r[PSP_V0], 0x47620)) return;
    goto epilogue;
title_select:
    // The key is taken from v0 before the call, which may overwrite that register.
    r[PSP_A2] = r[PSP_V0];
    r[PSP_A0] = kDatabase;
    r[PSP_A1] = 1;
    if (psp_call_ret(data_tables::SELECT_TABLE132, 0x47634)) return;
title_selected:
    // The result is read through the T132_CUR pointer, not from v0, so the selection must have run
    // first. The word at +120 is already a text key and is drawn without hashing.
    if (!draw(ui_screens::ITEM_TEXT_BY_KEY, psp_read32(psp_read32(data_tables::globals::T132_CUR) + 120), 0x47650))
        return;
    goto epilogue;

// ---- any other script --------------------------------------------------------------------
unknown:
    if (!show_name(k_names[NAME_UNKNOWN], 0)) return;

epilogue:
    // Size, register count and offsets must equal those of the prologue. The early returns above
    // skip this on purpose: an unwound call needs its frame intact for the resume.
    psp_frame_leave(kFrameSize, 7, kSaveS0, kSaveRa);
    psp_return();
}

// The normal entry. Each psp_at_ function below enters the same body at its own guest address,
// which must be a case of the switch or a return point in a site table; otherwise it ends in
// psp_unresumable_entry.
void psp_func_00046E74() { psp_body_00046E74(0x46E74); }
void psp_at_00046F10() { psp_body_00046E74(0x46F10); }
void psp_at_00046F50() { psp_body_00046E74(0x46F50); }
void psp_at_00046F74() { psp_body_00046E74(0x46F74); }
void psp_at_00046F98() { psp_body_00046E74(0x46F98); }
void psp_at_00046FA4() { psp_body_00046E74(0x46FA4); }
void psp_at_00046FB8() { psp_body_00046E74(0x46FB8); }
void psp_at_00046FC4() { psp_body_00046E74(0x46FC4); }
void psp_at_00046FEC() { psp_body_00046E74(0x46FEC); }
void psp_at_00046FF8() { psp_body_00046E74(0x46FF8); }
void psp_at_0004700C() { psp_body_00046E74(0x4700C); }
void psp_at_00047018() { psp_body_00046E74(0x47018); }
// This address and the next two are not cases of the switch. They are found through the NUM_ENTRY
// row, which finishes the number before the switch is reached.
void psp_at_00047038() { psp_body_00046E74(0x47038); }
void psp_at_00047050() { psp_body_00046E74(0x47050); }
void psp_at_0004705C() { psp_body_00046E74(0x4705C); }
void psp_at_00047070() { psp_body_00046E74(0x47070); }
void psp_at_00047088() { psp_body_00046E74(0x47088); }
void psp_at_0004709C() { psp_body_00046E74(0x4709C); }
void psp_at_000470AC() { psp_body_00046E74(0x470AC); }
void psp_at_000470B0() { psp_body_00046E74(0x470B0); }
void psp_at_000470C8() { psp_body_00046E74(0x470C8); }
void psp_at_000470DC() { psp_body_00046E74(0x470DC); }
void psp_at_000470E0() { psp_body_00046E74(0x470E0); }
void psp_at_00047114() { psp_body_00046E74(0x47114); }
// The start of a branch, not a return point: entering here runs the whole record branch, but
// relies on the frame and s registers being set up already.
void psp_at_0004711C() { psp_body_00046E74(0x4711C); }
void psp_at_0004712C() { psp_body_00046E74(0x4712C); }
void psp_at_00047154() { psp_body_00046E74(0x47154); }
void psp_at_0004715C() { psp_body_00046E74(0x4715C); }
void psp_at_0004716C() { psp_body_00046E74(0x4716C); }
void psp_at_00047180() { psp_body_00046E74(0x47180); }
void psp_at_00047194() { psp_body_00046E74(0x47194); }
void psp_at_000471B0() { psp_body_00046E74(0x471B0); }
void psp_at_000471C4() { psp_body_00046E74(0x471C4); }
// Resumes between hash and draw, so v0 must hold the hash of the record's number on entry.
void psp_at_000471DC() { psp_body_00046E74(0x471DC); }
void psp_at_000471F0() { psp_body_00046E74(0x471F0); }
void psp_at_000471F8() { psp_body_00046E74(0x471F8); }
void psp_at_00047204() { psp_body_00046E74(0x47204); }
void psp_at_00047218() { psp_body_00046E74(0x47218); }
void psp_at_00047220() { psp_body_00046E74(0x47220); }
void psp_at_0004722C() { psp_body_00046E74(0x4722C); }
void psp_at_00047240() { psp_body_00046E74(0x47240); }
void psp_at_00047248() { psp_body_00046E74(0x47248); }
void psp_at_00047298() { psp_body_00046E74(0x47298); }
void psp_at_000472AC() { psp_body_00046E74(0x472AC); }
void psp_at_000472B8() { psp_body_00046E74(0x472B8); }
void psp_at_000472CC() { psp_body_00046E74(0x472CC); }
void psp_at_000472D4() { psp_body_00046E74(0x472D4); }
void psp_at_000472E8() { psp_body_00046E74(0x472E8); }
void psp_at_000472F0() { psp_body_00046E74(0x472F0); }
void psp_at_00047300() { psp_body_00046E74(0x47300); }
void psp_at_00047314() { psp_body_00046E74(0x47314); }
void psp_at_00047320() { psp_body_00046E74(0x47320); }
void psp_at_00047334() { psp_body_00046E74(0x47334); }
void psp_at_0004733C() { psp_body_00046E74(0x4733C); }
void psp_at_0004734C() { psp_body_00046E74(0x4734C); }
void psp_at_00047360() { psp_body_00046E74(0x47360); }
void psp_at_0004736C() { psp_body_00046E74(0x4736C); }
void psp_at_00047380() { psp_body_00046E74(0x47380); }
void psp_at_00047388() { psp_body_00046E74(0x47388); }
void psp_at_00047398() { psp_body_00046E74(0x47398); }
void psp_at_000473AC() { psp_body_00046E74(0x473AC); }
void psp_at_000473B8() { psp_body_00046E74(0x473B8); }
void psp_at_000473CC() { psp_body_00046E74(0x473CC); }
void psp_at_000473D4() { psp_body_00046E74(0x473D4); }
void psp_at_000473E8() { psp_body_00046E74(0x473E8); }
void psp_at_000473F0() { psp_body_00046E74(0x473F0); }
void psp_at_00047438() { psp_body_00046E74(0x47438); }
void psp_at_00047440() { psp_body_00046E74(0x47440); }
void psp_at_00047448() { psp_body_00046E74(0x47448); }
void psp_at_00047464() { psp_body_00046E74(0x47464); }
void psp_at_0004746C() { psp_body_00046E74(0x4746C); }
void psp_at_00047494() { psp_body_00046E74(0x47494); }
void psp_at_000474AC() { psp_body_00046E74(0x474AC); }
void psp_at_000474B8() { psp_body_00046E74(0x474B8); }
void psp_at_000474CC() { psp_body_00046E74(0x474CC); }
void psp_at_000474D4() { psp_body_00046E74(0x474D4); }
void psp_at_000474F4() { psp_body_00046E74(0x474F4); }
void psp_at_0004750C() { psp_body_00046E74(0x4750C); }
void psp_at_00047518() { psp_body_00046E74(0x47518); }
void psp_at_0004752C() { psp_body_00046E74(0x4752C); }
void psp_at_00047534() { psp_body_00046E74(0x47534); }
void psp_at_00047550() { psp_body_00046E74(0x47550); }
void psp_at_00047564() { psp_body_00046E74(0x47564); }
void psp_at_0004756C() { psp_body_00046E74(0x4756C); }
void psp_at_00047578() { psp_body_00046E74(0x47578); }
void psp_at_0004758C() { psp_body_00046E74(0x4758C); }
void psp_at_00047594() { psp_body_00046E74(0x47594); }
void psp_at_000475A0() { psp_body_00046E74(0x475A0); }
void psp_at_000475B8() { psp_body_00046E74(0x475B8); }
void psp_at_000475C4() { psp_body_00046E74(0x475C4); }
void psp_at_000475D8() { psp_body_00046E74(0x475D8); }
void psp_at_000475E0() { psp_body_00046E74(0x475E0); }
void psp_at_000475EC() { psp_body_00046E74(0x475EC); }
void psp_at_0004760C() { psp_body_00046E74(0x4760C); }
void psp_at_00047620() { psp_body_00046E74(0x47620); }
void psp_at_00047628() { psp_body_00046E74(0x47628); }
void psp_at_00047634() { psp_body_00046E74(0x47634); }
void psp_at_00047650() { psp_body_00046E74(0x47650); }
// The last branch needs three addresses: its start, the return from the hash and the return from
// the draw, the last of which goes straight to the epilogue.
void psp_at_00047658() { psp_body_00046E74(0x47658); }
void psp_at_00047664() { psp_body_00046E74(0x47664); }
void psp_at_00047678() { psp_body_00046E74(0x47678); }
