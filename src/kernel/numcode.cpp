// numcode.cpp — base-128 texts, packed sizes and the key hash.
#include "kernel/numcode.h"

#include "kernel/trace.h"

namespace vm {

namespace {
constexpr std::uint32_t PACKLIMIT = 0x100000;
}

const char* dezasc(std::uint32_t number, int n) {
    static char text[10];
    if (n > 9) {
        trace(3, "dezasc", "too long %d", n);
        n = 9;
    }
    if (n < 0) n = 0;
    text[n] = 0;
    // Fills from the right, lowest digit first. 20000 in 2 characters gives 32 as 'A', then 156 %
    // 128 = 28 as '=', and leaves 1 over, which causes the "too short" trace.
    for (int i = n - 1; i >= 0; i--) {
        text[i] = char(number % 128 + 33);
        number /= 128;
    }
    if (number) trace(2, "dezasc", "too short: %d/%d", int(number), 0);
    return text;
}

std::uint32_t ascdez(const char* text, int n) {
    if (!text) return 0;
    if (n >= 10) {
        trace(3, "ascdez", "too long %d:%s", n, text);
        n = 9;
    }
    std::uint32_t number = 0;
    for (int i = 0; i < n && text[i]; i++) {
        // Digits from 95 up are stored as characters above 127, which would be negative where char
        // is signed.
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c <= ' ') {
            trace(2, "ascdez", "range %s", text);
            return 0;
        }
        number = number * 128 + (c - 33);
    }
    return number;
}

std::uint32_t packsize(std::uint32_t size) {
    // Rounds down to whole kilobytes: 3000000 is stored as 1048576 + 2929 = 1051505 and unpacks to
    // 2999296.
    return size > PACKLIMIT ? PACKLIMIT + size / 1024 : size;
}

std::uint32_t unpacksize(std::uint32_t stored) {
    return stored > PACKLIMIT ? (stored - PACKLIMIT) * 1024 : stored;
}

std::uint16_t strhash(const char* text) {
    std::uint16_t crc = 0;
    if (!text) return 0;
    for (; *text; text++) {
        unsigned c = static_cast<unsigned char>(*text);
        for (int bit = 7; bit >= 0; bit--) {
            bool data = (c >> bit) & 1;
            // The top bit must be taken before the shift drops it; the polynomial is applied when
            // it differs from the data bit.
            bool top = crc & 0x8000;
            crc = std::uint16_t(crc << 1);
            if (data != top) crc ^= 0xA097;
        }
    }
    return crc;
}

} // namespace vm
