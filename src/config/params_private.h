// params_private.h — helpers shared by the parameter loader's files and tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vm::params_detail {

// 1 when `call` is a valid call sign under the current CALLFORMAT.
int valid_call(const char* call);

// The set letters of `mask` in alphabetical order ("ADEK..."); `out` holds 27.
void mask_letters(std::uint32_t mask, char* out);

// Copies at most size - 1 characters of `src`, always terminated.
void copy_cut(char* dst, std::size_t size, const char* src);

} // namespace vm::params_detail
