#pragma once
#include "EventFileFields.h"
#include "runtime/OleDate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

class clsEvent;

// The event file's fast reader: finds each event of a run of bytes and its tags, and makes the
// event from them by the tag extraction's rules.
namespace EventFile {

// Where the tags of one event piece are: for each field the end of its first opening tag and
// the start of the first closing tag after it, found without regard to case.
struct TagIndex
{
    std::array<qsizetype, kFieldCount> open;
    std::array<qsizetype, kFieldCount> close;
    bool hasEvent = false;
    // True when no value holds a "<", so no value holds a copy of its own tags.
    bool plain = false;

    explicit TagIndex(QByteArrayView piece);
    TagIndex() = default;

    // An event as this program writes it, read from the start of `rest` in the same pass that
    // finds where its closing event tag starts; -1 (and the index unusable) for anything else.
    // The piece up to that tag then reads as TagIndex(piece) would read it: only blanks lie
    // between its tags and no value holds a "<", so no closing event tag comes earlier.
    qsizetype readWrittenEvent(QByteArrayView rest);

    // Where the event's opening tag ends: each event of a file stands in a root element of its
    // own, so the next one follows the root's end and start; anything else is left to the
    // general reading.
    qsizetype writtenEventStart(QByteArrayView rest);

    // The text between the first opening tag and the first closing tag after it; the rest of
    // the piece when no closing tag follows; nothing without an opening tag.
    bool value(QByteArrayView piece, int f, QByteArrayView& out) const
    {
        if (open[size_t(f)] < 0)
            return false;
        const qsizetype end = close[size_t(f)] < 0 ? piece.size() : close[size_t(f)];
        out = piece.sliced(open[size_t(f)], end - open[size_t(f)]);
        return true;
    }

private:
    // The general reading: every tag of the piece in one pass. With `toEvent` it stops after the
    // event's opening tag when no field tag (and no closing event tag) came before it, and
    // returns where that tag ends.
    qsizetype scan(QByteArrayView piece, bool toEvent);

    // The piece as this program writes it: every field in order, each tag in its own case, no
    // "<" in a value. Then the first tags are these, and what follows the last field changes
    // nothing. Gives where the last field's closing tag ends; -1, with the index unusable, for
    // any other piece.
    qsizetype readAsWritten(QByteArrayView piece, qsizetype at);
};

// The texts that many events of a file share (owner, category name, sound, file, e-mail, share
// list): an event with the same bytes as an earlier one shares its string instead of a copy of
// its own. The event before is compared first; a few hundred texts of each field are kept
// besides, so a file with dozens of owners or sounds in any order keeps each text about once.
class RepeatedTexts
{
public:
    static constexpr std::array<int, 6> kFields = {fSharedLayerName, fEmail,   fOwner,
                                                   fFilename,        fWavFile, fShareNames};

    // The text of an earlier event whose field had these bytes, or nothing.
    const QString* Same(int f, QByteArrayView v)
    {
        Field& field = fields_[size_t(f)];
        if (field.slots.empty())
            return nullptr;
        if (equal(field.slots[field.last], v))
            return &field.slots[field.last].text;
        const size_t at = slotOf(field, v);
        if (!equal(field.slots[at], v))
            return nullptr;
        field.last = at;
        return &field.slots[at].text;
    }
    // Keeps `text` as the one for these bytes, in place of the text that had its place.
    const QString& Remember(int f, QByteArrayView v, QString text);

private:
    // A field's texts: one until a second comes, then a table of this many, a power of two.
    static constexpr size_t kSlots = 512;
    struct Slot
    {
        QByteArray bytes;
        QString text;
        bool used = false;
    };
    struct Field
    {
        std::vector<Slot> slots;
        size_t last = 0; // the slot of the event before
    };
    static bool equal(const Slot& slot, QByteArrayView v)
    {
        return slot.used && slot.bytes.size() == v.size() &&
               std::memcmp(slot.bytes.constData(), v.data(), size_t(v.size())) == 0;
    }
    static size_t slotOf(const Field& field, QByteArrayView v);
    std::array<Field, kFieldCount> fields_;
};

// Where one event lies in a run of bytes, and its tags.
struct EventCut
{
    qsizetype from = 0;
    qsizetype end = 0;
    TagIndex tags;
};

// Finds the events of `bytes` that end with their closing tag (at the end, also the rest) and
// gives the bytes they take. It touches nothing else, so it runs on the reader's thread.
qsizetype CutEvents(QByteArrayView bytes, bool atEnd, std::vector<EventCut>& cuts);

// What a field that cannot be read does: costs one trail entry and keeps its new-record value,
// or throws (for a reading that leaves such events to one that tells of them).
enum class FieldFailure { Trapped, Thrown };

// The event of one piece whose tags were found.
std::shared_ptr<clsEvent> EventFromTags(QByteArrayView piece, const TagIndex& tags, RepeatedTexts& repeated,
                                        FieldFailure failure = FieldFailure::Trapped);

// Makes the events of `bytes` (at the end, also the rest) into `events`, with `cuts` as room for
// finding them; with `repeated`, the texts of earlier pieces shared as well. With fields that throw: false,
// with `events` incomplete, when a field could not be read; then it touches nothing else, so it runs on any
// thread. With `idNumbers`, each event's EventIdIndex::NumberOf its ID beside it, taken while the ID's text
// is still at hand.
bool MakeEvents(QByteArrayView bytes, bool atEnd, std::vector<std::shared_ptr<clsEvent>>& events,
                std::vector<EventCut>& cuts, FieldFailure failure = FieldFailure::Thrown,
                std::vector<qint32>* idNumbers = nullptr, RepeatedTexts* repeated = nullptr);

// The same for the events CutEvents found in `bytes`.
bool MakeCutEvents(QByteArrayView bytes, const std::vector<EventCut>& cuts,
                   std::vector<std::shared_ptr<clsEvent>>& events,
                   FieldFailure failure = FieldFailure::Thrown, std::vector<qint32>* idNumbers = nullptr,
                   RepeatedTexts* repeated = nullptr);

// Where the last closing event tag of `bytes` ends, or -1. Events are cut after each closing
// event tag, so the bytes before it and after it read as they would together.
qsizetype LastEventEnd(QByteArrayView bytes);

// About the most events a file of this many bytes holds, for room made before it is read: never
// fewer than a file this program wrote holds, and few more, so a small file gets little room.
qsizetype MostEventsIn(qint64 fileBytes);

// One event element read on its own.
std::shared_ptr<clsEvent> EventFromXML(const QByteArray& piece);

// A date of the event file ("YYYY-MM-DD", optionally with " HH:MM" or " HH:MM:SS").
std::optional<OleDate> ParseDate(QByteArrayView text, bool withTime);

} // namespace EventFile
