// Writes a realistic event file for profiling and for comparing builds by hand:
// write_realistic_events FILE N [YYYY-MM-DD] (the day the events are made for; today by default).
#include "RealisticEvents.h"

#include <QCoreApplication>
#include <QDate>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE N [YYYY-MM-DD]\n", argv[0]);
        return 2;
    }
    const QDate day =
        argc > 3 ? QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate) : QDate::currentDate();
    RealisticEvents::WriteFile(QString::fromLocal8Bit(argv[1]), QString::fromLatin1(argv[2]).toInt(),
                               OleDate::FromQDate(day));
    return 0;
}
