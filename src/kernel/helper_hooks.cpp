// helper_hooks.cpp — storage of the helper hooks.
#include "kernel/helper_hooks.h"

namespace vm {
helper_hooks_t helper_hooks;
}
