#pragma once
#include "runtime/Value.h"

#include <ostream>

// Lets GoogleTest show a Value as its type and print form.
inline void PrintTo(const Value& v, std::ostream* os)
{
    static const char* names[] = {"Empty",  "Null",   "Boolean", "Integer", "Long",
                                  "Single", "Double", "Date",    "String",  "Object"};
    *os << names[int(v.type())] << "(\"" << PrintForm(v, QLocale::c()).toStdString() << "\")";
}
