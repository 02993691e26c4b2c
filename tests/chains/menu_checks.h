// Queries the name-entry and menu screen 3 chains share: whether the hub
// has settled, and what the page's layer manager binds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chain {

// Whether the hub (the current scene, a layered scene) has nothing under
// way: its interface and layout switches settled or never started (states
// 1 and 2 are loading and fading), its voice banks and its item list not
// loading (state 1). Until then the hub's own loads change the heap.
bool hub_settled();

// The elements of the menu page's layer manager (page +4) that have a node
// bound (UiElement +20): ids 0 to n - 1 of the table at +0x1004, n the s16
// at +0x3006.
uint32_t bound_elements();

// Whether `seen` is `expected` with some entries left out, in order. The
// host thread looks at the guest between its yields, and one yield may span
// several vertical blanks: a value the guest held only briefly may go
// unseen, but none it did not hold can be seen.
template <typename T>
bool in_order_within(const std::vector<T>& seen, const std::vector<T>& expected) {
    std::size_t at = 0;
    for (const T& v : seen) {
        while (at < expected.size() && !(expected[at] == v)) ++at;
        if (at == expected.size()) return false;
        ++at;
    }
    return true;
}

} // namespace chain
