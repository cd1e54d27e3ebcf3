#pragma once
#include <QByteArray>
#include <QString>

class AppContext;
class clsEvent;

// The events a month shows, read afresh from the files and handed on one at a time, so that none
// is kept: those of the local events file, then those of the other users' shared files on the
// user list that the user may see. The files are read by the rules by which the event stores read
// them, and the log tells of them as it tells of a store's load.
class MonthEvents
{
public:
    // What takes the events. An event is the taker's to change (moving it along its rule) until
    // the next one comes.
    class Taker
    {
    public:
        virtual ~Taker() = default;
        virtual void Take(clsEvent& e) = 0;
        // A file's events begin, or end because the file could not be read to its end: a file
        // that fails gives no events rather than some.
        virtual void FileBegins() = 0;
        virtual void FileDropped() = 0;
    };

    explicit MonthEvents(AppContext& context);

    void Read(Taker& taker) const;

private:
    void readEvents(int fd, qint64 limit, bool peer, Taker& taker) const;
    void readLocal(Taker& taker) const;
    void readShared(Taker& taker) const;
    QByteArray readUserList(const QString& path) const;
    void readPeer(const QString& path, Taker& taker) const;

    AppContext& ctx_;
    const QString owner_;
};
