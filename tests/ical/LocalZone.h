#pragma once
// Sets the process's local zone for a test, as TZ does for the program.
#include <QByteArray>
#include <QtGlobal>
#include <ctime>

// The process's local zone for the life of the object.
class LocalZone
{
public:
    explicit LocalZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};
