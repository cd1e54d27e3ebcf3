/*
 * Reads and writes a file of fixed-length event records through a raw POSIX descriptor, addressing
 * record N (from 1) at byte (N-1)*R::Length with positional reads and writes. Records are kept in
 * ascending IDCode order so SeekRecord can binary-search them. Every record's IDCode is cached in
 * ids_ and reused while idsTrusted_ holds or the file's stamp (device, inode, size, modification
 * time) still matches idsStamp_. OpenFile is lazy and idempotent, and WriteRecord and MarkDeleted
 * close the file afterwards. AddNewRecord reserves a slot for a fresh ID by shifting later records
 * up one, and WriteRecord then fills that slot.
 */
#include "clsDB2.h"

#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedText.h"
#include "runtime/Cp1252.h"
#include "runtime/FileTable.h"
#include "runtime/RuntimeError.h"

#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using R = EventFileRecord;

// Exclusive bound for bounded() and the modulus of the fallback sweep, so IDs run from 0 to 100000
// inclusive.
constexpr int kIdCount = 100001; // "000000" to "100000"
// How many random draws are tried before the sequential sweep takes over.
constexpr int kRandomDraws = 1000;

QString sixDigits(int n)
{
    // Zero-pads to width 6, so 42 becomes "000042" and 100000 stays "100000".
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

// The converter's comparison of names: trimmed, any case, NULs kept.
const cSharedText& olderText()
{
    // Function-local static, built on first use and shared by every clsDB2 object.
    static const cSharedText text(cSharedText::Form::Converter);
    return text;
}

qint64 recordOffset(long RecIndex)
{
    // Widening to qint64 before multiplying keeps large indexes from overflowing a 32-bit long.
    // Record 1 starts at 0 and record 3 at 2*R::Length.
    return qint64(RecIndex - 1) * R::Length;
}
} // namespace

clsDB2::~clsDB2()
{
    CloseFile();
}

void clsDB2::SetDbName(const QString& NewName)
{
    // Closing first keeps the descriptor and the ID cache from outliving the name they were opened
    // under.
    CloseFile();
    FileName = NewName;
}

