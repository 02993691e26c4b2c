// The chain host: the game's real code of every directory together, on a
// module image and a disc the test made, with the project's firmware
// stand-ins, started the way the program starts it. No guest entry is
// faked.
//
// A chain runs in a child process (`in_child`): the game's threads never
// end, and the program itself ends the process once the game has run. In
// the child the services log to a file; a chain fails on any miss report,
// any refused step of a guard, any bad memory access and any abort.
#pragma once

#include "chains/disc.h"
#include "chains/module_image.h"
#include "child_process.h"
#include "temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace chain {

namespace fs = std::filesystem;

// One press of the scripted pad: `buttons` (the controller's bits) held
// from vertical blank `frame` for `frames` vertical blanks. The game reads
// the pad once a frame of its own, and under load a frame can take more
// than one vertical blank: eight of them (well short of the pad's repeat
// delay) make sure a press is read.
struct Press {
    uint64_t frame;
    uint32_t buttons;
    uint32_t frames = 8;
};

// The text of the controller stand-in's input script for these presses.
std::string pad_script(const std::vector<Press>& presses);

// One frame the game showed: the vertical blank in which the display
// published it, a hash of its pixels (480x272 RGBA words) and a hash of the
// depth buffer the GE draws with at that moment (its 480x272 16-bit values,
// each a word; 0 while no depth buffer is set), so that a renderer that
// gets the picture right and the depth wrong shows too.
struct Frame {
    uint64_t vblank;
    uint64_t hash;
    uint64_t depth = 0;
    bool operator==(const Frame&) const = default;
};

// The hash a frame of these pixels gets.
uint64_t frame_hash(const uint32_t* pixels, size_t n);

// Frames as the text a chain hands from its child to the test: one
// "vblank hash depth" line per frame.
std::string frames_text(const std::vector<Frame>& frames);
std::vector<Frame> frames_from_text(const std::string& text);

class ChainHost {
public:
    explicit ChainHost(const char* name = "rivo2_chain");
    // Notes the folder's files when the run is observed (observe.h).
    ~ChainHost();

    // The data folder: module/eboot.elf, the disc's files, ms/ for saves.
    fs::path data() const { return dir_ / "data"; }
    ModuleImage& module() { return module_; }
    Disc disc() const { return Disc(data()); }
    void pad(const std::vector<Press>& presses) { presses_ = presses; }
    // The render back-end `start` selects: "software" (the default) or
    // "vulkan". The Vulkan one draws off-screen and writes its frames back to
    // guest memory; `start` fails when it cannot be set up.
    void renderer(const std::string& name) { renderer_ = name; }
    // Before `start`: the frames whose pixels are kept (the predicate gets
    // the frame's index in `frames` and the frame).
    void keep_pixels(std::function<bool(size_t, const Frame&)> which) { keep_ = std::move(which); }
    // Before `start`: a function the game's thread runs each time the
    // display publishes a frame (with the vertical blank), between the
    // game's frames: what it sets on the pad the game reads in its next
    // frame, where a host-thread press lands only when the host thread
    // next gets to run.
    void each_frame(std::function<void(uint64_t)> fn) { each_ = std::move(fn); }
    // Before `start`: the host thread's turns while it waits, and the
    // game's while it stays parked at a vertical blank, move no guest time,
    // so that the guest time at each vertical blank is the same on every
    // run: for a chain whose frames follow guest time (the play's notes
    // scroll by the time a frame took). Otherwise each of those turns
    // parks for a tick of guest time.
    void steady_guest_time() { steady_ = true; }
    // Before `start`: a fault line does not end the chain, for a chain that
    // lets the game fail on purpose (or past the point it checks) and looks
    // at the log itself.
    void let_faults_run_on() { end_at_fault_ = false; }

    // Writes the module image as data/module/eboot.elf; its path. `start`
    // writes it when it has not been written yet.
    fs::path write_module();
    // The folder the chain's own files go to (the log, captures), beside
    // the data folder.
    const fs::path& folder() const { return dir_.path(); }

    // Writes the module file and starts the program's services on the data
    // folder as the program does (memory, module, firmware, the file root,
    // the game's functions, the renderer), then enters the module; from then
    // on every frame the display publishes is collected.
    // Only in the child.
    void start();
    // Lets the game's threads run until `until` answers true (checked after
    // every yield of the host thread) or `frames` vertical blanks have been
    // counted; true when `until` answered true.
    // A chain that has failed a check, or whose log has shown a fault line
    // (see `faults`; the log is read at every vertical blank), ends there:
    // the child exits with a failure at once instead of running on to the
    // frame limits of its waits, which a broken chain would all reach.
    bool run_until(uint64_t frames, const std::function<bool()>& until);
    void run_frames(uint64_t frames) { run_until(frames, {}); }
    // Holds `buttons` on the pad as the front-end's input would, for
    // `frames` vertical blanks, then releases them for as many: a press at
    // the moment a chain has reached, where the scripted pad's fixed
    // frames cannot know when the game is ready for it.
    void press(uint32_t buttons, uint64_t frames = 6);

    // Every frame the display published since `start`, in order.
    std::vector<Frame> frames() const;
    // The pixels of frame `index` when `keep_pixels` chose it, else empty.
    std::vector<uint32_t> pixels(size_t index) const;

    // What the services have logged so far.
    std::string log() const;
    // The lines of the log that show a fault: refused steps, bad accesses,
    // miss reports, unimplemented firmware calls, and text or a number
    // read from unplanted module data.
    std::vector<std::string> faults() const;
    // A gtest failure for every fault line.
    void expect_no_faults() const;

    // The program itself, rivo2_main, in a child process on the module and
    // the data folder, started as a user starts it: the dummy SDL drivers,
    // the virtual clock, the services' log on, the software renderer, empty
    // controls.cfg and keymap.txt beside the data folder, then `args`.
    // `prepare` runs in the child first. Its standard error goes to
    // `program_log()`, its standard output to "program.out" beside it.
    ChildEnd run_program(const std::vector<std::string>& args, const std::function<void()>& prepare = {},
                         int timeout_s = 240);
    fs::path program_log() const { return dir_.path() / "program.log"; }

    // chain::in_child, with the end of the services' log shown when the
    // chain fails.
    void in_child(const std::function<void()>& body, int timeout_s = 240);

    // The module entry the image is written with: an address in the code
    // range that no translated function takes.
    static uint32_t entry();

private:
    TempDir dir_;
    ModuleImage module_;
    std::vector<Press> presses_;
    std::string renderer_ = "software";
    std::function<bool(size_t, const Frame&)> keep_;
    std::function<void(uint64_t)> each_;
    bool steady_ = false;
    bool end_at_fault_ = true;
    fs::path module_path_; // written already, by write_module
    bool started_ = false;
};

using ::ChildEnd;

// The lines of a services' log that show a fault (see ChainHost::faults).
std::vector<std::string> fault_lines(const std::string& log);

// Whether a Vulkan device can be set up here, found out once in a child
// process (a device made in the test's own process would not survive the
// fork of the next chain).
bool vulkan_available();

// Runs `body` in a child process and waits at most `timeout_s` seconds. A
// child that returns from `body` exits with 1 when a check failed in it.
ChildEnd run_child(const std::function<void()>& body, int timeout_s = 240);

// run_child, and the calling test fails when the child failed a check,
// ended abnormally or ran out of time.
void in_child(const std::function<void()>& body, int timeout_s = 240);

} // namespace chain
