#include "RecordFileTakeOver.h"

namespace RecordFileTakeOver {

bool Due(const Facts& facts)
{
    if (!facts.datExists)
        return false;
    if (!facts.xmlExists)
        return true;
    return facts.xmlEvents == 0 && !facts.xmlDamaged && facts.datModified.isValid() &&
           facts.xmlModified.isValid() && facts.datModified > facts.xmlModified;
}

} // namespace RecordFileTakeOver
