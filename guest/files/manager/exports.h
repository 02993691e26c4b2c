// The file manager's entries that the other directories call. a0 is the file manager; a handle is
// the name hash of the file.
#pragma once

#include <cstdint>

namespace files_manager {

constexpr uint32_t FILE_MANAGER_INIT = 0x000107D0;  // a0 = file manager (a1, a2 unused)
constexpr uint32_t SET_INSTALL_NAMES = 0x00011FE0;  // a1 = game name, a2 = save name, a3 = install table
constexpr uint32_t FILE_MANAGER_STEP = 0x000122C0;  // a0 = file manager: the per-frame step
constexpr uint32_t OPEN_PATH = 0x000125C8;  // a1 = path, a2 = arena, a3 = kind; v0 = handle
constexpr uint32_t OPEN_MEMBER_BY_HASH = 0x00012798;  // a1 = member hash, a2 = archive, a3 = arena, t0 = kind, t1 = name or 0
constexpr uint32_t OPEN_MEMBER = 0x000128AC;  // a1 = member name, a2 = archive, a3 = arena, t0 = kind; v0 = handle
constexpr uint32_t OPEN_ARCHIVE = 0x00012924;  // a1 = path, a2 = arena: kind 1, the directory read, the file kept open
constexpr uint32_t OPEN_ARCHIVE_MEMBER = 0x00012944;  // a1 = member name, a2 = archive, a3 = arena: kind 1
constexpr uint32_t OPEN_PLAIN = 0x00012964;  // a1 = path, a2 = arena: kind 0, the whole file
constexpr uint32_t OPEN_PLAIN_MEMBER = 0x00012984;  // a1 = member name, a2 = archive, a3 = arena: kind 0
constexpr uint32_t OPEN_ARCHIVE_IN_PLACE = 0x00012AA4;  // a1 = path, a2 = arena: kind 1, read in place
constexpr uint32_t OPEN_PLAIN_IN_PLACE = 0x00012AE4;  // a1 = path, a2 = arena: kind 0, read in place
constexpr uint32_t OPEN_PLAIN_MEMBER_IN_PLACE = 0x00012B04;  // a1 = member name, a2 = archive, a3 = arena
constexpr uint32_t OPEN_PLAIN_MEMBER_BY_HASH_IN_PLACE = 0x00012B24;  // a1 = member hash, a2 = archive, a3 = arena
constexpr uint32_t OPEN_NEW_KEEP_OPEN = 0x00012B48;  // a1 = path: always a new request, opened and not read
constexpr uint32_t RESTART_READ_WINDOW = 0x00012BDC;  // a1 = handle, a2 = buffer, a3 = bytes, t0 = position; v0 = handle or 0
constexpr uint32_t CHECK_DIRECTORY = 0x00012C54;  // a1 = name; v0 = 1 when the directory opens
constexpr uint32_t OPEN_PATH_SECOND_FORM = 0x00012CF8;  // a1 = path, a2 = arena, a3 = kind: the second path form
constexpr uint32_t OPEN_MEMBER_SECOND_FORM = 0x00012ECC;  // a1 = member name, a2 = archive, a3 = arena, t0 = kind
constexpr uint32_t OPEN_ARCHIVE_SECOND_FORM = 0x00012F44;  // a1 = path, a2 = arena: kind 1, the second path form
constexpr uint32_t OPEN_NEW_KEEP_OPEN_SECOND_FORM = 0x00012F84;  // a1 = path: as OPEN_NEW_KEEP_OPEN, the second path form
constexpr uint32_t WAIT = 0x00012FEC;  // a1 = handle: blocks until the status is not 0
constexpr uint32_t CLOSE = 0x00013044;  // a1 = handle
constexpr uint32_t SET_EXCLUSIVE = 0x00013074;  // a1 = handle
constexpr uint32_t STATUS = 0x000130BC;  // a1 = handle; v0 = status (the request must be listed)
constexpr uint32_t STATUS_OR_READY = 0x000130DC;  // a1 = handle; v0 = status, 1 when not listed
constexpr uint32_t STATUS_OR_NONE = 0x00013118;  // a1 = handle; v0 = status, -1 when not listed
constexpr uint32_t STATUS_NOTE_MISSING = 0x00013154;  // a1 = handle; v0 = status, 1 and the missing flag set when not listed
constexpr uint32_t SIZE = 0x00013184;  // a1 = handle; v0 = data size
constexpr uint32_t LOAD_RESULT = 0x000131A4;  // a1 = handle; v0 = 0 ready, -2 loading, -1 not listed, or the error
constexpr uint32_t DATA = 0x00013228;  // a1 = handle; v0 = data when ready, else 0
constexpr uint32_t IS_LISTED = 0x00013274;  // a1 = handle; v0 = 1 or 0
constexpr uint32_t MEMBER_HASH = 0x000132D4;  // a1 = loaded archive, a2 = entry index; v0 = member handle or 0
constexpr uint32_t WALK_REQUESTS = 0x0001332C;  // walks the request list and does nothing else
constexpr uint32_t CHECK_DIRECTORY_PAIR = 0x0001334C;  // a1 = first name, a2 = second name; v0 = 1 when the directory opens

// ---- the records other directories read and write ----

namespace file_manager {
constexpr uint32_t MISSING_FLAG = 0x50; // u8
constexpr uint32_t ALT_ERROR_FLAG = 0x51; // u8
} // namespace file_manager

namespace globals {
constexpr uint32_t FILE_MANAGER = 0x128518;
constexpr uint32_t FILE_MANAGER_MISSING_FLAG = 0x128568; // u8
constexpr uint32_t FILE_MANAGER_ALT_ERROR_FLAG = 0x128569; // u8
} // namespace globals

} // namespace files_manager
