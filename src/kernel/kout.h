// kout.h — output of kernel listings (PS, STATUS ...) to the current user: the
// user output layer when it is installed, else standard output.
#pragma once

namespace vm {

void kout(const char* format, ...) __attribute__((format(printf, 1, 2)));
void kputs(const char* text);

} // namespace vm
