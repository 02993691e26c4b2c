// What the menu-screen chains share: the hub's first script opens one
// factory slot's screen on its runner's menu page; the queries of the page
// and the heap the chains check.
#pragma once

#include "chains/chain_kit.h"
#include "chains/start_up.h"

#include <cstdint>
#include <vector>

namespace chain {

// The flows a menu screen can run in. With `restart` (the new save's
// restart does not find the course finished) the hub's first state is
// 0xC93FBEFC alone: exit code 1 starts its script, the screen's, again in a
// new runner, which waits at the gate; codes 2 and 3 leave the flow as it
// stands, and look alike. With `title` the three codes lead three ways. The
// restart finds the course finished: the flow's bottom state is
// 0xD45E255B, whose script (`step_script`) hands exit code 1 to the flow
// once, which pushes the title, 0x666DAAE8, and runs its script, the
// screen's. A code 1 from there pushes 0x45F17FED, whose script ends at
// once; a code 2 drops back to the bottom, whose script ends at once as it
// has stepped already; a code 3 leaves the flow as it stands. No code
// starts the screen's script again. A second screen of the same script
// runs in the state the first exit left: after a code 1, in 0x45F17FED,
// whose code 1 pushes 0x27F106EC and whose code 2 drops to the title.
enum class ScreenFlow { restart, title };
constexpr uint32_t kTitleFlow[] = {0xD45E255B, 0x666DAAE8, 0x45F17FED, 0x27F106EC};
// The bottom state's script: exit code 1 to the flow, once.
game_files::Bytes step_script();
// Makes `files` run `screen_script` as the first script of `flow`.
void screen_flow(StartUpFiles& files, const game_files::Bytes& screen_script, ScreenFlow flow);

// Plants the start-up, a first script of `flow` that opens the screen of
// `slot` on a new menu page (menu_screen_script) and the factory's slot
// table; the slot's own tables and files are the caller's.
// `boot` are further members of the boot archive (the game database's
// tables among them); `before_open` is the script's part before the open.
void plant_menu_screen(ChainHost& host, int16_t slot, const std::vector<game_files::Member>& boot = {},
                       ScreenFlow flow = ScreenFlow::restart, const ScriptStep& before_open = {});

// The flow controller's stack from the bottom state up.
std::vector<uint32_t> flow_stack();
// The exit code a screen opened in the title flow gave, as the flow's
// stack shows it once the screen has closed: 1, 2 or 3, or 0 when the
// stack is none of the three the codes lead to. `depth` is the flow's
// count while the screen ran: 1 (the title) for a script's first screen.
int exit_code_seen(size_t depth = 1);

// Runs the start-up until the hub's script has made its menu page; then
// the screen is not open yet and the heap holds what it holds while the
// page has no screen. False when the page was not made within `frames`.
bool run_to_menu_page(ChainHost& host, uint64_t frames = 1200);
// Lets the script open the screen (gate 1) and runs until the page holds
// it, then closes the gate again; false when it did not within `frames`
// more vertical blanks.
bool open_screen(ChainHost& host, uint64_t frames = 300);
// Lets the script end once the screen has closed (gate 2).
void let_script_end();

// The menu page of the first script runner that has one, or 0; its
// current screen (page +0x14), or 0; whether the screen was closed (page
// +0x6D0 not 0).
uint32_t menu_page();
uint32_t page_screen();
bool page_screen_closed();

// Bytes in use in each arena of the game's heap, by arena id, in the
// order of the arena records.
struct ArenaUse {
    uint32_t id, used;
    bool operator==(const ArenaUse&) const = default;
};
std::vector<ArenaUse> heap_use();

// The title state's first dispatch (the page's) asks for its voice bank,
// bank 6 (the BGM controller's slot 1), which the next wait for the banks
// finishes, such as a screen's loading. run_to_menu_page in the title
// flow, and on until that dispatch has asked for the bank and its frame
// has ended; false when that did not come within `frames`.
bool run_to_title_page(ChainHost& host, uint64_t frames = 1200);
// Once every bank the voice player lists is finished, `heap`'s entry of the
// voice player's arena takes that arena's use; false (and `heap` as it
// was) while one is not.
bool note_title_bank(std::vector<ArenaUse>& heap);

} // namespace chain
