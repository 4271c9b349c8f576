// listing_reject.cpp — the user's REJECT list (user record `reject`): blank
// separated words naming boards, "<" + sender and "@" + address that the
// user does not want to see. A list beginning with "-" is turned round: it
// names the only ones wanted.
#include "commands/listing.h"

#include "commands/session.h"
#include "kernel/strutil.h"
#include "kernel/task.h"

#include <cstring>

namespace vm {

namespace {

constexpr int FRAMED = sizeof(user_t{}.reject) + 4;
constexpr int KEYLEN = 24;
constexpr int FROMPOS = 7;       // "<" and the sender
constexpr int FROMLEN = 7;
constexpr int ATPOS = 30;        // "@" and the address
constexpr int ATLEN = 7;
constexpr int BOARDPOS = 15;
constexpr int BOARDLEN = 8;

// The list framed by blanks, upper case, without its leading "-";
// inverted_r set for a list beginning with "-". False for an empty list.
bool framed_list(char (&out)[FRAMED], bool& inverted_r)
{
    const session_t* s = cursession();
    inverted_r = false;
    out[0] = 0;
    if (!s) return false;
    const char* list = s->user.reject;
    list += skip_blanks(list);
    if (*list == '-') {
        inverted_r = true;
        ++list;
    }
    std::snprintf(out, sizeof out, " %s ", list);
    for (char* p = out; *p; ++p)
        if (*p == ',' || *p == '\t') *p = ' ';
    strupr_ascii(out);
    return out[skip_blanks(out)] != 0;
}

// " " + text + " " (the text cut at its first blank) found in the list.
bool has_word(const char* list, const char* prefix, const char* text, int len)
{
    char key[KEYLEN + 4];
    int n = 0;
    key[n++] = ' ';
    for (const char* p = prefix; *p && n < KEYLEN; ++p) key[n++] = *p;
    for (int i = 0; i < len && text[i] > ' ' && n < KEYLEN; ++i) key[n++] = text[i];
    key[n++] = ' ';
    key[n] = 0;
    strupr_ascii(key);
    return std::strstr(list, key) != nullptr;
}

} // namespace

int reject_board(const char* fullname)
{
    char list[FRAMED];
    bool inverted = false;
    if (!framed_list(list, inverted)) return 0;
    bool found = has_word(list, "", fullname, int(std::strlen(fullname)));
    if (const char* slash = std::strchr(fullname, '/'); slash && !found) {
        char top[KEYLEN];
        std::snprintf(top, sizeof top, "%.*s/", int(slash - fullname), fullname);
        found = has_word(list, "", top, int(std::strlen(top)));
    }
    return found != inverted ? 1 : 0;
}

int reject_record(const char* record)
{
    char list[FRAMED];
    bool inverted = false;
    if (!framed_list(list, inverted)) return 0;
    if (!std::strchr(list, '<') && !std::strchr(list, '@')) return 0;
    const bool found = has_word(list, "", record + FROMPOS, FROMLEN) ||
                       has_word(list, "", record + ATPOS, ATLEN);
    return found != inverted ? 1 : 0;
}

int reject_check(const char* record)
{
    char list[FRAMED];
    bool inverted = false;
    if (!framed_list(list, inverted)) return 0;
    const bool found = has_word(list, "", record + BOARDPOS, BOARDLEN) ||
                       has_word(list, "", record + FROMPOS, FROMLEN) ||
                       has_word(list, "", record + ATPOS, ATLEN);
    return found != inverted ? 1 : 0;
}

} // namespace vm
