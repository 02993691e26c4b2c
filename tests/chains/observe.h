// What a chain observes, written down so that two runs of it can be
// compared: one under each poison pattern. Module data that no builder
// planted reads as a different word under the other pattern, so a chain
// that reads it as a plain value (a count, a channel, a colour, a duration)
// shows different frames, logs, files or checks, where the poison's
// failures (a call through it, a pointer, a text) do not catch it.
//
// A run records when RIVO_CHAIN_OBSERVE names a folder: the test program
// and every child it forks append one line per observation to
// `observed.txt` there (digests of frames, logs and files; the checks that
// failed; how each child ended), the first as it happens, so a child that
// dies keeps what it noted. The frames and the logs of each child are kept
// beside it, for naming the first difference.
//
// RIVO_CHAIN_TWO_POISONS=1 makes the test program a driver instead: it runs
// itself with the same arguments under the first pattern (the chain's own
// run, its output passed on), then under the second, and fails when the
// two recorded different observations, naming them.
#pragma once

#include "child_process.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace chain::observe {

// Whether this run records.
bool recording();

// In the test program, before the tests run: the checks that fail and the
// end of each test are recorded.
void watch_checks();

// A child: its number, given before the fork; the child takes it on
// first; after it has ended, the parent notes how, its frames and its log.
void child_starting();
void entered_child();
void child_ended(const ChildEnd& end);

// Child side: the log file the services write to, each frame shown, each
// vertical blank the game's thread waits for, and each time it is held at
// one because a wait of the test ended (ChainHost::run_until). What the log
// gets after the last hold is left out: the game's other threads go on
// while its own is held, as far as the host's turns let them; what they log
// in the game's last frame may be missing from the other run (observe.cpp).
void child_log(const std::filesystem::path& log);
void frame(uint64_t vblank, uint64_t hash);
void game_vblank();
void game_stopped();

// Every file of a chain's folder as its test leaves it (the module file
// aside, which differs by its poison).
void folder(const std::filesystem::path& dir, const std::filesystem::path& module_file);

// A log with the poison words in it, of either pattern, written as the
// address they were read from, and the chains' temporary folders as
// "<folder>".
std::string normalised_log(const std::string& text);
// The address of the first poison word `line` prints (in hexadecimal or
// decimal), or 0. A poison word in a log is module data no builder planted,
// read as a plain value (a channel, a count) by the code that printed it.
uint32_t printed_poison(const std::string& line);
// A normalised log as two runs of a chain compare it: its lines sorted,
// without those that tell how the host scheduled the threads.
std::string comparable_log(const std::string& text);

// For a chain that reads unplanted data on purpose, where what it logs
// shows the poison's bytes: its logs are left out from here on.
void log_not_compared();

// The driver: true when RIVO_CHAIN_TWO_POISONS asks for it.
bool two_poisons_asked();
// Runs the program twice as above; the exit code of the whole.
int two_poisons(int argc, char** argv);

} // namespace chain::observe
