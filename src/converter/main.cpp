// ZovConvert: turns the version-1 data in its own folder into the files of Zov 2.
#include "foundation/ReportWindow.h"
#include "foundation/cSharedLogging.h"
#include "frmMain.h"
#include "platform/DesktopPlatform.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseDesktopPlatform();
    const QString programFolder = QCoreApplication::applicationDirPath();
    Log().setForm(cSharedLogging::Form::Converter); // one line an entry, no header
    Log().setProgramFolder(programFolder);
    ReportWindow olderReport(ErrorReport::Form::Converter); // "Error Reporter" in its older form
    cSHAREDShowError::SetInstance(&olderReport);
    frmMain window(programFolder);
    window.show();
    const int result = app.exec();
    cSHAREDShowError::SetInstance(nullptr);
    return result;
}
