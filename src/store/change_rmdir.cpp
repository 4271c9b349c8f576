// change_rmdir.cpp — removing a board directory that no longer holds a
// message; an emptied sub-board of TMP also leaves the board tree.
#include "store/read.h"

#include "config/params.h"
#include "kernel/fileutil.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/board.h"

#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace vm {

namespace {

constexpr std::size_t MAXPATH = 40;
constexpr std::size_t MAILNAME = 7;

// Whether the directory holds a mail file (a 7-character name).
bool holds_mail(const char* directory)
{
    DIR* d = opendir(directory);
    if (!d) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        if (std::strlen(e->d_name) == MAILNAME) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

} // namespace

int rmemptydir(const char* directory)
{
    setfuncname("rmemptydir");
    if (!directory) return 0;
    const std::size_t len = std::strlen(directory);
    if (!len || len > MAXPATH || directory[len - 1] == '/' || !safe_boxpath(directory)) {
        trace(2, "rmemptydir", "format %s", directory);
        return 0;
    }
    if (holds_mail(directory)) return 0;
    char list[MAXPATH + 16];
    std::snprintf(list, sizeof list, "%s/list.vmr", directory);
    s_erase(list);
    if (::rmdir(directory) != 0) return 0;
    const char* tmp = std::strstr(directory, "tmp/");
    if (!tmp) return 0;
    char board[MAXPATH + 1];
    std::snprintf(board, sizeof board, "%s", tmp);
    strupr_ascii(board);
    if (rmboard(board) != 0) {
        trace(2, "rmemptydir", "%s rmboard", board);
        return 0;
    }
    return 1;
}

} // namespace vm
