#include "foundation/cSHAREDSubs.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("Zov2 %s: the run-time core and the foundation helpers are built; "
                "the main window is not there yet.\n",
                qPrintable(cSHAREDSubs().AppVersion()));
    return 0;
}
