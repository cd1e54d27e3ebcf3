#pragma once
#include <QString>

class RuntimeError;

// The error report: shows a failure serious enough for the user to see, with the log and a way
// to send a bug report. The program-wide instance is the report window once it is installed;
// before that, the message is logged and shown in a message box.
class cSHAREDShowError
{
public:
    virtual ~cSHAREDShowError() = default;

    virtual void ShowErr(const QString& errorMessage, const QString& helpPage = {});
    // "Error <number> - <description> in <sub> of <module>".
    void ShowErrObj(const RuntimeError& error, const QString& subName, const QString& moduleName,
                    const QString& helpPage = {});

    // nullptr restores the built-in form.
    static cSHAREDShowError& Instance();
    static void SetInstance(cSHAREDShowError* report);
};
