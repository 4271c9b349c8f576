// store_hooks.h — what storing a message needs from the Parts that come after
// the store: the acceptance decision, the body receiver, the forward decision
// and queues, the check list and the notifications. A null hook takes the
// store's own stand-in (declared below) or does nothing.
//
// Stand-ins until those Parts are there:
//   acceptance   a message is taken when its BID is new, it has a sender and
//                an addressee, and its board exists or can be created (TMP
//                or TMP/<name> by CREATEBOARD); the destination is prepared as
//                the full decision would prepare it
//   body         lines are read through inputline up to the end marker
//                (Ctrl-Z; for users "/EX" at line start, "nnnn", "NNNN",
//                "***end"; for the "Import" task the line "nnnn"); Ctrl-X or
//                "/ab" from a user abandons the message
//   forward      nothing is forwarded: a message without "@", or with the
//                box's own call in it, is delivered here (2); others have no
//                route (0)
#pragma once

#include <cstdio>

namespace vm {

struct store_hooks_t {
    // ---- accepting a message --------------------------------------------------------
    // The decision: '+', '-', '=', 'R', 'L'; the reason text goes into
    // `reason` (80 bytes). With reason null only the destination is prepared.
    char (*wantmail)(char* reason) = nullptr;
    void (*update_mail)() = nullptr;                 // address updates before the decision
    int (*save_em)() = nullptr;                      // erase / home-BBS message; 1 taken
    void (*add_unknown)() = nullptr;                 // message without route
    void (*generate_ack)(const char* from, const char* to, const char* subject) = nullptr;
    // The answer to the sender for a decision that is not '+' (or 'K' for OK).
    void (*answer)(char result, const char* reason) = nullptr;
    // ---- the body --------------------------------------------------------------------
    // Reads the body into the open mail file and closes it; 1 when the sender
    // asked for an acknowledgement. Leaves msgsize 0 for an abandoned message.
    int (*writetext)(FILE* file) = nullptr;
    // ---- forward ---------------------------------------------------------------------
    // 0 no route, 1 or 4 partner list (rpath) filled, 2 delivered here.
    int (*weiterleiten)(int learn, const char* to) = nullptr;
    void (*add_fwdfile)(const char* exclude, int delay, int onlyexisting) = nullptr;
    void (*add_hold)(const char* reason, int notify) = nullptr;
    int (*fwddelay)() = nullptr;                     // sender's personal delay, minutes
    void (*userforward)(const char* call) = nullptr; // start a user's own forward
    // ---- check list and notifications -----------------------------------------------
    // Appends a board message's index record (128 bytes) and number to the check list.
    void (*checklist_add)(const char* record, long number) = nullptr;
    void (*wpscan)() = nullptr;                      // white-pages data of the new message
    void (*tellresp)() = nullptr;                    // start "Tellresp"
    void (*pingresp)() = nullptr;                    // start "Pingresp"
};

extern store_hooks_t store_hooks;

// ---- calls through the hooks, with the stand-ins ------------------------------------------
char call_wantmail(char* reason);
int call_writetext(FILE* file);
int call_weiterleiten(int learn, const char* to);
void call_answer(char result, const char* reason);

// The stand-ins themselves (tests use them directly).
char store_wantmail(char* reason);
int store_writetext(FILE* file);
int store_weiterleiten(int learn, const char* to);
void store_answer(char result, const char* reason);
// Makes sure the board of `origto` exists (creating TMP or TMP/<name> as the
// box parameter CREATEBOARD says); 1 the message can be stored, 0 not.
int testmaildirectory();

// Installs SEND, SA, SB and SP into the dispatcher, the header reader into the
// BID database and the current message into the shared helpers.
void install_store();
void install_message_store();   // everything of the store, for start-up

} // namespace vm
