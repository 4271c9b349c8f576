// Short messages between sessions (convin, mbtalk), looking for sessions of a
// call, and watching another task's output (monitor).
#include "commands/session.h"
#include "kernel/hooks.h"
#include "kernel/kout.h"
#include "kernel/memory.h"
#include "kernel/monring.h"
#include "kernel/task_private.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace vm {

// Passes text between tasks in two ways. For messages, mbtalk cuts a text into pieces, send_piece
// picks the receiving sessions, and convin appends a copy to each session's talkqueue. For
// watching, monitor hangs a ring buffer on the target's tcb, monitor_put fills it from the watched
// task, and monitor empties it to its own output. The ring belongs to the watcher, which detaches
// and frees it, so both sides check after a wait that it is still attached.
int convin(int tid, session_t* target, const char* from, const char* text, int header) {
    if (!target) return 0;
    auto* msg = static_cast<convmsg_t*>(t_malloc(sizeof(convmsg_t), "conv"));
    if (!msg) return 0;
    t_settaskid(msg, tid);
    msg->next = nullptr;
    if (!header) snprintf(msg->text, CONV_TEXT, "%s", text);
    else if (strlen(text) <= 68) snprintf(msg->text, CONV_TEXT, "*%s*: %s", from, text);
    else snprintf(msg->text, CONV_TEXT, "*%s*:\n%s", from, text);
    if (!target->talkqueue) {
        target->talkqueue = msg;
        return 1;
    }
    int queued = 1;
    convmsg_t* last = target->talkqueue;
    while (last->next) {
        last = last->next;
        ++queued;
    }
    // A full queue drops the new message, yet the result still counts it, so a result above
    // MAXCONV means it was not queued.
    if (queued >= MAXCONV) t_free(msg);
    else last->next = msg;
    return queued + 1;
}

namespace {
void upcase(std::string& s) {
    for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
}

// Skips the calling task and returns convin's result for the last matching session, or 0 if none
// matched. The call is compared exactly, which is why mbtalk upper-cases it first.
int send_piece(const std::string& from, const std::string& to, const char* piece, int header) {
    int result = 0;
    for (int i = 0; i < MAXTASKS; ++i) {
        tcb* t = K.slots[i];
        if (!t || i == K.cur || !t->session) continue;
        if (to != "ALL" && to != t->session->usercall) continue;
        result = convin(i, t->session, from.c_str(), piece, header);
    }
    return result;
}
} // namespace

int mbtalk(const char* from_text, const char* to_text, const char* text) {
    std::string from = from_text, to = to_text, rest = text;
    upcase(from);
    upcase(to);
    int result = 0;
    int header = 1;
    while (!rest.empty()) {
        std::string piece = rest;
        rest.clear();
        if (piece.size() > 80) {
            // Looks back from index 79 for a blank to cut at, and that blank is dropped. With 100
            // characters and the blank at 70, the piece keeps 70 characters and 29 remain.
            std::size_t cut = 79;
            while (cut >= 1 && piece[cut] != ' ') --cut;
            if (cut == 0) cut = 79;     // no blank: the character at 79 is dropped
            rest = piece.substr(cut + 1);
            piece.resize(cut);
        }
        result = send_piece(from, to, piece.c_str(), header);
        // Only the first piece names the sender.
        header = 0;
    }
    return result;
}

// With count 0 the first match ends the search with 1; otherwise only sessions with countlogin set
// are counted. A job of 0 matches any job, and the calling task is left out.
int findsession(const char* call, int job, int count) {
    int found = 0;
    for (int i = 0; i < MAXTASKS; ++i) {
        tcb* t = K.slots[i];
        if (!t || i == K.cur || !t->session) continue;
        const session_t* s = t->session;
        if (strcmp(s->usercall, call) != 0) continue;
        if (job && s->job != job) continue;
        if (!count) return 1;
        if (s->countlogin) ++found;
    }
    return found;
}

