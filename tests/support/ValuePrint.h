#pragma once
#include "runtime/Value.h"

#include <ostream>

// Lets GoogleTest show texts as text rather than as bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Lets GoogleTest show a Value as its type and print form.
inline void PrintTo(const Value& v, std::ostream* os)
{
    static const char* names[] = {"Empty",  "Null",   "Boolean", "Integer", "Long",
                                  "Single", "Double", "Date",    "String",  "Object"};
    *os << names[int(v.type())] << "(\"" << PrintForm(v, QLocale::c()).toStdString() << "\")";
}
