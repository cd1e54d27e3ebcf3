#pragma once
#include <QString>

class cSHAREDSettings;

// The base address of the maker's web site (setting UpdateSite): scheme and host, no trailing
// "/". The update check, the settings dialog's home page button and the about box build their
// addresses from it, so a site on the user's own network serves all of them.
namespace UpdateSite {
// The default: the maker's site over https.
QString DefaultAddress();
// The setting as the user wrote it, without trailing "/"; the default when it is unset or blank.
QString Address(const cSHAREDSettings& settings);
} // namespace UpdateSite
