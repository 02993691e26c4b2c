// The front-end's save profiles as the savedata utility sees them: the
// party maps of the game's save image and the copy of each save into the
// active profile's slot file.
#pragma once

#include "runtime/hle/savedata.h"  // RIVO_SAVE_IMAGE_SIZE

#include <cstddef>
#include <cstdint>

constexpr int RIVO_SAVE_SLOTS = 5;

// One save profile as the overlay lists it.
struct SaveSlotInfo {
    int exists;       // the profile file exists with the right size
    int active;       // the active profile (also when its file is missing)
    int full_unlock;  // all 300 unlock bytes are 0xFF
    int party_maps;   // the party-map marker is present
    char name[32];    // the player name in ASCII, NUL-terminated
};

struct ControlsConfig;

// Start-up, with the data folder and the profile chosen in controls.cfg.
// A profile update that a crash interrupted is finished first (its profile
// becomes the active one), and the temporary files of crashed writes in
// the save folders are removed.
void rivo_save_init(const char* root, int active);
// Start-up as the program does it: rivo_save_init with the record's
// active_slot and, when that finished a profile switch, the record and the
// controls file at cfg_path take the switch's profile. The temporary files
// of a crashed controls write beside cfg_path are removed.
void rivo_save_start(const char* root, ControlsConfig* cfg, const char* cfg_path);
// 1 while a profile switch waits for controls.cfg to name its profile.
int rivo_save_switch_pending();
// controls.cfg now names active_slot: a switch to that profile is complete.
void rivo_save_settings_written(int active_slot);
// The savedata firmware's RIV2DAT write after rivo_save_on_game_write
// (ok: it succeeded) completes the game save.
void rivo_save_game_write_done(int ok);
int rivo_save_get_active_slot();
int rivo_save_get_slot_info(int slot, SaveSlotInfo* info);
int rivo_save_select_slot(int slot);
int rivo_save_create_slot(int slot, int full_unlock);
int rivo_save_apply_full_unlock(int slot);
int rivo_save_delete_slot(int slot);
// The built-in checks on a scratch data folder: the number that failed.
int rivo_save_run_self_tests();
// The data folder the profiles live under ("work/data" until
// rivo_save_init names one); the party maps' default disc folder.
const char* rivo_save_data_root();
// Blocks until no save or profile write is in progress and keeps new ones
// from starting; for the restart, which ends the process afterwards.
void rivo_save_quiesce();
// For tests: writes are allowed again and the root, the active slot and the
// pending switch are as at program start.
void rivo_save_reset_for_tests();

// Whole-file helpers: 0, or -1 (nothing handed out on failure; the caller
// frees *data with free()).
int read_entire_file(const char* path, uint8_t** data, size_t* size);
int write_entire_file(const char* path, const void* data, size_t length);

// Fills missing party maps of a loaded save image in place from the disc
// files under data_folder. 1 when it filled them (the caller writes the
// image back), 0 when they were present, -1 when it could not.
int rivo_save_ensure_party_maps(uint8_t* image, size_t size, const char* data_folder);

// Completes the party maps of an image the game is about to save and copies
// it to the active profile's slot file. 0 on success, -1 on failure; the
// caller saves the game's own file whatever the answer.
int rivo_save_on_game_write(uint8_t* image, size_t size);
