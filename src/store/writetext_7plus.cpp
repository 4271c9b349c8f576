// writetext_7plus.cpp — 7PLUS blocks in a message body: the block and info
// and text markers that set the content kind, and the check of every block
// line by its own CRC, so that a damaged file is noticed before it is stored.
#include "store/body.h"

#include "forward/crc.h"

#include <cstring>

namespace vm {

namespace {

constexpr int OPENLINE = 70;          // " go_7+. " line, its LF included
constexpr int MINLINE = 64;
constexpr int MAXLINE = 71;
constexpr int CHECKED = 64;           // characters under the CRC
constexpr unsigned CRCMASK = 0x3FFF;
constexpr unsigned RADIX = 216;

bool begins(const char* line, const char* with) { return !std::strncmp(line, with, std::strlen(with)); }

// The digit value of a check character: 33..252 without 42, 127, 145 and
// 147 stand for 0..215; -1 for any other character.
int digit(unsigned char c)
{
    if (c < 33 || c > 252 || c == 42 || c == 127 || c == 145 || c == 147) return -1;
    int v = c - 33;
    if (c > 42) --v;
    if (c > 127) --v;
    if (c > 145) --v;
    return v;
}

} // namespace

int check7plus(const char* line)
{
    const std::size_t len = std::strlen(line);
    if (len < MINLINE || len > MAXLINE) return 0;
    const auto* u = reinterpret_cast<const unsigned char*>(line);
    if (len >= 65 && u[62] == 0xB0 && u[63] == 0xB1 && u[64] == 0xB2) return 1;
    if (len < 67) return 0;
    const int d0 = digit(u[64]), d1 = digit(u[65]), d2 = digit(u[66]);
    if (d0 < 0 || d1 < 0 || d2 < 0) return 0;
    const unsigned want = (unsigned(d0) + unsigned(d1) * RADIX + unsigned(d2) * RADIX * RADIX) & CRCMASK;
    crcthp crc;
    crc.add(line, CHECKED);
    return (crc.value() & CRCMASK) == want ? 1 : 0;
}

void track7plus(sevenplus_state& st, const char* line, char& kind)
{
    const std::size_t len = std::strlen(line);
    if (st.where == sevenplus_state::block) {
        if (begins(line, " stop_7+. ")) {
            st.where = sevenplus_state::outside;
            if (!st.bad) kind = '7';
        } else if (len >= 2 && !check7plus(line)) {
            st.bad = true;
        }
        return;
    }
    if (len == OPENLINE && begins(line, " go_7+. ")) {
        st.where = sevenplus_state::block;
        return;
    }
    if (kind != '!') return;
    if (begins(line, " go_info. ")) st.where = sevenplus_state::info;
    else if (begins(line, " go_text. ")) st.where = sevenplus_state::text;
    else if (st.where == sevenplus_state::info && begins(line, " stop_info.")) kind = '8';
    else if (st.where == sevenplus_state::text && begins(line, " stop_text.")) kind = '9';
    else if (st.where == sevenplus_state::outside && begins(line, "<HTML>")) kind = 'H';
}

} // namespace vm
