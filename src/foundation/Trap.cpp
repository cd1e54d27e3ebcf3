/*
 * Writes trail entries to the log and expresses any standard exception as a RuntimeError for the
 * Trap convention.
 */
#include "Trap.h"

#include "cSharedLogging.h"

#include <new>

void AddTrailEntry(const RuntimeError& error, const char* procedure, const char* module,
                   const QString& suffix, bool blankBeforeNumber)
{
    // Description "Bad", number 5 and suffix " x" give "Bad (5) x", or "Bad(5) x" when
    // blankBeforeNumber is false.
    const QString text = error.Description() +
                         (blankBeforeNumber ? QStringLiteral(" (") : QStringLiteral("(")) +
                         QString::number(error.Number()) + QLatin1Char(')') + suffix;
    Log().AddAction(text, QString::fromUtf8(procedure), QString::fromUtf8(module));
}

void AddTrailEntry(const RuntimeError& error, const char* procedure, const char* module)
{
    AddTrailEntry(error, procedure, module, QString());
}

RuntimeError AsRuntimeError(const std::exception& e)
{
    if (auto rt = dynamic_cast<const RuntimeError*>(&e))
        return *rt;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return RuntimeError(rterr::OutOfMemory);
    // Any other exception keeps its what() text, under number 51.
    return RuntimeError(51, QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what())));
}
