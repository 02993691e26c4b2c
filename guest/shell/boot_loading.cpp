// Boot loading: the game's resident data comes in while the frame loop
// already runs. State 1 waits for the boot archive and then starts every
// load at once; state 2 polls them, one frame at a time, until all are in.
// Nothing here waits, so a frame is never held up by a file.
#include "guest/shell/shell.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/inline/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/shell/exports.h"

namespace {

constexpr uint32_t kHoldFlags = shell::globals::HOLD_FLAGS; // bit 1 holds the end of boot
constexpr uint32_t kCurrentArena = 0xFFFF;

// Names in the module's data.
constexpr uint32_t kSoundEntryName = 0xE6AA4;
constexpr uint32_t kGroupNames[3] = {0xE6AB4, 0xE6AC4, 0xE6AD4};
constexpr uint32_t kSecondEntryName = 0xE6B14;
constexpr uint32_t kResidentName = 0xE6B30;
constexpr uint32_t kDoneText = 0xE6B3C;

// The three resources loaded straight from the archive.
struct BootResource {
    // `ret` is the return label of the row's call. It also serves as the key by which a resumed
    // run finds its row again.
    uint32_t name, field, ret;
};
const BootResource kResources[3] = {
    {0xE6A6C, GAME_BOOT_HANDLES + 0, 0x0001B650},
    {0xE6A80, GAME_BOOT_HANDLES + 4, 0x0001B670},
    {0xE6A94, GAME_BOOT_HANDLES + 8, 0x0001B690},
};

// The group's three parts, taken from the first boot entry.
struct GroupPart {
    uint32_t fn, name, ret;
};
// Each row names its own function, so two font pages and one symbol page can share a loop. The
// rows run in this order.
const GroupPart kParts[3] = {
    {ui_dialogs::CACHE_ADD_FONT_PAGE, 0xE6AE4, 0x0001B70C},
    {ui_dialogs::CACHE_ADD_FONT_PAGE, 0xE6AF4, 0x0001B724},
    {ui_dialogs::CACHE_ADD_SYMBOL_PAGE, 0xE6B04, 0x0001B73C},
};

// The game database's further opens and their polls (a0 = the database).
struct DbCall {
    uint32_t fn, ret;
};
const DbCall kDbOpens[4] = {
    {data_tables::OPEN_TABLE212, 0x0001B7CC},
    {data_tables::OPEN_TABLE132, 0x0001B7D4},
    {data_tables::OPEN_TABLE60, 0x0001B7DC},
    {data_tables::OPEN_TABLE436, 0x0001B7E4},
};
// These are in the same table order as the opens above, and each is asked in turn until one
// reports busy.
const DbCall kDbPolls[4] = {
    {data_tables::FINISH_TABLE212, 0x0001B860},
    {data_tables::FINISH_TABLE132, 0x0001B870},
    {data_tables::FINISH_TABLE60, 0x0001B880},
    {data_tables::FINISH_TABLE436, 0x0001B890},
};

// Returns the row whose return label is `ret`, or N when none matches. For kResources, 0x0001B670
// gives 1. The switch below passes only labels that are in the table.
template <size_t N, typename T>
size_t index_of(const T (&table)[N], uint32_t ret) {
    size_t i = 0;
    while (i < N && table[i].ret != ret) ++i;
    return i;
}

// 48-byte frame: s0-s7 at sp+0..28, ra at sp+32.
constexpr uint32_t kFrame = 48;

} // namespace

