#include "frontend/save_profiles.h"

// Waits for the save-profile work. Until then the party maps are never
// filled: the answer is that of a missing disc file, so the loaded image
// stays as read and nothing is written back.
int rivo_save_ensure_party_maps(uint8_t* image, size_t size, const char* data_folder) {
    (void)image;
    (void)size;
    (void)data_folder;
    return -1;
}

// Waits for the save-profile work. Until then no slot file is written and
// the copy reports failure, which the savedata write path ignores.
int rivo_save_on_game_write(uint8_t* image, size_t size) {
    (void)image;
    (void)size;
    return -1;
}
