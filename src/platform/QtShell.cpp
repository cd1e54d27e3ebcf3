#include "QtShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

bool QtShell::IsAddress(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]+:"));
    return scheme.match(text).hasMatch();
}

std::optional<QUrl> QtShell::Target(const QString& pathOrAddress, const QString& workingFolder)
{
    if (pathOrAddress.isEmpty())
        return std::nullopt;
    if (IsAddress(pathOrAddress)) {
        QUrl url(pathOrAddress);
        if (!url.isValid())
            return std::nullopt;
        return url;
    }

    // Paths stored by the program's Windows past use backslashes.
    QString path = pathOrAddress;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isRelativePath(path)) {
        QString base = workingFolder;
        base.replace(QLatin1Char('\\'), QLatin1Char('/'));
        path = QDir(base.isEmpty() ? QDir::currentPath() : base).absoluteFilePath(path);
    }
    const QFileInfo file(QDir::cleanPath(path));
    if (!file.exists())
        return std::nullopt;
    return QUrl::fromLocalFile(file.absoluteFilePath());
}

bool QtShell::OpenDocument(const QString& pathOrAddress, const QString& workingFolder)
{
    const std::optional<QUrl> target = Target(pathOrAddress, workingFolder);
    return target && QDesktopServices::openUrl(*target);
}

// The desktop's opener is watched to its end, for its exit code says whether a program took the
// file. It is left without a parent: should the program end first, the opener (which may wait for
// the program it started) runs on.
bool QtShell::OpenDocumentThen(const QString& pathOrAddress, const QString& workingFolder,
                               const std::function<void(bool opened)>& done)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return Shell::OpenDocumentThen(pathOrAddress, workingFolder, done);
    const std::optional<QUrl> target = Target(pathOrAddress, workingFolder);
    if (!target)
        return false;
    auto* process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, [process, done](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        done(status == QProcess::NormalExit && code == 0);
    });
    process->start(opener, {target->isLocalFile() ? target->toLocalFile() : target->toString()});
    if (process->waitForStarted())
        return true;
    delete process;
    return false;
}

bool QtShell::StartProgram(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    if (program.isEmpty())
        return false;
    // Each argument reaches the program as one argv entry; no shell sees it, so blanks, quotes
    // and metacharacters in event text cannot turn into commands.
    return QProcess::startDetached(program, arguments, workingFolder);
}
