// The front-end's save profiles as the savedata utility sees them: the
// party maps of the game's save image and the copy of each save into the
// active profile's slot file.
#pragma once

#include <cstddef>
#include <cstdint>

// Size of the game's own save image.
constexpr size_t RIVO_SAVE_IMAGE_SIZE = 343864;

// Fills missing party maps of a loaded save image in place from the disc
// files under data_folder. 1 when it filled them (the caller writes the
// image back), 0 when they were present, -1 when it could not.
int rivo_save_ensure_party_maps(uint8_t* image, size_t size, const char* data_folder);

// Completes the party maps of an image the game is about to save and copies
// it to the active profile's slot file. 0 on success, -1 on failure; the
// caller saves the game's own file whatever the answer.
int rivo_save_on_game_write(uint8_t* image, size_t size);
