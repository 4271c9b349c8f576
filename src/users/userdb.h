// userdb.h — the user database: "users4.vmr" (640-byte records, record 0 the
// placeholder "DUMMY", so record number 0 means "none") with the hash file
// "userh2.vmr" (65536 slots of 4 bytes: the first record of the chain of
// calls with that hash, 0 = none), a one-record cache, and the per-call
// queries of the other subsystems.
//
// Both files are opened at the start of each operation and closed at its end.
// "users4.vmr" and every copy of it hold passwords and are created mode 0600.
#pragma once

#include "users/user.h"

#include <cstdint>

namespace vm {

int userinit();
int loaduser(const char* call, user_t* u, int create);   // 1 found or created, 0 not
void saveuser(user_t* u);
int newuser(user_t* u, int datafile, int hashfile);      // shared-file handles; 1 done
void userdefaults(const char* call, user_t* u);
void clearusercache();
int reorguser(int purge);                                 // 1 done, 0 not
std::uint16_t callhash(const char* call);
void usersearch(char* args);                              // USERS
void listcalls(const char* pattern, int loggedonly);
int quotacheck();
int usersfile_newformat();                                // 1 converted, 0 not
int userhashconvert();                                    // 1 converted, 0 not

// Byte-exact record codec: 640 bytes, little-endian. user_encode returns the
// number of bytes its field walk covers (USER_RECSIZE); user_decode cuts
// every string to fit its field.
int user_encode(const user_t& u, std::uint8_t out[USER_RECSIZE]);
void user_decode(const std::uint8_t in[USER_RECSIZE], user_t& u_r);

// Per-call queries (a scratch record; an invalid call gives 0 / empty).
int getttypw(const char* call, char* out);               // out: 9 bytes; 1 when set
int getnopurge(const char* call);
int getfwddelay(const char* call);
const char* getufwd(const char* call);
std::int32_t getmybbstime(const char* call);
int getreadlock(const char* call);
void countmailrcvd(const char* call);
void countmailsent(const char* call);
int mybbsquery(const char* call, char* mybbs, int mode); // mybbs: 40 bytes
void setwpname(const char* call, const char* name);
void setwpqth(const char* call, const char* qth);
void setwpzip(const char* call, const char* zip);
const char* nametext(const char* call, int paren);
int ishomebbs(const char* call, std::int32_t* lastlogin);
int get_newcall(const char* call, char* buffer);         // buffer: 7 bytes

// ---- internals shared by users/*.cpp and their tests ---------------------------

constexpr int USERHASH_SLOTS = 65536;
constexpr long USERHASH_SIZE = USERHASH_SLOTS * 4L;
constexpr int USER_MAXSTEPS = 500;          // longest chain walk before "loop"

// A string field of the record: its offset and size (terminator included).
struct user_strfield { const char* name; int offset; int size; };
extern const user_strfield user_strings[];
extern const int user_nstrings;
// Length of the string at offset within size bytes; size when unterminated.
int user_rawlen(const std::uint8_t* in, int offset, int size);

// The two files of one operation, as shared-file handles (-1 = closed).
struct userfiles { int data = -1; int hash = -1; };
int us_open(userfiles& f);                  // 0, or -1 (traced)
void us_close(userfiles& f);

int user_read(int handle, std::uint32_t recno, user_t& u_r);          // 0, or -1
int user_write(int handle, std::uint32_t recno, const user_t& u);     // 0, or -1
int hash_read(int handle, std::uint16_t slot, std::uint32_t& recno_r); // 0, or -1
int hash_write(int handle, std::uint16_t slot, std::uint32_t recno);  // 0, or -1
long handle_size(int handle);                                         // -1 on error
int hashinit(int handle);                                             // 0, or -1
// Walks the chain of `call` (upper case): 1 found (u_r filled), 0 not
// found, -1 the walk was stopped (read error or loop, traced).
int user_find(int data, int hash, const char* call, user_t& u_r);

// Creates (or truncates) a file with mode 0600 before the shared-file layer
// opens it. 0, or -1.
int create_private(const char* path);
// Stamp for `loadtime`: now, but always later than the last reorganisation.
std::int32_t user_loadstamp();
std::int32_t lastreorg();
void set_lastreorg(std::int32_t t);       // at the end of a reorganisation
void cache_put(const user_t& u);

} // namespace vm
