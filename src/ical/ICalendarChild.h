#pragma once
#include "ICalendarImport.h"

#include <QByteArrayView>
#include <chrono>
#include <functional>

// Reads an iCalendar file's bytes in a child process under limits of time, memory and answer
// size, so that no file can hold the window or take the program's memory; the window's events go
// on meanwhile. The child hands its Result back in the event file's own form.
namespace ICalendarChild {

struct Limits
{
    std::chrono::milliseconds Time = std::chrono::seconds(60);
    // Address space the child may take beyond what it started with.
    qint64 MemoryBytes = qint64(1536) << 20;
    // The time the file's open and read may take, in a child of their own (a mount that hangs).
    std::chrono::milliseconds FileTime = std::chrono::seconds(30);
};

using Reader = std::function<ICalendarImport::Result(const QByteArray&, ICalendarImport::Surroundings)>;

// ICalendarImport::Read (or `read` in its place) done in a child. A child that oversteps a
// limit, dies or answers in no known form gives a Result with the fault set and no events.
ICalendarImport::Result Read(QByteArray bytes, ICalendarImport::Surroundings surroundings,
                             const Limits& limits = {}, const Reader& read = ICalendarImport::Read);

// The child's answer: the counts, the names, the fault and the events.
QByteArray Encode(const ICalendarImport::Result& result);
// The answer read back; false when it is in no known form or holds an event the import could not
// have made. The events get the owner and the sound of `surroundings`.
bool Decode(QByteArrayView answer, const ICalendarImport::Surroundings& surroundings,
            ICalendarImport::Result& result);

} // namespace ICalendarChild
