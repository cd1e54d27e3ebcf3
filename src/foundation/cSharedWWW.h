#pragma once
#include <QString>

class QWidget;

// Opens web addresses, mail links and files with the user's programs.
class cSharedWWW
{
public:
    // Opens Url (an address, a mail link, a file or a folder) with its program; when nothing
    // opens it the user is told.
    void WebSiteVisit(QWidget* hWnd, const QString& Url);
    // Opens a file or folder with its program (a relative name from folder); when nothing opens
    // it the user is told.
    void OpenOrTell(const QString& path, const QString& folder = {});
    // Tells the user, and the log, that target could not be opened: the log gets the whole target,
    // the user a line that names it.
    static void CouldNotOpen(const QString& target);
    // A long address as the user reads it: its scheme and the part before its query, at most 80
    // characters, followed by "..."; anything else as it stands.
    static QString ReadableTarget(const QString& target);
    void SeekOnAmazon(const QString& SearchString, bool IsNotISBN, const QString& AssociatesID);
    // The address SeekOnAmazon opens.
    static QString AmazonSearchUrl(const QString& SearchString, bool IsNotISBN, const QString& AssociatesID);
};

cSharedWWW& WWW();
