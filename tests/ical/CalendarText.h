#pragma once
// Small calendars written by hand for the import's tests, and names of table cases.
#include <QByteArray>
#include <cctype>
#include <gtest/gtest.h>
#include <string>

// A test name from a case's name: letters and digits, the rest as "_".
template <typename Case> std::string NameOfCase(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

inline QByteArray Calendar(const QByteArray& events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

inline QByteArray Event(const QByteArray& summary, const QByteArray& lines)
{
    return "BEGIN:VEVENT\r\nUID:" + summary + "\r\nSUMMARY:" + summary + "\r\n" + lines + "END:VEVENT\r\n";
}
