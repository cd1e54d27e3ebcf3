#include "clsEventProperties.h"

void clsEventProperties::setStartDate(OleDate v)
{
    startDate_ = modTypes::DateOnly(v);
}

void clsEventProperties::setNextDueDate(OleDate v)
{
    nextDueDate_ = modTypes::DateOnly(v);
}

void clsEventProperties::setDueDate(OleDate v)
{
    dueDate_ = modTypes::DateOnly(v);
}
