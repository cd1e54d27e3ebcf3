/*
 * Holds the maker that Create uses. One set through SetMaker wins; otherwise the libcurl component
 * is made, and a null result raises 339.
 */
#include "InternetTransfer.h"

#include "CurlTransfer.h"
#include "runtime/RuntimeError.h"

namespace {
InternetTransfer::Maker& maker()
{
    static InternetTransfer::Maker installed;
    return installed;
}
} // namespace

void InternetTransfer::setAccessType(int type)
{
    // Only 0, 1 and 2 are accepted. A value such as 3 or -1 raises 380 and leaves the old value in
    // place.
    if (type < UseDefault || type > NamedProxy)
        throw RuntimeError(InvalidPropertyValue, QStringLiteral("Invalid property value"));
    accessType_ = type;
}

std::unique_ptr<InternetTransfer> InternetTransfer::Create()
{
    std::unique_ptr<InternetTransfer> made = maker() ? maker()() : CurlTransfer::Make();
    if (!made)
        throw RuntimeError(ComponentMissing, QStringLiteral("Component not correctly registered"));
    return made;
}

void InternetTransfer::SetMaker(Maker m)
{
    maker() = std::move(m);
}
