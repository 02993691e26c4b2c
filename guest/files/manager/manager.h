// The asynchronous file manager, at their guest addresses.
#pragma once

#include "runtime/guest.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

// ---- shared records ----
// The one FileManager (88 bytes).
constexpr uint32_t FILE_MANAGER_ADDR = 0x128518;
constexpr uint32_t MGR_REQUESTS = 0;           // LinkedList of FileRequest
constexpr uint32_t MGR_INSTALL_ENTRIES = 16;   // LinkedList of InstallEntry
constexpr uint32_t MGR_ARENA_ID = 32;          // u16
constexpr uint32_t MGR_BUSY = 36;
constexpr uint32_t MGR_INSTALL_GAME_NAME = 40; // char[13]
constexpr uint32_t MGR_INSTALL_SAVE_NAME = 53; // char[20]
constexpr uint32_t MGR_EXCLUSIVE_OWNER = 76;
constexpr uint32_t MGR_MISSING_FLAG = 80;      // u8
constexpr uint32_t MGR_ALT_ERROR_FLAG = 81;    // u8
constexpr uint32_t MGR_VTABLE = 84;
constexpr uint32_t MGR_RECORD_SIZE = 88;

// LinkedList header (16 bytes).
constexpr uint32_t LIST_HEAD = 0;
constexpr uint32_t LIST_TAIL = 4;
constexpr uint32_t LIST_CACHE = 8;
constexpr uint32_t LIST_COUNT = 12;

// FileRequest (80 bytes).
constexpr uint32_t REQ_NEXT = 0;
constexpr uint32_t REQ_NAME = 4;
constexpr uint32_t REQ_NAME_HASH = 8;
constexpr uint32_t REQ_PARENT = 12;
constexpr uint32_t REQ_FD = 16;            // s32
constexpr uint32_t REQ_ARENA_ID = 20;      // u16
constexpr uint32_t REQ_DATA = 24;
constexpr uint32_t REQ_DATA_BORROWED = 28;
constexpr uint32_t REQ_IN_PLACE = 32;
constexpr uint32_t REQ_EXCLUSIVE = 36;
constexpr uint32_t REQ_MODE = 40;
constexpr uint32_t REQ_SIZE = 44;
constexpr uint32_t REQ_OFFSET = 52;        // s32
constexpr uint32_t REQ_STATUS = 56;
constexpr uint32_t REQ_STATE = 60;
constexpr uint32_t REQ_SAVED_STATE = 64;
constexpr uint32_t REQ_KIND = 68;
constexpr uint32_t REQ_LAST_ERROR = 72;
constexpr uint32_t REQ_OPEN_COUNT = 76;
constexpr uint32_t REQ_RECORD_SIZE = 80;

// What a request does once open.
constexpr uint32_t KIND_PLAIN = 0;     // load the whole file
constexpr uint32_t KIND_ARCHIVE = 1;   // 8-byte header pass, then the directory; kept open
constexpr uint32_t KIND_KEEP_OPEN = 2; // open only
constexpr uint32_t KIND_WINDOW = 3;    // read window into a caller's buffer

// How the open job builds the firmware path.
constexpr uint32_t PATH_DISC = 0;
constexpr uint32_t PATH_INSTALL = 1;
constexpr uint32_t PATH_SECOND = 2;
constexpr uint32_t PATH_DISC_AFTER_INSTALL = 3;

// IO states: 0-12 select a job, 13 is idle.
constexpr uint32_t IO_START = 0;
constexpr uint32_t IO_SEEK_WAIT = 1;
constexpr uint32_t IO_OPEN_WAIT = 2;
constexpr uint32_t IO_HEADER_WAIT = 4;
constexpr uint32_t IO_READ_WAIT = 5;
constexpr uint32_t IO_RESTART = 6;
constexpr uint32_t IO_ERROR_MESSAGE = 7;
constexpr uint32_t IO_ERROR_SECOND = 8;
constexpr uint32_t IO_ERROR_RESUME = 9;
constexpr uint32_t IO_FALLBACK_MESSAGE = 10;
constexpr uint32_t IO_REOPEN = 11;
constexpr uint32_t IO_DEFERRED_CLOSE = 12;
constexpr uint32_t IO_IDLE = 13;

// InstallEntry (24 bytes).
constexpr uint32_t INSTALL_NEXT = 0;
constexpr uint32_t INSTALL_NAME_HASH = 4;
constexpr uint32_t INSTALL_RECORD_SIZE = 24;