void clsDB2::OpenFile()
{
    if (FileIsOpen)
        return;
    // Failures are not raised here: a later read or write of the unopened file reports them.
    FileNumber = ::open(FileName.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Set even when open failed, so no retry happens until CloseFile or SetDbName.
    FileIsOpen = true;
}

void clsDB2::CloseFile()
{
    if (!FileIsOpen)
        return;
    if (FileNumber >= 0)
        ::close(FileNumber);
    FileNumber = -1;
    // After a close, the cache is reused only if the stamp comparison in IDCodesCurrent matches.
    idsTrusted_ = false;
    FileIsOpen = false;
}

void clsDB2::RequireOpen() const
{
    if (FileNumber < 0)
        throw RuntimeError(52, QStringLiteral("Bad file name or number: ") + FileName);
}

long clsDB2::RecordCount()
{
    struct stat info
    {
    };
    const int result =
        FileNumber >= 0 ? ::fstat(FileNumber, &info) : ::stat(FileName.toLocal8Bit().constData(), &info);
    if (result != 0)
        return 0;
    return long(R::RecordsInFile(info.st_size));
}

EventFileRecord clsDB2::LoadRecord(long RecIndex)
{
    OpenFile();
    RequireOpen();
    QByteArray bytes(R::Length, '\0');
    // pread reads at an absolute offset and moves no shared file position.
    const ssize_t got = ::pread(FileNumber, bytes.data(), R::Length, recordOffset(RecIndex));
    if (got < 0)
        throw RuntimeError(FileTable::ErrorNumberFor(errno, FileName, false));
    // Only the bytes actually read are kept; at or past the end of the file that is zero bytes.
    bytes.truncate(got);
    return EventFileRecord(bytes);
}

std::optional<clsDB2::FileStamp> clsDB2::Stamp() const
{
    struct stat info
    {
    };
    // With no descriptor or a failed fstat there is no stamp, so IDCodesCurrent reports false.
    if (FileNumber < 0 || ::fstat(FileNumber, &info) != 0)
        return std::nullopt;
    // A change in size or modification time, or a replaced file (new device or inode), makes this
    // stamp unequal to the saved one.
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

bool clsDB2::IDCodesCurrent() const
{
    // Both a missing saved stamp and a missing current stamp give false.
    return idsStamp_ && Stamp() == idsStamp_;
}

// The IDCodes of the records, kept while the file is unchanged since this object last read or
// wrote it: a seek looks at many records, and reading each from the file cost a call apiece.
const std::vector<QString>& clsDB2::IDCodes()
{
    OpenFile();
    RequireOpen();
    if (idsTrusted_ || IDCodesCurrent()) {
        idsTrusted_ = true;
        return ids_;
    }
    // The stamp is cleared before rebuilding, so an exception partway leaves no stamp vouching for
    // a partial ids_.
    idsStamp_.reset();
    ids_.clear();
    const long n = RecordCount();
    ids_.reserve(size_t(n));
    for (long i = 1; i <= n; ++i) {
        // Only the IDCode bytes of each record are read. Zero-filling first makes a short read at
        // the end leave NULs.
        char bytes[R::IDCode.width] = {};
        if (::pread(FileNumber, bytes, sizeof bytes, recordOffset(i) + R::IDCode.offset) < 0)
            throw RuntimeError(FileTable::ErrorNumberFor(errno, FileName, false));
        ids_.push_back(Cp1252::Decode(bytes, sizeof bytes));
    }
    // Taken after the scan, so it describes the file the cache was built from.
    idsStamp_ = Stamp();
    idsTrusted_ = true;
    return ids_;
}

// The IDCode of a record is its 12 characters, blanks included.
QString clsDB2::IDCodeAt(long RecIndex)
{
    const std::vector<QString>& ids = IDCodes();
    // An index outside 1..size returns width NUL characters, the same as an all-zero record.
    if (RecIndex >= 1 && size_t(RecIndex) <= ids.size())
        return ids[size_t(RecIndex - 1)];
    return QString(R::IDCode.width, QChar(0));
}

void clsDB2::WriteAt(long RecIndex, const EventFileRecord& record)
{
    RequireOpen();
    // Whether the cache matched the file before this write decides whether it can be patched
    // afterwards.
    const bool current = idsTrusted_ || IDCodesCurrent();
    // Cleared before the write, so a failing pwrite leaves the cache untrusted.
    idsStamp_.reset();
    idsTrusted_ = false;
    const QByteArray& bytes = record.Bytes();
    const ssize_t put = ::pwrite(FileNumber, bytes.constData(), bytes.size(), recordOffset(RecIndex));
    // A short write with no errno is reported as ENOSPC.
    if (put != bytes.size())
        throw RuntimeError(FileTable::ErrorNumberFor(put < 0 ? errno : ENOSPC, FileName, false));
    // The cache is patched only for an overwrite or an append right after its end. With 5 cached
    // IDs, index 6 pushes, index 3 replaces, and index 8 leaves a gap, so the cache stays
    // untrusted.
    if (!current || size_t(RecIndex) > ids_.size() + 1)
        return;
    const QString id = Cp1252::Decode(bytes.constData() + R::IDCode.offset, R::IDCode.width);
    if (size_t(RecIndex) == ids_.size() + 1)
        ids_.push_back(id);
    else
        ids_[size_t(RecIndex - 1)] = id;
    // The new stamp includes this write's size and time, so the next IDCodes call treats the
    // patched cache as current.
    idsStamp_ = Stamp();
    idsTrusted_ = true;
}

long clsDB2::SeekRecord(const QString& IDCode)
{
    OpenFile();
    const long n = RecordCount();
    if (n == 0)
        return -1;
    // Forces IDCodes to compare stamps; a changed size never matches, so the cache is rebuilt.
    if (long(ids_.size()) != n)
        idsTrusted_ = false; // grown or cut by another writer while open
    const cSharedText& text = olderText();
    // The ends are checked first, which answers lookups of the lowest and highest ID without a
    // search.
    if (text.StringsEqual(IDCodeAt(1), IDCode))
        return 1;
    if (text.StringsEqual(IDCodeAt(n), IDCode))
        return n;
    long low = 1;
    long high = n;
    while (low <= high) {
        // With n=5 the first probe is record 3.
        const long middle = (low + high) / 2;
        const QString here = IDCodeAt(middle);
        if (text.StringsEqual(here, IDCode))
            return middle;
        // A true StringLower sends the search to the upper half, which depends on records being in
        // ascending IDCode order.
        if (text.StringLower(here, IDCode))
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

// The timer-seeded draw of the older program repeats itself within one tick of the timer; a
// generator seeded once draws a different number each time.
QString clsDB2::NewIDCode()
{
    // Draws 0 to 100000 inclusive and formats them as six digits.
    return sixDigits(int(QRandomGenerator::global()->bounded(kIdCount)));
}

QString clsDB2::AddNewRecord(int Layernum)
{
    Q_UNUSED(Layernum);
    OpenFile();
    QString id;
    // Each draw costs one binary search of the cached IDs.
    for (int draw = 0; draw < kRandomDraws && id.isEmpty(); ++draw) {
        const QString candidate = NewIDCode();
        if (SeekRecord(candidate) == -1)
            id = candidate;
    }
    // A nearly full range: look through it once instead of drawing without end.
    for (int i = 0, start = int(QRandomGenerator::global()->bounded(kIdCount)); i < kIdCount && id.isEmpty();
         ++i) {
        // Wraps around once: start 99999 tries "099999", "100000", "000000", and so on, each value
        // once.
        const QString candidate = sixDigits((start + i) % kIdCount);
        if (SeekRecord(candidate) == -1)
            id = candidate;
    }
    // Reached only when all 100001 IDs are taken.
    if (id.isEmpty())
        throw RuntimeError(rterr::Overflow, QStringLiteral("No free event ID left in ") + FileName);

    // All-zero record apart from its IDCode; it marks the slot WriteRecord will find.
    EventFileRecord placeholder;
    placeholder.SetText(R::IDCode, id);
    const long n = RecordCount();
    if (n == 0) {
        WriteAt(1, placeholder);
        return id;
    }
    long first = 1;
    // Finds the first record whose ID sorts above the new one. For IDs 000100 and 000300 and a new
    // 000200, first is 2.
    while (first <= n && !olderText().StringHigher(IDCodeAt(first), id))
        ++first;
    // No higher ID exists, so nothing is written; the caller's SeekRecord misses and WriteRecord
    // appends at RecordCount()+1.
    if (first > n)
        return id; // the write that follows appends the event
    // Copies from the end backwards so nothing is overwritten before it is moved. With n=3 and
    // first=2, record 3 goes to 4, then 2 goes to 3, then the placeholder takes 2.
    for (long i = n; i >= first; --i)
        WriteAt(i + 1, LoadRecord(i));
    WriteAt(first, placeholder);
    return id;
}

void clsDB2::WriteRecord(const EventFileRecord& record)
{
    OpenFile();
    // Finds the placeholder AddNewRecord left, or the existing record with this ID.
    long position = SeekRecord(record.Text(R::IDCode));
    if (position == -1)
        position = RecordCount() + 1;
    WriteAt(position, record);
    // Closing drops idsTrusted_, so the next operation checks the stamp before trusting ids_.
    CloseFile();
}

void clsDB2::SaveRecord(EventFileRecord& record)
{
    if (record.Text(R::IDCode).isEmpty())
        record.SetText(R::IDCode, AddNewRecord());
    WriteRecord(record);
}

void clsDB2::SaveRecord(clsEventProperties& cEvent)
{
    if (cEvent.IDCode().isEmpty())
        cEvent.setIDCode(AddNewRecord());
    WriteRecord(EventToRecord(cEvent));
}

clsEventProperties clsDB2::LoadSpecific(long RecIndex)
{
    return RecordToEvent(LoadRecord(RecIndex));
}

std::optional<clsEventProperties> clsDB2::ReadEvent(const QString& IDCode)
{
    const long position = SeekRecord(IDCode);
    if (position == -1)
        return std::nullopt;
    return LoadSpecific(position);
}

Collection<clsEventProperties> clsDB2::LoadAllEvents()
{
    // 7 is the layer value LoadEventsByLayer treats as every layer.
    return LoadEventsByLayer(7);
}

Collection<clsEventProperties> clsDB2::LoadEventsByLayer(int16_t Layer)
{
    Collection<clsEventProperties> events;
    OpenFile();
    const long n = RecordCount();
    for (long i = 1; i <= n; ++i) {
        clsEventProperties e = LoadSpecific(i);
        if (Layer == 7 || e.Layer() == Layer) {
            const QString key = e.IDCode();
            events.Add(std::move(e), key);
        }
    }
    return events;
}

void clsDB2::WipeAllRecords()
{
    // Writes through a file still open would land in the deleted file and be lost.
    CloseFile();
    // Files() is the program's file table.
    if (Files().FileExists(FileName))
        Files().EraseFile(FileName);
}

template <typename Match> void clsDB2::MarkDeleted(Match&& match)
{
    OpenFile();
    const long n = RecordCount();
    for (long i = 1; i <= n; ++i) {
        // Matching records are flagged in place and stay in the file, so IDCode order is
        // unchanged.
        EventFileRecord record = LoadRecord(i);
        if (!match(record.Text(R::Owner)))
            continue;
        record.SetFlag(R::Deleted, true);
        WriteAt(i, record);
    }
    CloseFile();
}

void clsDB2::WipeRecordsByOwner(const QString& Owner)
{
    MarkDeleted([&](const QString& owner) { return olderText().StringsEqual(owner, Owner); });
}

void clsDB2::WipeAllButThisOwner(const QString& Owner)
{
    MarkDeleted([&](const QString& owner) { return !olderText().StringsEqual(owner, Owner); });
}
