/*
 * Holds the program-wide archiver: an installed one when set, else one LibzipArchiver built on
 * first use.
 */
#include "Archiver.h"

#include "LibzipArchiver.h"

namespace {
Archiver* installed = nullptr;

Archiver& libzipArchiver()
{
    static LibzipArchiver archiver;
    return archiver;
}
} // namespace

Archiver& Archiver::Instance()
{
    return installed ? *installed : libzipArchiver();
}

void Archiver::SetInstance(Archiver* archiver)
{
    installed = archiver;
}

Archiver* Archiver::Installed()
{
    return installed;
}
