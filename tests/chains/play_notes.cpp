#include "chains/play_notes.h"

#include "guest/gfx/display/exports.h"
#include "guest/play/scene/exports.h"
#include "guest/play/timed/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/ctrl.h"

#include <algorithm>
#include <utility>

namespace chain {

namespace {

// The play element pool (play sub-object [0]): the count of its array A at
// +0 and the array at +4; a timed object is an element of it whose
// TimedObject starts at +12 and whose routine links it into the timed
// objects' list.
constexpr uint32_t kPoolCount = 0, kPoolElements = 4, kTimedObject = 12;
// A display object's animation (s16 +392), and the timed object's pulse
// flag.
constexpr uint32_t kAnimation = 392, kPulse = 0x4;
// A display object's alpha (u8 +66) and y (s16 +486); a timed object's
// x after the column placement (s16 +54), speed factor (f32 +40) and
// fade zone row (u8 +69), from the element.
constexpr uint32_t kAlpha = 66, kY = 486, kX = 54, kSpeed = 40, kZone = 69;

// The note's visibility in this frame.
void watch_fade(WatchedNote& n, uint32_t e) {
    const uint32_t d = psp_read32(e + play_scene::play_element::OBJECT);
    if (n.shown || d == 0) return;
    const int16_t y = (int16_t)psp_read16(d + kY);
    if (psp_read8(d + kAlpha) == 0) {
        n.last_hidden_y = y;
    } else {
        n.shown = true;
        n.shown_y = y;
    }
}

} // namespace

PlayWatch::PlayWatch(std::vector<TimedPress> presses) : presses_(std::move(presses)) {
    std::stable_sort(presses_.begin(), presses_.end(),
                     [](const TimedPress& a, const TimedPress& b) { return a.clock < b.clock; });
}

bool PlayWatch::done() const {
    return next_ == presses_.size() && !notes_.empty() &&
           std::all_of(notes_.begin(), notes_.end(), [](const WatchedNote& n) { return n.released || n.lost; });
}

void PlayWatch::frame() {
    if (play_state() != 4 || play_context() == 0) return;
    const uint32_t clock = psp_read32(play_context() + 12);
    watch_notes(clock);
    const uint32_t r = player_result();
    totals_.push_back({frame_, clock, counts(), (int32_t)psp_read32(r + 0), (int32_t)psp_read32(r + 4),
                       (int32_t)psp_read32(r + 12),
                       (int32_t)psp_read32(play_state_record() + 432), (int16_t)psp_read16(play_state_record() + 436)});
    ++frame_;
    // The pad for the next frame: a press whose frame comes next goes on
    // (the clock steps by 16 or 17 ms a frame).
    for (Held& h : held_) --h.frames;
    std::erase_if(held_, [](const Held& h) { return h.frames <= 0; });
    for (; next_ < presses_.size() && clock + 17 >= presses_[next_].clock; ++next_)
        if (clock < presses_[next_].clock) held_.push_back({presses_[next_].buttons, 2});
    uint32_t buttons = 0;
    for (const Held& h : held_) buttons |= h.buttons;
    psp_ctrl_set_ex(buttons, 128, 128, 0, 0);
}

void PlayWatch::watch_notes(uint32_t clock) {
    namespace to = play_timed::timed_object;
    namespace el = play_scene::play_element;
    const uint32_t pool = psp_read32(play_scene::globals::SUBOBJECT_TABLE);
    if (pool == 0) return;
    const uint32_t count = psp_read32(pool + kPoolCount), base = psp_read32(pool + kPoolElements);
    if (base == 0) return;
    element_note_.resize(count, -1);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = base + el::SIZE * i, t = e + kTimedObject;
        const bool in_use = psp_read8(e + el::IN_USE) != 0;
        const uint32_t due = psp_read32(t + to::DUE);
        const int8_t state = (int8_t)psp_read8(t + to::STATE);
        if (int& k = element_note_[i]; k >= 0) {
            WatchedNote& n = notes_[(size_t)k];
            if (due != n.due) {
                // Released and taken again within one frame: the state it
                // was released with is gone.
                n.lost = true;
                k = -1;
            } else {
                if (state != (n.changes.empty() ? 0 : n.changes.back().state))
                    n.changes.push_back({frame_, clock, state});
                watch_fade(n, e);
                if (!in_use) {
                    n.released = true;
                    n.released_frame = frame_;
                    n.released_clock = clock;
                    n.released_state = state;
                    k = -1;
                }
                continue;
            }
        }
        if (in_use && psp_read32(e + el::UPDATE) == play_scene::SORTED_INSERT_ROUTINE &&
            psp_read8(t + to::KIND) == 0) {
            element_note_[i] = (int)notes_.size();
            WatchedNote n;
            n.due = due;
            n.column = psp_read8(t + to::COLUMN);
            if (const uint32_t d = psp_read32(e + el::OBJECT); d != 0) {
                n.layer = psp_read8(d + gfx_display::display_object::LT_LAYER);
                n.animation = (int16_t)psp_read16(d + kAnimation);
            }
            n.pulse = (psp_read32(t + to::FLAGS) & kPulse) != 0;
            n.x = (int16_t)psp_read16(e + kX);
            n.speed = psp_read_f32(e + kSpeed);
            n.zone = psp_read8(e + kZone);
            watch_fade(n, e);
            if (state != 0) n.changes.push_back({frame_, clock, state});
            notes_.push_back(n);
        }
    }
}

} // namespace chain
