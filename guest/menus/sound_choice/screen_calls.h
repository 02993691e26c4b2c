// What the sound choice, text roll and records screens share: the MenuScreen
// header, the neighbours every one of them calls at their guest addresses,
// and the argument and bundle-source helpers of their inits.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/screens/exports.h"

#include <initializer_list>

// ---- the MenuScreen header (offsets) ------------------------------------------

// ---- globals ----------------------------------------------------------------------
constexpr uint32_t MS_BUNDLE_PRIORITY = 2000;

// Pad bits.
constexpr uint32_t MS_UP = 0x10, MS_RIGHT = 0x20, MS_DOWN = 0x40, MS_LEFT = 0x80, MS_L = 0x100, MS_R = 0x200,
                   MS_TRIANGLE = 0x1000, MS_CIRCLE = 0x2000, MS_CROSS = 0x4000, MS_SQUARE = 0x8000;

// The menu screens' constructor head: the MenuScreen base part.
bool ms_base_construct(uint32_t obj, uint32_t fn, uint32_t& site);
// The deleting destructor all three screens share in shape: back to the
// base class table and, with flags bit 0, back to the Heap.
bool ms_delete(uint32_t obj, uint32_t flags, uint32_t fn, uint32_t& site);
// Init's common head: the header words, the page's rows, and the layout
// bundle started from the scene's package source or by name.
bool ms_init_head(uint32_t obj, uint32_t rows, uint32_t bundle, uint32_t fn, uint32_t& site);
