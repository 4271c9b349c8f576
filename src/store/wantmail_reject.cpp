// wantmail_reject.cpp — the refusal and hold rules of "reject.vmr": the first
// rule whose action applies to this sender and whose conditions all hold
// gives its action letter. The file is the sysop's data: its patterns are
// compiled by the box's own matcher and its text never becomes a format.
#include "store/accept.h"

#include "commands/session.h"
#include "kernel/sema.h"
#include "kernel/strutil.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "store/pattern.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace vm {

namespace {

constexpr int RULELINE = 79;
constexpr int PATTERNLEN = 80;
constexpr int MAXALTERNATIVES = 39;

struct condition {
    char kind;                        // '<' '>' '$' '@' '.'
    bool negated;
    char pattern[PATTERNLEN + 1];
};

constexpr int MAXCONDITIONS = 16;

struct rule {
    char action;
    int count;
    condition conds[MAXCONDITIONS];
};

bool is_import(const session_t* s) { return !std::strcmp(s->uplink, "Import"); }

// Whether a rule of this action is looked at for the current sender at all.
bool applies(char action, const session_t* s)
{
    const bool local = !s->tilde[0] || s->fwdmode == 2;
    switch (action) {
    case 'R':
    case 'H':
        return true;
    case 'G':
        return s->fwdmode != 1 && !s->pwok;
    case 'F':
        return s->fwdmode != 0 && !s->pwok;
    case 'L':
        return local;
    case 'P':
        return local && !(s->pwok && !is_import(s));
    default:
        return false;
    }
}

// The line's content: no comment, no line end, no Ctrl-Z.
void clean(char* line)
{
    cut_at(line, ';');
    char* w = line;
    for (const char* r = line; *r; ++r)
        if (*r != '\n' && *r != '\r' && *r != 26) *w++ = *r;
    *w = 0;
}

// The pattern of one condition: a parenthesised list runs to its ')', any
// other pattern to the next blank. Returns the text behind it.
const char* take_pattern(const char* p, char* out)
{
    int n = 0;
    if (*p == '(') {
        for (; *p && *p != ')'; ++p)
            if (n < PATTERNLEN) out[n++] = *p;
        if (*p == ')') {
            if (n < PATTERNLEN) out[n++] = ')';
            ++p;
        }
    } else {
        for (; *p && *p != ' ' && *p != '\t'; ++p)
            if (n < PATTERNLEN) out[n++] = *p;
    }
    out[n] = 0;
    while (*p && *p != ' ' && *p != '\t') ++p;     // the rest of an overlong word
    return p;
}

// 0 without any condition (the line is ignored).
int parse_rule(const char* line, rule& r)
{
    r.action = char(std::toupper(static_cast<unsigned char>(line[0])));
    r.count = 0;
    const char* p = line + 1;
    while (*p && *p != ' ' && *p != '\t') ++p;     // the rest of the action word
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        const char kind = *p;
        if (!std::strchr("<>$@.", kind) || r.count == MAXCONDITIONS) {
            while (*p && *p != ' ' && *p != '\t') ++p;
            continue;
        }
        condition& c = r.conds[r.count++];
        c.kind = kind;
        ++p;
        c.negated = *p == '!';
        if (c.negated) ++p;
        p = take_pattern(p, c.pattern);
    }
    return r.count;
}

bool matches(const char* pattern, const char* field)
{
    char text[PATTERNLEN + 2];
    std::snprintf(text, sizeof text, "%s\n", field);
    return regex_search(pattern, text) != 0;
}

// A list "(a b,c)" matches when one alternative does.
bool matches_any(const char* pattern, const char* field)
{
    if (pattern[0] != '(') return matches(pattern, field);
    char list[PATTERNLEN + 1];
    std::snprintf(list, sizeof list, "%s", pattern + 1);
    cut_at(list, ')');
    int offsets[MAXWORDS];
    const int n = splitwords(list, offsets, MAXALTERNATIVES);
    for (int i = 0; i < n; ++i)
        if (list[offsets[i]] && matches(list + offsets[i], field)) return true;
    return false;
}

bool holds(const condition& c, const session_t* s)
{
    bool yes = false;
    switch (c.kind) {
    case '<':
        yes = matches_any(c.pattern, s->from);
        break;
    case '>':
        yes = matches_any(c.pattern, s->to);
        break;
    case '$':
        yes = matches_any(c.pattern, s->bid);
        break;
    case '@': {
        char first[sizeof s->at];
        std::snprintf(first, sizeof first, "%s", s->at);
        cut_at(first, '.');
        yes = matches(c.pattern, first);
        break;
    }
    default:
        yes = std::toupper(static_cast<unsigned char>(c.pattern[0]))
              == std::toupper(static_cast<unsigned char>(s->msgtype));
        break;
    }
    return yes != c.negated;
}

// Conditions are looked at in a fixed order of their kinds.
bool all_hold(const rule& r, const session_t* s)
{
    for (const char kind : {'<', '>', '$', '@', '.'})
        for (int i = 0; i < r.count; ++i)
            if (r.conds[i].kind == kind && !holds(r.conds[i], s)) return false;
    return true;
}

} // namespace

int searchreject()
{
    setfuncname("searchreject");
    const session_t* s = cursession();
    if (!s) return 0;
    FILE* f = s_fopen("reject.vmr", "srt");
    if (!f) return 0;
    int result = 0;
    char line[RULELINE + 2];
    rule r;
    while (!result && std::fgets(line, sizeof line, f)) {
        const std::size_t len = std::strlen(line);
        if (len && line[len - 1] != '\n' && !std::feof(f)) {
            int c;                    // the rest of an overlong line
            while ((c = std::fgetc(f)) != EOF && c != '\n') {}
        }
        if (line[0] == ';') continue;
        clean(line);
        if (std::strlen(line) <= 2) continue;
        const char action = char(std::toupper(static_cast<unsigned char>(line[0])));
        if (!std::strchr("RGFHLP", action)) {
            trace(1, "searchreject", "invalid rej-action: %s", line);
            continue;
        }
        if (!applies(action, s) || !parse_rule(line, r)) continue;
        if (all_hold(r, s)) result = action;
        wait_event(EV_SLICE);
    }
    s_fclose(f);
    return result;
}

} // namespace vm
