#pragma once
#include <QString>

class QWidget;

// Opens web addresses, mail links and files with the user's programs.
class cSharedWWW
{
public:
    void WebSiteVisit(QWidget* hWnd, const QString& Url);
    void SeekOnAmazon(const QString& SearchString, bool IsNotISBN, const QString& AssociatesID);
    // The address SeekOnAmazon opens.
    static QString AmazonSearchUrl(const QString& SearchString, bool IsNotISBN, const QString& AssociatesID);
};

cSharedWWW& WWW();