// One boot step: a0 the game object. v0 = 1 while busy, 0 when there is
// nothing (more) to do. s0 = the game object, s1 = 1 (the busy result).
void psp_body_0001B5D8(uint32_t entry) {
    // One body serves the start and every return point. `entry` is either the function's address
    // or the label behind a call, and the switch jumps to the code that follows that call. Host
    // locals are lost when a run unwinds, so whatever must last lies in s0, s1 or guest memory,
    // and the loop index is rebuilt from the label.
    uint32_t* r = psp_cpu.gpr;
    // Declared ahead of the switch, because C++ forbids a goto past an initialised local into its
    // scope. The 0 also serves the entries that jump to a loop's start.
    size_t i = 0;
    switch (entry) {
    case 0x0001B5D8: break;
    case 0x0001B62C: goto after_status;
    case 0x0001B650: case 0x0001B670: case 0x0001B690:
        // Resuming lands inside the loop, where the handle still in v0 must be stored for this
        // very row before the next load starts.
        i = index_of(kResources, entry);
        goto after_resource;
    case 0x0001B6B8: goto after_first_entry;
    case 0x0001B6E8: goto after_group;
    case 0x0001B70C: case 0x0001B724: case 0x0001B73C:
        // A part's result is not used, so the run goes on with the next row. After 0x0001B724, row
        // 1, i becomes 2 and the symbol page follows.
        i = index_of(kParts, entry) + 1;
        goto parts;
    case 0x0001B754: goto after_second_entry;
    case 0x0001B77C: goto after_resident;
    case 0x0001B798: goto after_resident_word;
    case 0x0001B7AC: goto after_enter;
    // The call behind this label came before the table opens, so i stays 0 and all four are still
    // to run.
    case 0x0001B7C4: goto db_opens;
    case 0x0001B7CC: case 0x0001B7D4: case 0x0001B7DC: case 0x0001B7E4:
        // The call for this row has already returned. After 0x0001B7E4 the index is 4, the loop
        // ends at once and the music bank archive is next.
        i = index_of(kDbOpens, entry) + 1;
        goto db_opens;
    case 0x0001B7F8: goto after_bgm_open;
    case 0x0001B800: goto after_leave;
    case 0x0001B80C: goto state2;
    case 0x0001B828: goto after_cache_step;
    case 0x0001B850: goto after_main_tables;
    case 0x0001B860: case 0x0001B870: case 0x0001B880: case 0x0001B890:
        // There is no + 1 here, unlike the opens: the poll's answer in v0 has yet to be tested for
        // this row.
        i = index_of(kDbPolls, entry);
        goto after_poll;
    case 0x0001B8A4: goto after_bgm_poll;
    case 0x0001B8C4: goto after_close2;
    case 0x0001B8DC: goto after_close1;
    case 0x0001B8E8: goto after_print;
    case 0x0001B8F0: goto after_refresh;
    case 0x0001B8FC: goto finished;
    case 0x0001B92C: goto busy;
    default: psp_unresumable_entry(entry);
    }

    // Only a fresh start gets here. Resumed runs jump past it, because their frame still stands
    // and s0 and s1 are already set.
    psp_frame_enter(kFrame, 8, 0, 32);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = 1;
    // Any state other than 1 goes on to the second test, which returns 0 unless the state is 2.
    if (psp_read32(r[PSP_S0] + GAME_BOOT_STATE) != 1) goto state2;

    // State 1: nothing starts before the archive is in.
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = psp_read32(r[PSP_S0] + GAME_BOOT_ARCHIVE);
    psp_call_addr_at(files_manager::STATUS_OR_READY, 0x0001B62C);
    // On an unwind the function returns at once and leaves the guest frame open, because the later
    // entry at this call's label continues in it. The same holds for each call below.
    if (psp_cpu.unwind) return;
after_status:
    // The state is still 1 and nothing has been started, so the next step simply asks again.
    if (r[PSP_V0] == 0) goto busy;

    for (i = 0; i < 3; ++i) {
        r[PSP_A0] = ui_dialogs::globals::RESOURCE_CACHE;
        r[PSP_A1] = kResources[i].name;
        r[PSP_A2] = psp_read32(r[PSP_S0] + GAME_BOOT_ARCHIVE);
        psp_call_addr_at(ui_dialogs::CACHE_LOAD_TEXT_TABLE, kResources[i].ret);
        if (psp_cpu.unwind) return;
    after_resource:
        psp_write32(r[PSP_S0] + kResources[i].field, r[PSP_V0]);
    }

    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = kSoundEntryName;
    r[PSP_A2] = psp_read32(r[PSP_S0] + GAME_BOOT_ARCHIVE);
    r[PSP_A3] = kCurrentArena;
    psp_call_addr_at(files_manager::OPEN_ARCHIVE_MEMBER, 0x0001B6B8);
    if (psp_cpu.unwind) return;
after_first_entry:
    // This entry stays open over many frames, since the font and its pages load from it. State 2
    // closes it when all loads are in.
    psp_write32(r[PSP_S0] + GAME_BOOT_FILE, r[PSP_V0]);

    r[PSP_A0] = ui_dialogs::globals::RESOURCE_CACHE;
    r[PSP_A1] = kGroupNames[0];
    r[PSP_A2] = kGroupNames[1];
    r[PSP_A3] = kGroupNames[2];
    // The fifth argument is passed in t0, which follows a3 in the calling convention.
    r[PSP_T0] = psp_read32(r[PSP_S0] + GAME_BOOT_FILE);
    psp_call_addr_at(ui_dialogs::CACHE_LOAD_FONT, 0x0001B6E8);
    if (psp_cpu.unwind) return;
after_group:
    // Stored before the loop, because each pass reads the group's handle back from the game
    // object.
    psp_write32(r[PSP_S0] + GAME_BOOT_GROUP, r[PSP_V0]);
    // The index is 3 after the resource loop and has to start over for the parts.
    i = 0;
parts:
    for (; i < 3; ++i) {
        r[PSP_A0] = ui_dialogs::globals::RESOURCE_CACHE;
        r[PSP_A1] = psp_read32(r[PSP_S0] + GAME_BOOT_GROUP);
        r[PSP_A2] = kParts[i].name;
        r[PSP_A3] = psp_read32(r[PSP_S0] + GAME_BOOT_FILE);
        psp_call_addr_at(kParts[i].fn, kParts[i].ret);
        if (psp_cpu.unwind) return;
    }

    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = kSecondEntryName;
    r[PSP_A2] = psp_read32(r[PSP_S0] + GAME_BOOT_ARCHIVE);
    r[PSP_A3] = kCurrentArena;
    psp_call_addr_at(files_manager::OPEN_ARCHIVE_MEMBER, 0x0001B754);
    if (psp_cpu.unwind) return;
after_second_entry:
    // The resident file is looked up in this second entry, so the handle must be stored before the
    // next call reads it.
    psp_write32(r[PSP_S0] + GAME_BOOT_FILE2, r[PSP_V0]);

    r[PSP_A0] = files_cache::globals::FILE_CACHE;
    r[PSP_A1] = kResidentName;
    r[PSP_A2] = psp_read32(r[PSP_S0] + GAME_BOOT_FILE2);
    psp_call_addr_at(files_cache::GET_BY_NAME, 0x0001B77C);
    if (psp_cpu.unwind) return;
after_resident:
    // The handle goes into the game object first, and the keep call then takes it from there.
    psp_write32(r[PSP_S0] + GAME_BOOT_RESIDENT, r[PSP_V0]);
    r[PSP_A0] = files_cache::globals::FILE_CACHE;
    r[PSP_A1] = psp_read32(r[PSP_S0] + GAME_BOOT_RESIDENT);
    r[PSP_A2] = 1;
    psp_call_addr_at(files_cache::SET_KEEP, 0x0001B798);
    if (psp_cpu.unwind) return;
after_resident_word:

    // The database's tables and the sound data go into the boot arena.
    r[PSP_A0] = sys::globals::HEAP;
    r[PSP_A1] = BOOT_ARENA;
    // Entered here and left after the music bank archive's open. The results in between are not
    // tested, so no early exit can skip the leave.
    psp_call_addr_at(sys::HEAP_ENTER_ARENA, 0x0001B7AC);
    if (psp_cpu.unwind) return;
after_enter:
    // Cleared here because the parts loop left it at 3, which would skip the first three table
    // opens.
    i = 0;
    r[PSP_A0] = r[PSP_S0] + GAME_DATABASE;
    r[PSP_A1] = psp_read32(r[PSP_S0] + GAME_BOOT_ARCHIVE);
    psp_call_addr_at(data_tables::OPEN_BOOT_PAIR, 0x0001B7C4);
    if (psp_cpu.unwind) return;
db_opens:
    for (; i < 4; ++i) {
        r[PSP_A0] = r[PSP_S0] + GAME_DATABASE;
        psp_call_addr_at(kDbOpens[i].fn, kDbOpens[i].ret);
        if (psp_cpu.unwind) return;
    }
    r[PSP_A0] = r[PSP_S0] + GAME_BGM;
    r[PSP_A1] = BOOT_ARENA;
    psp_call_addr_at(audio_sound::BGM_OPEN_BANK_ARCHIVE, 0x0001B7F8);
    if (psp_cpu.unwind) return;
after_bgm_open:
    r[PSP_A0] = sys::globals::HEAP;
    // Must come after the last open that belongs in the boot arena, or later allocations would
    // still be made inside it.
    psp_call_addr_at(sys::HEAP_LEAVE_ARENA, 0x0001B800);
    if (psp_cpu.unwind) return;
after_leave:
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = 0;
    psp_call_addr_at(inlined::STEP1_ADVANCE, 0x0001B80C);
    if (psp_cpu.unwind) return;

// Reached from the end of state 1 as well. The state word is read afresh, so if the advance has
// set it to 2, the first polls run in this same step.
state2:
    if (psp_read32(r[PSP_S0] + GAME_BOOT_STATE) != 2) {
        r[PSP_V0] = 0;
        goto leave;
    }
    r[PSP_A0] = ui_dialogs::globals::RESOURCE_CACHE;
    psp_call_addr_at(ui_dialogs::CACHE_LOADING, 0x0001B828);
    if (psp_cpu.unwind) return;
after_cache_step:
    // Each poll that reports busy ends the step, so those after it are not called. The next step
    // starts again from this first poll, which means that polls already finished are asked again.
    if (r[PSP_V0] != 0) goto busy;
    // The mask 2 tests bit 1 alone: a byte of 2 or 3 holds the boot here, while 1 does not. The
    // database and music polls wait as well while it is set.
    if (psp_read8(kHoldFlags) & 2) goto busy;
    r[PSP_A0] = r[PSP_S0] + GAME_DATABASE;
    psp_call_addr_at(data_tables::FINISH_BOOT_PAIR, 0x0001B850);
    if (psp_cpu.unwind) return;
after_main_tables:
    // Only 1 means busy here; the other polls are busy on any nonzero value.
    if (r[PSP_V0] == 1) goto busy;
    for (i = 0; i < 4; ++i) {
        r[PSP_A0] = r[PSP_S0] + GAME_DATABASE;
        psp_call_addr_at(kDbPolls[i].fn, kDbPolls[i].ret);
        if (psp_cpu.unwind) return;
    after_poll:
        // A busy table ends the whole step. If row 2 is busy, row 3 is not asked, and the next
        // step begins again at row 0.
        if (r[PSP_V0] != 0) goto busy;
    }
    r[PSP_A0] = r[PSP_S0] + GAME_BGM;
    psp_call_addr_at(audio_sound::BGM_ARCHIVE_LOADING, 0x0001B8A4);
    if (psp_cpu.unwind) return;
after_bgm_poll:
    // This is the last condition. Past this point the step has only clean-up left and reports that
    // it is done.
    if (r[PSP_V0] != 0) goto busy;

    // Everything is in: close both boot entries; the archive stays open.
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = psp_read32(r[PSP_S0] + GAME_BOOT_FILE2);
    psp_call_addr_at(files_manager::CLOSE, 0x0001B8C4);
    if (psp_cpu.unwind) return;
after_close2:
    // Cleared once the close has returned, so the game object keeps no handle to a closed entry.
    psp_write32(r[PSP_S0] + GAME_BOOT_FILE2, 0);
    r[PSP_A0] = files_manager::globals::FILE_MANAGER;
    r[PSP_A1] = psp_read32(r[PSP_S0] + GAME_BOOT_FILE);
    psp_call_addr_at(files_manager::CLOSE, 0x0001B8DC);
    if (psp_cpu.unwind) return;
after_close1:
    r[PSP_A0] = kDoneText;
    psp_call_addr_at(crt::PRINTF, 0x0001B8E8);
    if (psp_cpu.unwind) return;
after_print:
    r[PSP_A0] = r[PSP_S0] + GAME_PROGRESS;
    // Runs only after every table poll has reported its data in.
    psp_call_addr_at(data_progress::SEED_UNLOCKED_ITEM_VALUES, 0x0001B8F0);
    if (psp_cpu.unwind) return;
after_refresh:
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = 0;
    // The second advance comes after the closes, so the state is left only when the clean-up is
    // complete.
    psp_call_addr_at(inlined::STEP1_ADVANCE, 0x0001B8FC);
    if (psp_cpu.unwind) return;
finished:
    r[PSP_V0] = 0;
    goto leave;

busy:
    // s1 was set to 1 when the frame was opened and is restored with it. A run resumed at any
    // label therefore still finds the busy result there.
    r[PSP_V0] = r[PSP_S1];
leave:
    // Shared exit of the busy and the finished path. The arguments must match those of the frame's
    // opening, so that s0 to s7 and ra are restored from the right places.
    psp_frame_leave(kFrame, 8, 0, 32);
    psp_return();
}