// ArchiveDirectory at the start of an archive's data: "AC", s16 count,
// u32 load size, then 12-byte entries {hash, offset, size}.
constexpr uint32_t DIR_ENTRY_COUNT = 2; // s16
constexpr uint32_t DIR_LOAD_SIZE = 4;
constexpr uint32_t DIR_ENTRIES = 8;
constexpr uint32_t DIR_ENTRY_SIZE = 12;
constexpr uint32_t DIR_MEMBER_HASH = 0;
constexpr uint32_t DIR_MEMBER_OFFSET = 4;
constexpr uint32_t DIR_MEMBER_SIZE = 8;

// PackedFileHeader: "Z", "C", s8 method, 0x94, u32 unpacked size, payload.
constexpr uint32_t PACK_METHOD = 2;        // s8
constexpr uint32_t PACK_UNPACKED_SIZE = 4;
constexpr uint32_t PACK_HEADER_SIZE = 8;
inline bool files_is_packed_header(uint32_t data) {
    return (int8_t)psp_read8(data) == 90 && (int8_t)psp_read8(data + 1) == 67 &&
           (int8_t)psp_read8(data + 3) == -108;
}

// Module data and neighbours, by guest address.
constexpr uint32_t FILES_ASYNC_RESULT_FLOOR = 0xE65E0; // s64, low word first
constexpr uint32_t FILES_FMT_DISC = 0xE65C0;           // one string
constexpr uint32_t FILES_FMT_SECOND = 0xE6568;         // one string
constexpr uint32_t FILES_FMT_INSTALL = 0xE65A4; // three strings

// Firmware open flags and permissions of the jobs' opens.
constexpr uint32_t FILES_OPEN_READ_ONLY = 1;
constexpr uint32_t FILES_OPEN_PERMISSIONS = 0x1FF;

// Firmware codes the jobs tell apart.
constexpr uint32_t FILES_ERR_ASYNC_BUSY = 0x80020329; // no dialog for this one
constexpr uint32_t FILES_ERR_BAD_FD = 0x80020323;

// The firmware's asynchronous poll answers 0 when the operation has ended.
// A bad descriptor will never end: that answer is a failure with its own
// code, not a pending operation, so one lost descriptor cannot hold back
// every request behind it. Any other non-zero answer is pending.
inline bool files_poll_failed(uint32_t v0) { return v0 == FILES_ERR_BAD_FD; }

// The signed 64-bit floor below which a finished operation has failed.
inline int64_t files_async_floor() {
    return (int64_t)(((uint64_t)psp_read32(FILES_ASYNC_RESULT_FLOOR + 4) << 32) |
                     psp_read32(FILES_ASYNC_RESULT_FLOOR));
}

// ---- shared by every file of the directory (the refusal log is in file_manager.cpp) ----
// Steps refused because they would read or write outside their record,
// through address 0, or loop without end on bad data; each kind is logged
// once ("files: ...") and counted.
enum FmRefusal {
    FM_REFUSE_NO_ARENA,       // creation with no current arena: the manager's arena is used
    FM_REFUSE_NO_RECORD,      // the 80-byte request record could not be allocated
    FM_REFUSE_NO_NAME,        // the name copy could not be allocated
    FM_REFUSE_WALK_LOST,      // a job removed both the visited request and the one before it
    FM_REFUSE_NO_ENTRY,       // an install entry could not be allocated
    FM_REFUSE_PARENT_LOOP,    // a parent chain longer than the request list
    FM_REFUSE_NO_BUFFER,      // the read buffer could not be allocated
    FM_REFUSE_NO_HEADER,      // an archive's full pass without its header block
    FM_REFUSE_SHORT_FILE,     // a header size beyond the bytes that were read
    FM_REFUSE_BAD_STREAM,     // a negative size from the bare DEFLATE decoder
    FM_REFUSE_NO_UNPACK,      // a block for the unpacked data could not be allocated
    FM_REFUSE_NO_ARCHIVE,     // member open on an archive that is not listed or not loaded
    FM_REFUSE_NO_MEMBER,      // member hash the directory does not list
    FM_REFUSE_MEMBER_OUTSIDE, // member bytes outside the archive's data
    FM_REFUSE_MEMBER_SHORT,   // stored member larger than its bytes in the archive
    FM_REFUSE_NO_BLOCK,       // a copy whose block could not be allocated
    FM_REFUSE_UNLISTED,       // a query that needs a listed handle
    FM_REFUSE_BAD_INDEX,      // directory lookup before the first entry or without a directory
    FM_REFUSE_CLOSE_CYCLE,    // an archive whose members list a request already being closed
    FM_REFUSE_KINDS,
};
void fm_refuse(FmRefusal kind, uint32_t a, uint32_t b);
uint32_t fm_refusals(FmRefusal kind);

