// lzhuf_samples.h — inputs shared by the LZHUF tests: mail text, random
// bytes, repeats; all deterministic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzhtest {

using bytes = std::vector<std::uint8_t>;

inline bytes from(const std::string& s) { return bytes(s.begin(), s.end()); }

inline bytes random_bytes(std::size_t n, std::uint32_t seed)
{
    bytes v(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = std::uint8_t(x >> 24);
    }
    return v;
}

// A forwarded bulletin as it lies in a mail file: R: lines, CR LF, quoting.
inline bytes mail_text(std::size_t n)
{
    static const char* lines[] = {
        "R:260101/1200Z @:DB0ABC.#BAY.DEU.EU [Velomar] obcm1.07",
        "R:260101/1158Z @:DB0XYZ.#NRW.DEU.EU",
        "From: DL1ABC @ DB0ABC.#BAY.DEU.EU",
        "To:   ALL @ WW",
        "",
        "Hello all,",
        "the club meeting is on Friday at 19:30 in the usual place.",
        "Please bring your QSL cards and the new repeater schedule.",
        "> Last time we talked about the 70 cm beacon and its antenna.",
        "> The antenna was replaced on Saturday, the SWR is fine now.",
        "73 de DL1ABC, Hans",
        "",
    };
    bytes v;
    std::uint32_t x = 12345;
    while (v.size() < n) {
        x = x * 1103515245u + 12345u;
        const char* line = lines[(x >> 16) % (sizeof lines / sizeof lines[0])];
        for (const char* p = line; *p; p++)
            v.push_back(std::uint8_t(*p));
        if ((x >> 8) % 5 == 0) {                 // a number that varies
            for (char ch : std::to_string(x % 100000))
                v.push_back(std::uint8_t(ch));
        }
        v.push_back('\r');
        v.push_back('\n');
    }
    v.resize(n);
    return v;
}

} // namespace lzhtest
