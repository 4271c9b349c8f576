// keyword.cpp — abbreviated keyword lookup.
#include "commands/keyword.h"

#include <cctype>

namespace vm {

namespace {

// Leading characters of `text`, upper-cased, that equal those of `word`.
int common_prefix(const char* word, const char* text)
{
    int i = 0;
    // Testing both terminators keeps the index inside either string. Only the text is folded to
    // upper case, so a lower-case letter in a table word would never match.
    while (word[i] && text[i]
           && std::toupper(static_cast<unsigned char>(text[i])) == static_cast<unsigned char>(word[i]))
        ++i;
    return i;
}

bool ends_word(char c)
{
    return c == '\0' || c == ' ' || c == '=';
}

} // namespace

int keyword_lookup(const char* const* table, const char* text, int minlen, int* len_r)
{
    int best = 0;
    int bestlen = 0;
    if (table && text) {
        for (int n = 0; table[n]; ++n) {
            const int i = common_prefix(table[n], text);
            // The strict comparison lets the earlier entry keep a tie: for SEND, SB and the text
            // "S" both match one character, and 1 is returned. It also rejects zero-length matches
            // even when minlen is 0.
            if (i > bestlen && i >= minlen && ends_word(text[i])) {
                best = n + 1;
                bestlen = i;
            }
        }
    }
    if (len_r)
        *len_r = bestlen;
    return best;
}

int findkeyword(const char* const* table, const char*& line, int minlen)
{
    int len = 0;
    const int n = keyword_lookup(table, line, minlen, &len);
    line += len;
    while (*line == ' ')
        ++line;
    return n;
}

int findkeyword(const char* const* table, char*& line, int minlen)
{
    const char* p = line;
    const int n = findkeyword(table, p, minlen);
    // A char* cannot bind to the const overload's reference, so the distance moved is applied to
    // the caller's own pointer.
    line += p - line;
    return n;
}

} // namespace vm
