// A play for the frames it shows: the play set-up scene reached from the
// hub, the gameplay scene on a chart of notes on every lane, each note hit
// on time on the pad so that the hits' effects show beside the notes. The
// play's packages are the play chains' own, but the play frame's and those
// of the layers the notes and effects go to show pictures, and the notes
// fall by the module's speed and fade tables.
#pragma once

#include "chains/chain_kit.h"
#include "chains/play_chart.h"

#include <cstdint>
#include <vector>

namespace chain {

// The colour of every texel of the picture of the packages of layers 11
// to 16 (R, G, B, A bytes, red lowest), opaque, one of its own for each
// layer, so that each layer's objects show in their own colour: the notes
// (layer 12) green.
constexpr uint32_t kFramesLayerColours[6] = {0xFF3030E0, 0xFF40D030, 0xFFE05030,
                                             0xFF20C0E0, 0xFFD030C0, 0xFFC0C020};

// The notes of the frames' chart: every 250 ms from 1500 ms, on lanes 0
// to 8 in turn, with bar lines every two seconds to past the last note.
constexpr uint32_t kFramesFirstNote = 1500, kFramesNoteSpacing = 250;
uint32_t frames_note_time(uint32_t i);
std::vector<ChartEvent> frames_chart(uint32_t notes);

// Everything the play reads, the start-up's included, with frames_chart
// of `notes` notes and a song that outlasts it.
void plant_frames_play(ChainHost& host, uint32_t notes);

// The x at which the play frame's anchor of column c places the column's
// notes.
constexpr int16_t frames_column_x(uint32_t c) { return (int16_t)(240 + c); }

// The gameplay scene's state word, all ones outside the scene.
uint32_t gameplay_state();
// The play time in milliseconds the current frame shows.
uint32_t play_time_ms();

// From the start to the gameplay scene's playing state (4): the hub idle,
// the set-up scene requested, its menu taken as it comes up. False when a
// step is not reached in its frames.
bool reach_playing(ChainHost& host);

// The pad as the play's frames go by (run by each_frame): the button of
// each note's column goes on the pad once the play time is within a frame
// of the note and comes off two frames later.
class NoteHits {
public:
    explicit NoteHits(uint32_t notes);
    void frame();
    // How many notes have been pressed.
    uint32_t pressed() const { return next_; }

private:
    uint32_t notes_, next_ = 0;
    struct Held {
        uint32_t buttons;
        int frames;
    };
    std::vector<Held> held_;
};

} // namespace chain
