#pragma once
// What the two halves of the event store's implementation share: the local file's half
// (clsDbXml.cpp) and the shared folder's half (clsDbXmlShared.cpp). Internal to them.
#include "KeptBytes.h"
#include "SharedFolderFile.h"
#include "clsDbXml.h"
#include "clsEvent.h"
#include "platform/Prompter.h"
#include "runtime/HeapRoom.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace clsDbXmlParts {
inline constexpr char kModule[] = "clsDbXml";
inline constexpr qsizetype kPieceBytes = 1 << 20;
inline constexpr char kFileHeader[] = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";
using FileIdentity = SharedFolderFile::Identity;

// Texts that share their data (a copy of an event shares every text with it) are equal without
// comparing their characters; a null text stays apart from an empty one.
bool sameText(const QString& a, const QString& b);
// Whether two events hold the same value in every field, and so give the same bytes in a file.
bool sameFields(const clsEvent& a, const clsEvent& b);
// A hash of every field sameFields compares, the texts' null-ness too: equal digests stand for
// equal fields. The user's own file is remembered by these (8 bytes an event).
using FieldsDigest = size_t;
// `layerName` stands for the event's category name: the one the shared export writes it with.
FieldsDigest fieldsDigest(const clsEvent& e, const QString& layerName);
FieldsDigest fieldsDigest(const clsEvent& e);
// Whether the user has not yet been told of this state of a file in this run; marks it told.
bool firstTelling(const QString& key);
// A report about the event files: an OK box on the window thread, held while reports are held.
void tell(const QString& text, Prompter::Icon icon = Prompter::Icon::Exclamation);
// Heap room for the events of a file of this size.
HeapRoom roomForEvents(qint64 fileBytes);
} // namespace clsDbXmlParts

// What a peer's file gave at its last load, kept while the file stays as it was: every save of
// the local store reloads the shared store, and peers' files seldom change between two saves.
struct clsDbXml::PeerFileCache
{
    using FieldsDigest = clsDbXmlParts::FieldsDigest;
    using FileIdentity = clsDbXmlParts::FileIdentity;
    struct Entry
    {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        QString owner;
        QStringList layers;
        std::vector<clsEvent> events; // as read, before anyone changed them in memory
        std::vector<EventPtr> given;  // the objects the store was given for them
        qint64 kept = 0;              // the bytes they took in the file
    };
    QHash<QString, Entry> byPath;

    // The user's own file in the shared folder as the last save left or found it, and the events
    // it holds: while both stay as they were, the file's bytes need not be built again.
    // Shared with a save's thread, which compares them while the window thread goes on.
    using Digests = std::shared_ptr<const std::vector<FieldsDigest>>;
    struct OwnFile
    {
        QString path;
        FileIdentity file;
        Digests events;
        bool usersAlone = false; // every event in it is the user's

        // The file, where it is at `path` and holds these events.
        std::optional<FileIdentity> Holding(const QString& at, const std::vector<FieldsDigest>& digests) const
        {
            if (path != at || *events != digests)
                return std::nullopt;
            return file;
        }
        // The file, where it is at `path` and holds the user's events alone.
        std::optional<FileIdentity> OfUserAlone(const QString& at) const
        {
            if (path != at || !usersAlone)
                return std::nullopt;
            return file;
        }
    };
    std::optional<OwnFile> ownFile;

    // The file remembered at `path` when it held the user's events alone.
    std::optional<FileIdentity> OwnFileOfUserAlone(const QString& path) const
    {
        return ownFile ? ownFile->OfUserAlone(path) : std::nullopt;
    }
    // The file remembered at `path`, while the live events, by their digests in order, are the
    // ones it holds; whether the file is still that one is for the share's worker to see.
    std::optional<FileIdentity> OwnFileHolding(const QString& path,
                                               const std::vector<FieldsDigest>& events) const
    {
        return ownFile ? ownFile->Holding(path, events) : std::nullopt;
    }
    // A shared store's peers' events, kept aside when a load of one file replaces them, until
    // its next load of the user list takes back those whose files did not change.
    std::optional<Collection<EventPtr>> stash;
    // While the user list loads: how many of the store's events have been taken back, or -1.
    qsizetype takenBack = -1;

    void Stash(Collection<EventPtr>& events)
    {
        stash.emplace(std::move(events));
        events.Clear();
    }
    // The store's events (or those kept aside) stay where they are and are taken back file by
    // file, so that files that did not change cost no new copy and no reallocation.
    void TakeBack(Collection<EventPtr>& events)
    {
        if (stash) {
            events = std::move(*stash);
            stash.reset();
        }
        takenBack = 0;
    }
    // Whether the store's next events are, one for one, the objects it was given for this file,
    // held by nobody else and with the values read; they are then taken back as they are.
    bool TakeBackFile(Collection<EventPtr>& events, const Entry& file)
    {
        if (takenBack < 0)
            return false;
        const qsizetype n = qsizetype(file.events.size());
        bool same = events.Count() - takenBack >= n;
        for (qsizetype i = 0; same && i < n; ++i) {
            const EventPtr& e = events.Item(takenBack + 1 + i);
            same = e == file.given[size_t(i)] && e.use_count() == 2 &&
                   clsDbXmlParts::sameFields(*e, file.events[size_t(i)]);
        }
        if (!same) {
            EndTakingBack(events);
            return false;
        }
        takenBack += n;
        return true;
    }
    // A load that cannot read the folder: the peers' events stay as the last load left them,
    // those put in beside them for a save dropped.
    void KeepAll(Collection<EventPtr>& events)
    {
        if (stash) {
            events = std::move(*stash);
            stash.reset();
        }
        takenBack = -1;
    }
    // Drops the events not taken back: from here on events are added as read.
    void EndTakingBack(Collection<EventPtr>& events)
    {
        if (takenBack < 0)
            return;
        while (events.Count() > takenBack)
            events.Remove(events.Count());
        takenBack = -1;
    }

    // After the file was written, or found to hold these events already; `file` is how it was
    // then.
    void RememberOwnFile(const QString& path, Digests events, const FileIdentity& file, bool usersAlone)
    {
        ownFile.reset();
        if (file.plainFile)
            ownFile = OwnFile{path, file, std::move(events), usersAlone};
    }
};

// What the local file's writer wrote for the events the shared export takes, in order: the file's
// header and their elements (each with its line end), and for each the event and the category
// name it was written with. Kept from one write of the local file for the export that follows it
// in the same save, so nothing but the category name can have changed in between. The bytes are
// kept out of memory: a large export's would sit beside everything the window fills meanwhile.
struct clsDbXml::ExportedElements
{
    using FieldsDigest = clsDbXmlParts::FieldsDigest;
    struct Element
    {
        clsDbXml::EventPtr event;
        QString layerName;
        qsizetype end; // where its bytes end
        // Made by the writer, on the save's thread: the event's digest with that category name,
        // and whether the export's naming of the event would leave its category name as it is.
        FieldsDigest digest;
        bool named;
    };
    KeptBytes bytes;
    std::vector<Element> elements;

    ExportedElements() { bytes.Append(clsDbXmlParts::kFileHeader); }
    // Whether the element at `k` is the bytes the writer would give for `e` now.
    bool Holds(size_t k, const clsEvent& e) const
    {
        return k < elements.size() && elements[k].event.get() == &e &&
               clsDbXmlParts::sameText(e.SharedLayerName(), elements[k].layerName);
    }
    // Where the bytes of the element at `k` begin.
    qsizetype From(size_t k) const
    {
        return k == 0 ? qsizetype(sizeof clsDbXmlParts::kFileHeader - 1) : elements[k - 1].end;
    }
};
