// defaults.h — the default data files the box ships (every file below data/
// in the source tree, embedded into the program when it is built) and their
// installation into a new or incomplete home directory.
#pragma once

namespace vm {

struct default_file {
    const char* name;              // path below the home directory, '/' separated
    const unsigned char* bytes;
    unsigned size;
};

// The embedded files, ended by an entry with a null name (generated at build
// time from data/).
extern const default_file default_files[];

// Writes every embedded file that is missing in the home directory (the
// current directory), creating its directories; an existing file is never
// touched. Each file is written under a temporary name and renamed into
// place. Returns the number of files written, -1 when one could not be.
int install_defaults();
int install_files(const default_file* files);   // the same for any table (tests)

} // namespace vm
