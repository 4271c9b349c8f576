// Temporary: the parameter block's storage until the parameter loader lands.
#include "config/params.h"
namespace vm { params_t par; }
