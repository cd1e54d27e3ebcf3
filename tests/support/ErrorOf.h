#pragma once
#include "runtime/RuntimeError.h"

// The run-time error number a call raises, or 0 when it raises none.
template <typename F> int ErrorOf(F&& f)
{
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}