// ---- monitor ----------------------------------------------------------------

namespace {
// Language texts are data: numbers and names are put in by copying, never by
// using the text as a format.
std::string fill(const char* text, int number, const char* name) {
    std::string out;
    bool d_done = false, s_done = false;
    for (const char* p = text; *p; ++p) {
        // Only the first %d and the first %s are filled in; a later one is copied as it stands.
        if (p[0] == '%' && p[1] == 'd' && !d_done) { out += std::to_string(number); d_done = true; ++p; }
        else if (p[0] == '%' && p[1] == 's' && !s_done) { out += name; s_done = true; ++p; }
        else out += *p;
    }
    return out;
}

const char* text_of(int n) {
    if (hooks.msg) {
        const char* t = hooks.msg(n);
        if (t && *t) return t;
    }
    switch (n) {
    case 354: return "No such task.\n";
    case 355: return "That task is already being monitored.\n";
    case 356: return "Monitoring task %d (%s).\n";
    case 357: return "Monitor stopped.\n";
    default: return "The task has ended.\n";
    }
}

monring_t* ring_of(int tid) {
    tcb* t = tcbof(tid);
    return t ? t->monitor : nullptr;
}
} // namespace

int monitor(int tid, std::uint32_t arg) {
    setfuncname("monitor");
    tcb* target = tcbof(tid);
    // A task watching itself could fill its own ring and then wait for a reader that is itself.
    if (!target || tid == K.cur) {
        kputs(text_of(354));
        return 0;
    }
    if (target->monitor) {
        kputs(text_of(355));
        return 0;
    }
    auto* ring = static_cast<monring_t*>(t_malloc(sizeof(monring_t), "monb"));
    if (!ring) return 0;
    ring->watcher = std::int16_t(K.cur);
    ring->arg = arg;
    target->monitor = ring;
    kputs(fill(text_of(356), tid, target->name).c_str());
    char last = '\n';
    bool gone = false;
    for (;;) {
        if (hooks.aborted && hooks.aborted()) break;
        // The slot may be empty or reused after a wait, so the ring is looked up again through tid
        // instead of through the old target pointer.
        if (ring_of(tid) != ring) { gone = true; break; }
        char chunk[MONRING_SIZE + 1];
        int n = 0;
        // The ring holds at most MONRING_SIZE - 1 bytes, because one place stays free to tell full
        // from empty; chunk therefore has room for the NUL.
        while (ring->rd != ring->wr) {
            chunk[n++] = ring->data[ring->rd];
            ring->rd = std::uint16_t((ring->rd + 1) % MONRING_SIZE);
        }
        if (n) {
            chunk[n] = 0;
            kputs(chunk);
            last = chunk[n - 1];
        }
        // Tested after emptying the ring, so output written before the stop is still shown.
        if (ring->stop) {
            kputs("\n");
            kputs(text_of(357));
            last = '\n';
            break;
        }
        if (wdelay(274)) break;
    }
    if (last != '\n') kputs("\n");
    if (gone) kputs(text_of(358));
    // Detached before it is freed, so monitor_put cannot reach freed memory, and only if the slot
    // still holds this ring.
    if (ring_of(tid) == ring) tcbof(tid)->monitor = nullptr;
    t_free(ring);
    return 1;
}

void monitor_put(char c) {
    tcb* t = K.curtcb;
    if (!t || !t->monitor) return;
    monring_t* ring = t->monitor;
    // A full ring waits for the watcher; a task that cannot wait drops the byte.
    while ((ring->wr + 1) % MONRING_SIZE == ring->rd) {
        // monitor may have freed the ring during the wait, so the pointer is compared before the
        // ring is touched again.
        if (wdelay(100) || t->monitor != ring) return;
    }
    ring->data[ring->wr] = c;
    ring->wr = std::uint16_t((ring->wr + 1) % MONRING_SIZE);
}

} // namespace vm