// The start and each return label get a function of their own without parameters, which passes its
// address on as the entry. Only this one opens a frame; the others need the frame of the
// interrupted run. A new call in the body needs a label, a switch case and a function here.
void psp_func_0001B5D8() { psp_body_0001B5D8(0x0001B5D8); }
void psp_at_0001B62C() { psp_body_0001B5D8(0x0001B62C); }
void psp_at_0001B650() { psp_body_0001B5D8(0x0001B650); }
void psp_at_0001B670() { psp_body_0001B5D8(0x0001B670); }
void psp_at_0001B690() { psp_body_0001B5D8(0x0001B690); }
void psp_at_0001B6B8() { psp_body_0001B5D8(0x0001B6B8); }
void psp_at_0001B6E8() { psp_body_0001B5D8(0x0001B6E8); }
void psp_at_0001B70C() { psp_body_0001B5D8(0x0001B70C); }
void psp_at_0001B724() { psp_body_0001B5D8(0x0001B724); }
void psp_at_0001B73C() { psp_body_0001B5D8(0x0001B73C); }
void psp_at_0001B754() { psp_body_0001B5D8(0x0001B754); }
void psp_at_0001B77C() { psp_body_0001B5D8(0x0001B77C); }
void psp_at_0001B798() { psp_body_0001B5D8(0x0001B798); }
void psp_at_0001B7AC() { psp_body_0001B5D8(0x0001B7AC); }
void psp_at_0001B7C4() { psp_body_0001B5D8(0x0001B7C4); }
void psp_at_0001B7CC() { psp_body_0001B5D8(0x0001B7CC); }
void psp_at_0001B7D4() { psp_body_0001B5D8(0x0001B7D4); }
void psp_at_0001B7DC() { psp_body_0001B5D8(0x0001B7DC); }
void psp_at_0001B7E4() { psp_body_0001B5D8(0x0001B7E4); }
void psp_at_0001B7F8() { psp_body_0001B5D8(0x0001B7F8); }
void psp_at_0001B800() { psp_body_0001B5D8(0x0001B800); }
// Continues directly at the second state test, the code behind the advance that ends state 1.
void psp_at_0001B80C() { psp_body_0001B5D8(0x0001B80C); }
void psp_at_0001B828() { psp_body_0001B5D8(0x0001B828); }
void psp_at_0001B850() { psp_body_0001B5D8(0x0001B850); }
void psp_at_0001B860() { psp_body_0001B5D8(0x0001B860); }
void psp_at_0001B870() { psp_body_0001B5D8(0x0001B870); }
void psp_at_0001B880() { psp_body_0001B5D8(0x0001B880); }
void psp_at_0001B890() { psp_body_0001B5D8(0x0001B890); }
void psp_at_0001B8A4() { psp_body_0001B5D8(0x0001B8A4); }
void psp_at_0001B8C4() { psp_body_0001B5D8(0x0001B8C4); }
void psp_at_0001B8DC() { psp_body_0001B5D8(0x0001B8DC); }
void psp_at_0001B8E8() { psp_body_0001B5D8(0x0001B8E8); }
void psp_at_0001B8F0() { psp_body_0001B5D8(0x0001B8F0); }
// Goes straight to the result 0 without polling or closing anything again.
void psp_at_0001B8FC() { psp_body_0001B5D8(0x0001B8FC); }
// Leads to the busy exit, which returns the 1 kept in s1 and closes the frame.
void psp_at_0001B92C() { psp_body_0001B5D8(0x0001B92C); }