// The error code a failed load hands to the IO error handler when a block
// for its data cannot be had: the firmware's own out-of-memory answer.
constexpr uint32_t FM_ERR_NO_MEMORY = 0x80020190;

// A word of a record.
inline uint32_t fm_field(uint32_t record, uint32_t at) { return psp_read32(record + at); }
// Frees a block on the game heap from the call site ret; the caller tests
// psp_cpu.unwind afterwards.
inline void fm_free(uint32_t block, uint32_t ret) {
    psp_cpu.gpr[PSP_A0] = sys::globals::HEAP;
    psp_cpu.gpr[PSP_A1] = block;
    psp_call_addr_at(sys::HEAP_DELETE, ret);
}

// ---- file_manager.cpp ----
// Request creation, the per-frame step with its case blocks, and the file
// manager's constructor, destructor and start-up.
void psp_func_00012434(); void psp_func_000122C0(); void psp_func_000122DC();
void psp_func_00012324(); void psp_func_00012338(); void psp_func_0001234C(); void psp_func_00012374();
void psp_func_00012388(); void psp_func_0001239C(); void psp_func_000123B0(); void psp_func_000123C4();
void psp_func_000123D8(); void psp_func_000123E4(); void psp_func_000123F8(); void psp_func_0001240C();
void psp_func_00012418(); void psp_func_00012420();
void psp_func_00010758(); void psp_func_00010794(); void psp_func_000107D0();

// ---- install_dir.cpp ----
// The install directory's names and the list of installed files.
void psp_func_00011FE0(); void psp_func_0001205C(); void psp_func_00012090();

// ---- error_jobs.cpp ----
// The jobs of states 10, 11 and 12 and the hand-down of a new descriptor.
void psp_func_00011F24(); void psp_func_0001213C(); void psp_func_00012184(); void psp_func_000121F0();
void psp_func_00011F78(); void psp_func_00011FA0(); void psp_func_0001222C();

// ---- read_jobs.cpp ----
// Buffer preparation, the read start, the state-5 job and the IO error handler.
void psp_func_00010AF0(); void psp_func_00010C34(); void psp_func_00010DDC();
void psp_func_000111A4(); void psp_func_00011280(); void psp_func_00010CB0(); void psp_func_00010D38();

// ---- unpack.cpp ----
// The unpacking step after a read and the method dispatch. The dispatch
// returns the new block in v0 (0 = nothing produced, keep `data`) and, for a
// load that failed (a corrupt bare DEFLATE stream, a block that could not be
// allocated), the error code in v1; v1 is 0 otherwise.
void psp_func_0001100C(); void psp_func_00011170(); void psp_func_00011190(); void psp_func_00010E00();

// ---- open_requests.cpp ----
void psp_func_000125C8(); void psp_func_00012964(); void psp_func_00012924(); void psp_func_000129A4();
void psp_func_00012AE4(); void psp_func_00012AA4(); void psp_func_00012CF8(); void psp_func_00012F44();
void psp_func_00012B48(); void psp_func_00012F84();
void psp_func_00012798(); void psp_func_000127DC(); void psp_func_000128AC(); void psp_func_00012984();
void psp_func_00012944(); void psp_func_000129E8(); void psp_func_000129F4(); void psp_func_00012A2C();
void psp_func_00012B04(); void psp_func_00012B24(); void psp_func_00012DA8(); void psp_func_00012DF4();
void psp_func_00012ECC(); void psp_func_00012694();

// ---- request_queries.cpp ----
void psp_func_000130BC(); void psp_func_000130DC(); void psp_func_00013118(); void psp_func_00013154();
void psp_func_00013184(); void psp_func_000131A4(); void psp_func_00013228(); void psp_func_00013274();
void psp_func_000132D4(); void psp_func_00012FEC(); void psp_func_00013014(); void psp_func_00012BDC();
void psp_func_00013074(); void psp_func_00013044(); void psp_func_0001332C(); void psp_func_0001333C();
void psp_func_00010844(); void psp_func_00010958(); void psp_func_0001099C(); void psp_func_0001080C();

// ---- dir_checks.cpp ----
void psp_func_00012C54(); void psp_func_00012CA0(); void psp_func_0001334C(); void psp_func_00013378();
void psp_func_000133C8();

// ---- open_jobs.cpp ----
void psp_func_000118F0(); void psp_func_00011B48(); void psp_func_00011BF0(); void psp_func_000119F8();
void psp_func_000114D0(); void psp_func_0001170C(); void psp_func_0001163C(); void psp_func_000116F4();
void psp_func_0001129C(); void psp_func_00011D1C();

// ---- dialog_jobs.cpp ----
void psp_func_00011D88(); void psp_func_00011DFC(); void psp_func_00011EE4();
