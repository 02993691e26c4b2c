// The play's notes as the game judges them: presses put on the pad so that
// the game judges them in a chosen frame, and each note's judgement states
// and the play's result totals read from the game's own records frame by
// frame.
#pragma once

#include "chains/play_run.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace chain {

// The pad's button of each column in the default key layout of play style 0.
constexpr uint32_t kLaneButtons[9] = {0x80, 0x100, 0x40, 0x10, 0x20, 0x1000, 0x4000, 0x200, 0x2000};

// The play clock of the k-th frame after the song's clock started: the
// stream plays 735 samples (a 60th of a second at 44,100 Hz) a frame, and
// the clock is the sample total in milliseconds, truncated.
constexpr uint32_t frame_clock(uint32_t k) { return k * 50 / 3; }

// A press the game is to judge in the frame whose play clock is `clock`:
// its buttons go on the pad after the frame before it, so that the game
// reads them as newly pressed in that frame, and come off two frames later.
struct TimedPress {
    uint32_t clock;
    uint32_t buttons;
};

// What the game's records held after one frame of the play.
struct PlayTotals {
    uint32_t frame; // frames since the play state began
    uint32_t clock; // the play clock of the frame
    Counts counts;
    int32_t gauge, segments, best_combo, combo;
    int16_t tally;
};

// One note of the play, from the timed object the game spawned for it.
struct WatchedNote {
    uint32_t due = 0;
    uint8_t column = 0;
    // Its look as the spawn left it: the layer and the animation of its
    // display object, and its pulse flag.
    uint8_t layer = 0;
    int16_t animation = -1;
    bool pulse = false;
    // Its x after the column placement, its speed factor and fade zone row.
    int16_t x = 0;
    float speed = 0;
    uint8_t zone = 0xFF;
    // The display object's y in the last frame that showed the note hidden
    // (alpha 0) before the first that showed it, and in that first one.
    bool shown = false;
    int16_t last_hidden_y = INT16_MIN, shown_y = 0;
    // Each change of the object's judgement state, with the frame and the
    // play clock of the frame that made it.
    struct Change {
        uint32_t frame, clock;
        int8_t state;
    };
    std::vector<Change> changes;
    // The frame in which the game released the object, and the state it
    // had then.
    bool released = false;
    uint32_t released_frame = 0, released_clock = 0;
    int8_t released_state = 0;
    // The object's element was taken for something else before its final
    // state could be read.
    bool lost = false;
};

// Run by each_frame: makes the presses and reads the notes and totals
// while the gameplay scene plays (state 4).
class PlayWatch {
public:
    explicit PlayWatch(std::vector<TimedPress> presses);
    void frame();

    // The notes in the order the game spawned them.
    const std::vector<WatchedNote>& notes() const { return notes_; }
    // The totals after every frame of the play, in order.
    const std::vector<PlayTotals>& totals() const { return totals_; }
    // How many presses have gone on the pad.
    size_t pressed() const { return next_; }
    // Whether every press has been made and every note seen released.
    bool done() const;

private:
    void watch_notes(uint32_t clock);

    std::vector<TimedPress> presses_;
    size_t next_ = 0;
    struct Held {
        uint32_t buttons;
        int frames;
    };
    std::vector<Held> held_;
    uint32_t frame_ = 0;
    std::vector<WatchedNote> notes_;
    // The note each element of the pool's array A holds, or -1.
    std::vector<int> element_note_;
    std::vector<PlayTotals> totals_;
};

} // namespace chain
