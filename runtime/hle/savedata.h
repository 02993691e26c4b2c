// The savedata utility dialog, performed at once against files under the
// data folder's memory-stick folder, and the status sequence that every
// utility dialog runs through.
#pragma once

#include <cstddef>
#include <cstdint>

// Values of a utility dialog's status word.
constexpr uint32_t UTILITY_STATUS_NONE = 0;
constexpr uint32_t UTILITY_STATUS_VISIBLE = 2;
constexpr uint32_t UTILITY_STATUS_QUIT = 3;
constexpr uint32_t UTILITY_STATUS_FINISHED = 4;

// The status sequence. The dialogs do their work in InitStart, so a game
// polling GetStatus after ShutdownStart sees "finished" once and then "none",
// which is how it knows the dialog is gone.
void utility_status_init_start(uint32_t* status);
void utility_status_update(uint32_t* status);
void utility_status_shutdown(uint32_t* status);
void utility_status_abort(uint32_t* status);
// The value to report; a reported "finished" becomes "none".
uint32_t utility_status_report(uint32_t* status);

// Result codes written into the savedata parameter block.
constexpr uint32_t SAVEDATA_ERR_NO_DATA = 0x80110307;
constexpr uint32_t SAVEDATA_ERR_NO_DATA_LATE = 0x80110327;
constexpr uint32_t SAVEDATA_ERR_WRITE = 0x80110381;
constexpr uint32_t SAVEDATA_ERR_WRITE_LATE = 0x80110321;

// Creates the folders on the way to path, then replaces the file with the
// length bytes of data through a temporary file in the same folder, so a
// failing write leaves the previous file whole. 0 on success, -1 with errno
// telling why when the file could not be written completely or the path
// names something other than a regular file.
int savedata_write(const char* path, const void* data, size_t length);

// Size of the game's own save image: the save the profiles keep a copy of.
constexpr size_t RIVO_SAVE_IMAGE_SIZE = 343864;

// What the save profiles above lend the utility for the game's own save.
// They install it at start-up; until then a loaded image is taken as it is
// (party maps present), a game save makes no profile copy (-1) and its end
// is not reported.
struct SaveProfileHooks {
    // Fills missing party maps of a loaded image in place: 1 filled (the
    // image is written back), 0 present, -1 could not.
    int (*ensure_party_maps)(uint8_t* image, size_t size, const char* data_folder);
    // Before the game's save is written: 0, or -1 (saved all the same).
    int (*on_game_write)(uint8_t* image, size_t size);
    // After it: whether the write succeeded.
    void (*game_write_done)(int ok);
};
// Replaces the table; a null member keeps its default answer.
void savedata_install_profile_hooks(const SaveProfileHooks& hooks);

// Back to no dialog and no failed write being counted (tests).
void savedata_reset();

void hle_SavedataInitStart();
void hle_SavedataUpdate();
void hle_SavedataShutdownStart();
void hle_SavedataGetStatus();
