// The file-manager firmware over host files: guest device paths mapped into
// the data folder, the descriptor and directory tables, the synchronous file
// calls, and (io_async.cpp) the asynchronous calls, the raw disc device and
// device control.
#pragma once

#include <cstddef>
#include <cstdint>

// Firmware start-up: the tables cleared, the root ".", start sectors from the
// working folder's "disc_lba.txt".
void psp_io_init();
// Enters the thirteen file-manager functions into the firmware call table.
void psp_io_register();
// For tests only: the save and read trace switches are read again on their
// next use.
void psp_io_reset_switches_for_tests();
// For tests only: a slow disc under one file. Every asynchronous read of a
// file whose guest path ends with `name` is still under way at its first
// `polls` polls: sceIoPollAsync answers 1 and writes no result. nullptr or
// 0 polls: every operation is finished at its first poll, as always
// otherwise. psp_io_init ends the hold.
void psp_io_hold_reads_for_tests(const char* name, uint32_t polls);
// For tests only: the polls answered 1 since the hold was set.
uint32_t psp_io_held_polls_for_tests();

// The data folder becomes the root (nullptr means "."), then its
// "disc_lba.txt" is read over the start sectors. A folder name longer than
// 511 characters is refused: -1, and root and table stay as they were.
int psp_io_set_root(const char* folder);
const char* psp_io_root();

// Writes name with every character that host file names cannot hold as '%'
// and two upper-case hex digits. Returns 0; -1 with out = "" when name is
// empty, capacity is below 5 or the escaped name does not fit whole (a cut
// name could be some other existing file, so the caller must not use it).
int psp_io_escape_name(const char* name, char* out, size_t capacity);

constexpr size_t PSP_IO_HOST_PATH = 1024;

// Guest path to host path under the root's device folder. "." and ".." are
// resolved by the text alone and never climb above the device folder.
// Returns 0, or -1 with host_path = "" when the result would not fit in
// PSP_IO_HOST_PATH (1023 characters and the NUL).
int psp_io_map_path(const char* guest_path, char* host_path);

// ---- shared by the synchronous and asynchronous halves ---------------------

constexpr uint32_t PSP_IO_FIRST_FD = 3;
constexpr uint32_t PSP_IO_FILES = 64;
constexpr uint32_t PSP_IO_SECTOR = 2048;

constexpr uint32_t PSP_IO_ERR_NOT_FOUND = 0x80010002;
constexpr uint32_t PSP_IO_ERR_IO = 0x80010005;
constexpr uint32_t PSP_IO_ERR_ACCESS = 0x8001000D;
constexpr uint32_t PSP_IO_ERR_INVALID = 0x80010016;
constexpr uint32_t PSP_IO_ERR_NO_SLOT = 0x80010018;
constexpr uint32_t PSP_IO_ERR_BAD_ADDRESS = 0x80020130;
constexpr uint32_t PSP_IO_ERR_NO_MEMORY = 0x80020190;
constexpr uint32_t PSP_IO_ERR_BAD_FD = 0x80020323;
constexpr uint32_t PSP_IO_ERR_SEEK = 0xFFFFFFFF;

struct PspDiscArchive {
    const char* guest_path;
    uint64_t start_sector;
};
constexpr int PSP_IO_DISC_ARCHIVES = 4;
// The four disc archives in table order.
const PspDiscArchive* psp_io_disc_archives();

// 1 while descriptor fd (3..66) is open.
int psp_io_fd_open(uint32_t fd);
// The guest path descriptor fd was opened with (its first 95 characters),
// or nullptr when it is not open.
const char* psp_io_fd_path(uint32_t fd);
// The IO trace switch of the read paths, looked up once.
int psp_io_trace_reads();

// Reads up to length bytes of the raw disc device at *sector into buffer and
// moves *sector past them; returns the byte count (0 when no archive holds
// the sector or its file does not open). The caller holds the IO lock.
size_t psp_io_raw_read(uint64_t* sector, uint8_t* buffer, uint32_t length);
// Every kept asynchronous result back to 0.
void psp_io_async_reset();

// Firmware handlers.
void hle_Open();
void hle_OpenAsync();
void hle_Close();
void hle_Read();
void hle_ReadAsync();
void hle_Write();
void hle_Lseek();
void hle_LseekAsync();
void hle_WaitAsync();
void hle_Getstat();
void hle_Devctl();
void hle_Dopen();
void hle_Dclose();
