// A language file of the "Languages" folder: listing, loading, lookups and translating a form.
#include "FuzzSupport.h"
#include "ui_services/cSharedLang.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    // The Languages folder must exist first, because Fuzz::Write writes nothing when it cannot
    // open the file.
    QDir().mkpath(Fuzz::File(QStringLiteral("Languages")));
    Fuzz::Write(QStringLiteral("Languages/Fuzz.txt"), data, size);
    cSharedLang lang;
    // Points the language lookup at the private program folder, where Languages/Fuzz.txt was just
    // written.
    lang.OverrideLanguagePath(Fuzz::File(QString()));
    lang.LoadAllLanguages();
    QWidget form;
    form.setWindowTitle(QStringLiteral("Enter the date"));
    auto* layout = new QVBoxLayout(&form);
    auto* label = new QLabel(QStringLiteral("Date"));
    label->setObjectName(QStringLiteral("lblDate"));
    auto* button = new QPushButton(QStringLiteral("Cancel"));
    button->setObjectName(QStringLiteral("cmdAbort"));
    layout->addWidget(label);
    layout->addWidget(button);
    // Language 1, then 0, then 1 again, so an already translated form is translated away and back;
    // each round also looks up an empty word and one unlikely to be listed.
    for (int language : {1, 0, 1}) {
        lang.Localise(&form, language);
        for (const char* word : {"Cancel", "OK", "Date", "", "zzz"})
            (void)lang.GetTranslation(QString::fromLatin1(word));
    }
    return 0;
}
