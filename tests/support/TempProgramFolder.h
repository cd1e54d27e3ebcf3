#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A private program folder for one test, removed when the test ends.
class TempProgramFolder
{
public:
    TempProgramFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.path() + "/" + name; }
    QByteArray read(const QString& name) const;
    void write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
};
