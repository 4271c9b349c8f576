/*
 * Turns the command line into flags in the shared box record and settles the working directory.
 * startoptions reads all arguments before it acts on /F, and then calls enter_home first, because
 * filecount creates its probe files in the current directory. enter_home also records the
 * resulting path in box.home.
 */
#include "kernel/options.h"

#include "kernel/box.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vm {

namespace {
const char usage_text[] =
    " /C  use only 25 display lines (no VGA screen)\n"
    " /M  use monochrome color set (for LCD display)\n"
    " /N  do not write into video memory\n"
    " /F  shows maximum of accessible file handles\n"
    "Note: the radio and network ports are configured in l2ports.vmr.\n";

void banner() {
    printf("Velomar packet-radio mailbox V1.07b3\n");
    printf("for Linux; home directory from VELOMAR_HOME, else the current directory\n");
}
} // namespace

// Keeps every probe file open until fopen fails or 100 are reached, then closes and removes them.
// Descriptors open beforehand are not counted.
int filecount() {
    FILE* files[100];
    int n = 0;
    char name[16];
    for (; n < 100; ++n) {
        snprintf(name, sizeof name, "$$%d.$$$", n);
        files[n] = fopen(name, "wb");
        if (!files[n]) break;
    }
    for (int i = 0; i < n; ++i) {
        fclose(files[i]);
        snprintf(name, sizeof name, "$$%d.$$$", i);
        remove(name);
    }
    return n;
}

int startoptions(int argc, char** argv) {
    banner();
    bool count_files = false;
    for (int i = 1; i < argc; ++i) {
        // Looks only at the second character, so "/C", "-c" and "/color" mean the same. An empty
        // argument gives 0 and ends in the usage text.
        const char opt = char(toupper(static_cast<unsigned char>(argv[i][0] ? argv[i][1] : 0)));
        switch (opt) {
        case 'C': box.opt_c25 = true; break;
        case 'M': box.opt_mono = true; break;
        case 'N': box.opt_novideo = true; break;
        case 'F': count_files = true; break;
        default:
            printf("\n%s [/C] [/M] [/F]\n", argv[0]);
            fputs(usage_text, stdout);
            return 0;
        }
    }
    if (count_files) {
        if (enter_home() != 0) return 1;
        printf("FILES=%d\n", filecount());
        return 0;
    }
    return -1;
}

int enter_home() {
    const char* env = getenv("VELOMAR_HOME");
    // An empty variable counts as unset.
    if (env && *env) {
        if (chdir(env) != 0) {
            fprintf(stderr, "velomar: cannot enter home directory %s: %s\n", env, strerror(errno));
            return -1;
        }
    }
    // A failing getcwd leaves the path empty but is not reported as an error.
    if (!getcwd(box.home, sizeof box.home)) box.home[0] = 0;
    return 0;
}

} // namespace vm
