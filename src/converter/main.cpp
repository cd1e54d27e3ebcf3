// ZovConvert: turns the version-1 data in the folder it is started in into the files of Zov 2.
#include "foundation/CommandLine.h"
#include "foundation/DesktopFolders.h"
#include "foundation/ProgramFolder.h"
#include "foundation/ReportWindow.h"
#include "foundation/cSharedLogging.h"
#include "frmMain.h"
#include "platform/DesktopPlatform.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const int answered = CommandLine::Answer(
        CommandLine::Parse(arguments, false), QStringLiteral("ZovConvert"),
        QStringLiteral("Converts the version-1 data in the current folder for Zov 2."), false);
    if (answered >= 0)
        return answered;

    QApplication app(argc, argv);
    UseDesktopPlatform();
    // The version-1 data are read from the folder the converter is started in and its files are
    // written there, never into an installation; the closing message names the folder of Zov 2.
    const QString programFolder = QDir::currentPath();
    const QString zov2Folder =
        DesktopFolders::Find(QCoreApplication::applicationDirPath(), QProcessEnvironment::systemEnvironment())
            .User;
    Log().setForm(cSharedLogging::Form::Converter); // one line an entry, no header
    Log().setProgramFolder(programFolder);
    ProgramFolder::Set(programFolder);                      // an error report is kept beside the log
    ReportWindow olderReport(ErrorReport::Form::Converter); // "Error Reporter" in its older form
    cSHAREDShowError::SetInstance(&olderReport);
    frmMain window(programFolder, zov2Folder);
    window.show();
    const int result = app.exec();
    cSHAREDShowError::SetInstance(nullptr);
    return result;
}
