// cmdtable.h — the user command table: 99 keywords in lookup order (the order
// decides abbreviations: S is SEND, R is READ, L is LIST), each with the
// operation that carries it out. A command's number is its position from 1;
// 0 is "not a command".
#pragma once

namespace vm {

// X(number name, keyword, handler)
#define VM_USER_COMMANDS(X)                                                   \
    X(ALTER, "ALTER", cmd_alter)             X(DIR, "DIR", cmd_dir)           \
    X(LIST, "LIST", cmd_list)                X(SEND, "SEND", cmd_send)        \
    X(SA, "SA", cmd_send)                    X(SB, "SB", cmd_send)            \
    X(SP, "SP", cmd_send)                    X(READ, "READ", cmd_read)        \
    X(TALK, "TALK", cmd_talk)                X(WRITE, "WRITE", cmd_talk)      \
    X(WALL, "WALL", cmd_wall)                X(ERASE, "ERASE", cmd_change)    \
    X(FORWARD, "FORWARD", cmd_change)        X(TRANSFER, "TRANSFER", cmd_change) \
    X(REPLY, "REPLY", cmd_reply)             X(HELP, "HELP", cmd_help)        \
    X(QMARK, "?", cmd_help)                  X(HEADER, "HEADER", cmd_read)    \
    X(KOPF, "KOPF", cmd_read)                X(CHECK, "CHECK", cmd_check)     \
    X(CD, "CD", cmd_cd)                      X(QUIT, "QUIT", cmd_quit)        \
    X(CT, "CT", cmd_ct)                      X(QT, "QT", cmd_qt)              \
    X(BYE, "BYE", cmd_bye)                   X(MSG, "MSG", cmd_talk)          \
    X(MYBBS, "MYBBS", cmd_mybbs)             X(NEXT, "NEXT", cmd_next)        \
    X(NH, "NH", cmd_mybbs)                   X(USERS, "USERS", cmd_users)     \
    X(TIME, "TIME", cmd_time)                X(DATE, "DATE", cmd_time)        \
    X(AKTUELL, "AKTUELL", cmd_aktuell)       X(PATH, "PATH", cmd_path)        \
    X(CONVERS, "CONVERS", cmd_talk)          X(CHAT, "CHAT", cmd_talk)        \
    X(UNERASE, "UNERASE", cmd_change)        X(SETLIFETIME, "SETLIFETIME", cmd_change) \
    X(LT, "LT", cmd_change)                  X(STATUS, "STATUS", cmd_status)  \
    X(LOG, "LOG", cmd_log)                   X(INFO, "INFO", cmd_info)        \
    X(VERSION, "VERSION", cmd_version)       X(BIDLIST, "BIDLIST", cmd_bidlist) \
    X(PS, "PS", cmd_ps)                      X(SEMAPHORES, "SEMAPHORES", cmd_semaphores) \
    X(MEM, "MEM", cmd_mem)                   X(PW, "PW", cmd_pw)              \
    X(SYSOP, "SYSOP", cmd_sysop)             X(PRIV, "PRIV", cmd_priv)        \
    X(WHOAMI, "WHOAMI", cmd_whoami)          X(QUOTA, "QUOTA", cmd_alterword) \
    X(PURGE, "PURGE", cmd_purge)             X(PARAMETER, "PARAMETER", cmd_viewer) \
    X(FIND, "FIND", cmd_path)                X(OKMARK, "#OK#", cmd_none)      \
    X(BINRX, "BIN-RX", cmd_none)             X(BINTX, "BIN-TX", cmd_none)     \
    X(BINRXP, "(BIN-RX):", cmd_none)         X(BINTXP, "(BIN-TX):", cmd_none) \
    X(YAPPRX, "(YAPP-RX):", cmd_none)        X(YAPPTX, "(YAPP-TX):", cmd_none) \
    X(DIDADITRX, "(DIDADIT-RX):", cmd_none)  X(DIDADITTX, "(DIDADIT-TX):", cmd_none) \
    X(GP, "<GP>:", cmd_none)                 X(WPP, "(WPP)", cmd_none)        \
    X(CRONTAB, "CRONTAB", cmd_viewer)        X(CONVAT, "CONVAT", cmd_viewer)  \
    X(REJECT, "REJECT", cmd_viewer)          X(CONVERT, "CONVERT", cmd_viewer) \
    X(NAME, "NAME", cmd_alterword)           X(EXIT, "EXIT", cmd_quit)        \
    X(FWDMODE, "F>", cmd_fwdmode)            X(FINGER, "FINGER", cmd_users)   \
    X(SLOG, "SLOG", cmd_viewer)              X(SWAPLOG, "SWAPLOG", cmd_viewer) \
    X(ERLOG, "ERLOG", cmd_viewer)            X(UNKNOWN, "UNKNOWN", cmd_viewer) \
    X(SLEEP, "SLEEP", cmd_sleep)             X(SF, "SF", cmd_sf)              \
    X(MAN, "MAN", cmd_help)                  X(COMMENT, "COMMENT", cmd_reply) \
    X(FOLLOWUP, "FOLLOWUP", cmd_reply)       X(LOGOUT, "LOGOUT", cmd_quit)    \
    X(PWLOG, "PWLOG", cmd_viewer)            X(CP, "CP", cmd_change)          \
    X(SFHOLD, "SFHOLD", cmd_viewer)          X(FWDCHECK, "FWDCHECK", cmd_fwdcheck) \
    X(MD2, "MD2", cmd_md)                    X(MD5, "MD5", cmd_md)            \
    X(RLOG, "RLOG", cmd_viewer)              X(CHECKCOUNT, "CHECKCOUNT", cmd_checkcount) \
    X(RUNUTILS, "RUNUTILS", cmd_runutils)    X(TELL, "TELL", cmd_tell)        \
    X(PING, "PING", cmd_ping)                X(UNREAD, "UNREAD", cmd_change)  \
    X(IMPDEL, "IMPDEL", cmd_impdel)          X(CMDLIST, "CMDLIST", cmd_cmdlist) \
    X(WLOG, "WLOG", cmd_wlog)

#define VM_CMD_ENUM(name, word, fn) C_##name,
enum cmd_number : int { C_NONE = 0, VM_USER_COMMANDS(VM_CMD_ENUM) C_COUNT_PLUS1 };
#undef VM_CMD_ENUM

constexpr int NCOMMANDS = C_COUNT_PLUS1 - 1;   // 99

// Every command operation gets the rest of the line after the keyword (it may
// change it) and its own number (several keywords share an operation).
using cmd_fn = void (*)(char* args, int cmd);

#define VM_CMD_DECL(name, word, fn) void fn(char* args, int cmd);
VM_USER_COMMANDS(VM_CMD_DECL)
#undef VM_CMD_DECL

// The keywords in table order, null-terminated (for findkeyword).
const char* const* cmdkeywords();
const char* cmdkeyword(int cmd);          // "" for 0 and numbers out of range

// Carries out command `cmd` (1..NCOMMANDS) with its arguments.
void runcommand(int cmd, char* args);

// The answer of a command whose function is not part of this box yet.
void cmd_notyet(const char* what);

// The file viewer of CRONTAB, SLOG ... on a box file, with the command's
// arguments (options, then an optional pattern).
void viewfile(const char* path, char* args);

} // namespace vm
