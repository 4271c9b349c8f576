// params.cpp — the parameter block's storage and the small helpers of the
// loader.
#include "config/params.h"
#include "config/hooks.h"
#include "config/params_private.h"
#include "kernel/callcheck.h"

#include <cstring>

namespace vm {

params_t par;
config_hooks cfghooks;

namespace params_detail {

int valid_call(const char* call)
{
    char c[8];
    if (std::strlen(call) > 6)
        return 0;
    std::strcpy(c, call);       // the check upper-cases its text
    return callcheck(c);
}

void mask_letters(std::uint32_t mask, char* out)
{
    for (int b = 0; b < 26; ++b)
        if (mask & (std::uint32_t(1) << b))
            *out++ = char('A' + b);
    *out = '\0';
}

void copy_cut(char* dst, std::size_t size, const char* src)
{
    std::size_t n = std::strlen(src);
    if (n >= size)
        n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

} // namespace params_detail

} // namespace vm
