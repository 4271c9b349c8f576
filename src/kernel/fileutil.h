// fileutil.h — directories, file copies and file facts below the home
// directory. Paths are relative to the home directory, '/' separated; files
// are opened through the semaphore layer.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vm {

// Creates every directory of a relative path (lower-cased, at most 50
// characters). A plain file standing where a directory must go is renamed
// aside to name + ".bak". Paths that are absolute, contain "..", or use
// characters outside the call/board set are refused. 0 done, -1 refused or
// not created.
int xmkdir(const char* path);

// True for a relative path of call/board characters without "..".
bool safe_boxpath(const char* path);

// Index files are sequences of 128-byte records sorted by the mail file name
// in their first 7 characters. seek_fname searches by halving, seek_fname_all
// backwards from the end. Both return the time coded in the last record's
// name (the newest message) and set found_r. Found: the file is positioned at
// the start of the record. Not found: it is positioned at the last record
// read, at its start when that record's name is greater than the wanted one,
// behind it otherwise. record_r (129 bytes), when given, receives the last
// record read.
constexpr int INDEXRECORD = 128;
std::int32_t seek_fname(FILE* file, const char* name, int& found_r, int fallback,
                        char* record_r = nullptr);
std::int32_t seek_fname_all(FILE* file, const char* name, int& found_r, char* record_r = nullptr);

// Copies a file in blocks of 8192 bytes, yielding after each; the destination
// is written under a temporary name and renamed over the old one only when
// the copy is complete. 0 done, -1 failed (the old destination is kept).
int fcopy(const char* source, const char* destination);

long filesize(const char* path);              // 0 when missing
std::int32_t filetime(const char* path);      // mtime of a regular file; 0 missing or directory

// Sets a file's modification time from a DOS packed date and time (the local
// time of dostime); nothing for 0. 0 done, -1 failed.
int setfiletime(const char* path, std::uint32_t packed);

// Non-zero when the home drive has less than bytes / 1024 + 1000 kB free.
int disklow(long bytes);

} // namespace vm
