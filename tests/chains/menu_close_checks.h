// What the menu-screen chains check around a screen's life on the hub
// script's page: the state noted before the screen opens, the layer
// manager's elements, and what the heap holds once the script has ended.
#pragma once

#include "chains/chain_kit.h"
#include "chains/screens.h"

#include <cstdint>
#include <vector>

namespace chain {

// The heap and the page's layer manager just before the screen opens, and
// the screen once it is open.
struct ScreenStart {
    std::vector<ArenaUse> heap;
    uint32_t ui = 0, elements = 0, screen = 0;
    uint32_t page_arena = 0; // the arena the page allocates the screen and its tables from
};

// Runs the start-up until the page exists and on to vertical blank
// `open_at` (the hub's own layout has settled by then), notes the heap and
// the manager, and opens the screen; false (with a failure) when the page
// or the screen did not come.
bool open_noted_screen(ChainHost& host, uint64_t open_at, ScreenStart* out);

// The object each of the first `n` elements of layer manager `ui` is bound
// to (0: none).
std::vector<uint32_t> element_objects(uint32_t ui, uint32_t n);

// What the flow does after the screen's exit code: starts the hub's script
// again in another runner (which makes its own page and manager and waits
// at the closed gate), or nothing.
enum class AfterExit { script_again, nothing };

// After the screen's exit: lets the script end and runs until its runner
// is gone and the flow has done what `after` says; then no fault is
// logged. With the script again, the heap holds what it held before the
// screen opened (the first runner's page and manager, with all they kept
// of the screen, are gone, the second's are there) and no element of the
// new manager is bound. With nothing, the page's arena holds nothing and
// every arena but the hub scene's (0x8001, where the runner's manager and
// page were made) holds what it held before.
void expect_script_end_releases(ChainHost& host, const ScreenStart& start, AfterExit after);

} // namespace chain
