/*
 * Lists the files and folders under a base folder into a shared collection, either one folder deep
 * or across a whole tree. Each public Fill method builds a ListingRun holding the extension list,
 * an optional date cutoff and whether items are file records or relative name strings, then hands
 * it to fillFilesIn for one folder or visitTree for a tree. The recursive file listings clear
 * StopFillFiles first, and the walk checks it around each subtree, so a handler that sets it ends
 * the rest. The pump lets window messages through during walks, so each method keeps its own
 * reference to the target collection.
 */
#include "Trap.h"
#include "cSHAREDDelay.h"
#include "cSHAREDFiletype.h"
#include "cSharedFileSubs.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {
const char* kModule = "cFile";

enum class DateFilter { None, After, Before };

// Listings let window messages through so long walks keep the windows alive.
cSHAREDDelay& pump()
{
    static cSHAREDDelay delay;
    return delay;
}

// Whole seconds, so dates compare exactly rather than as fractions of a day.
qint64 secondsOf(OleDate d)
{
    // Day number 2 at second 3600 gives 2 * 86400 + 3600 = 176400, so two times one second apart
    // still differ by one.
    return qint64(d.DayNumber()) * 86400 + d.SecondOfDay();
}

// The entries of one folder in exact name order, so every run lists a folder the same way.
// Dot files count like any other; an empty folder name lists nothing rather than the current
// folder.
QFileInfoList entriesOf(const QString& folder, QDir::Filters filters)
{
    if (folder.isEmpty())
        return {};
    QFileInfoList list =
        QDir(folder).entryInfoList(filters | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    // QString's < compares code units, so "B" sorts before "a": the order depends on case and not
    // on locale.
    std::sort(list.begin(), list.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    return list;
}

// Plain files and links to files; sockets, pipes and devices are left out, since reading a
// pipe would block a copy of the tree.
QFileInfoList filesOf(const QString& folder)
{
    return entriesOf(folder, QDir::Files);
}

// A walk of a tree never enters a link to a folder: it could lead outside the tree or round
// in a circle.
QFileInfoList foldersOf(const QString& folder, bool followLinks)
{
    // Only FillFolders, which lists a single level, passes true; the tree walks pass false.
    return entriesOf(folder, followLinks ? QDir::Dirs : QDir::Dirs | QDir::NoSymLinks);
}
} // namespace

// One listing call's filters, plus the keys filed so far. A single run is passed through every
// folder of a tree walk, so duplicate keys are caught across the whole tree.
struct cSharedFileSubs::ListingRun
{
    explicit ListingRun(QString extensions, bool objects = false, DateFilter dateFilter = DateFilter::None,
                        OleDate cutoff = OleDate())
        : extensions(std::move(extensions)), objects(objects), dateFilter(dateFilter), cutoff(cutoff)
    {
    }

    // Searched as plain text, ignoring case: with "txt;doc" a file "a.TXT" passes because "TXT"
    // occurs in it. An empty list selects every file.
    QString extensions;
    // True files cSHAREDFiletype records, false files the key string itself, the path relative to
    // the base.
    bool objects;
    DateFilter dateFilter;
    OleDate cutoff;
    // Keys this run has filed. Names that differ only in case are distinct files here but the
    // same key to a collection; the second of them is filed without a key instead of failing.
    QSet<QString> ownKeys;

    bool selects(const QFileInfo& info) const
    {
        if (!extensions.isEmpty()) {
            const QString name = info.fileName();
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            // Only the text after the last dot counts, so "a.tar.gz" is tested with "gz". A name
            // without a dot is left out whenever a list is given.
            if (dot < 0 || !extensions.contains(name.mid(dot + 1), Qt::CaseInsensitive))
                return false;
        }
        if (dateFilter == DateFilter::None)
            return true;
        const qint64 modified = secondsOf(OleDate::FromQDateTime(info.lastModified()));
        // A file whose whole second equals the cutoff passes both After and Before.
        return dateFilter == DateFilter::After ? modified >= secondsOf(cutoff)
                                               : modified <= secondsOf(cutoff);
    }

    void add(Collection<Value>& target, const QFileInfo& info, const QString& basePath,
             const QString& relFolder)
    {
        const QString key = relFolder + info.fileName();
        Value item;
        if (objects) {
            auto record = std::make_shared<cSHAREDFiletype>();
            record->strFilenameOnly = info.fileName();
            record->strPathOnly = basePath + relFolder;
            record->strRelativePath = relFolder;
            record->lFileSize = info.size();
            record->dFileModDate = OleDate::FromQDateTime(info.lastModified());
            const QDateTime born = info.birthTime();
            // Some file systems give no birth time; the record then keeps a default date.
            record->dFileCreateDate = born.isValid() ? OleDate::FromQDateTime(born) : OleDate();
            item = Value(std::shared_ptr<RtObject>(std::move(record)));
        } else {
            item = Value(key);
        }
        const QString folded = key.toCaseFolded();
        // Only a folded key this run filed itself, and that the collection still holds, sends the
        // item in without a key. For example, "a.txt" followed by "A.TXT" files the second one
        // unkeyed.
        if (ownKeys.contains(folded) && target.Contains(key)) {
            target.Add(std::move(item));
            return;
        }
        target.Add(std::move(item), key);
        // Recorded after the keyed Add, so a key whose Add threw is not counted as filed.
        ownKeys.insert(folded);
    }
};

void cSharedFileSubs::FillFolders(const QString& basePath, ColPtr& subFolders)
{
    if (!subFolders)
        subFolders = std::make_shared<Collection<Value>>();
    // A handler run by the pump may drop the caller's variable; the listing keeps its target.
    const ColPtr target = subFolders;
    int sincePump = 0;
    for (const QFileInfo& info : foldersOf(AddSlashIfMissing(basePath), true)) {
        // Messages are let through on every 20th entry rather than on each one.
        if (++sincePump >= 20) {
            pump().RegularDoEvents();
            sincePump = 0;
        }
        // Each item is a bare folder name with a trailing "/", not a full path.
        target->Add(Value(info.fileName() + QLatin1Char('/')));
    }
}

void cSharedFileSubs::FillFoldersRecursed(const QString& basePath, const QString& baseFolder,
                                          ColPtr& allFolders)
{
    // Unlike the file tree walks, this never clears StopFillFiles, so a stop left set by an
    // earlier listing makes it return at once.
    if (StopFillFiles)
        return;
    if (!allFolders)
        allFolders = std::make_shared<Collection<Value>>();
    ColPtr target = allFolders;
    const QString base = AddSlashIfMissing(basePath);
    if (base.isEmpty())
        return;
    const QString folder = AddSlashIfMissing(baseFolder);
    QFileInfoList subFolders;
    Trap("FillFoldersRecursed", kModule, [&] { subFolders = foldersOf(base + folder, false); });
    pump().RegularDoEvents();
    for (const QFileInfo& info : subFolders) {
        // Folder "a/" with child "b" gives "a/b/". It is filed before its own subfolders, so a
        // parent always precedes its children.
        const QString relative = folder + info.fileName() + QLatin1Char('/');
        Trap("FillFoldersRecursed", kModule, [&] { target->Add(Value(relative)); });
        FillFoldersRecursed(base, relative, target);
    }
}

void cSharedFileSubs::fillFilesIn(const QString& basePath, ColPtr& allFiles, ListingRun& run)
{
    if (!allFiles)
        allFiles = std::make_shared<Collection<Value>>();
    const ColPtr target = allFiles;
    const QString base = AddSlashIfMissing(basePath);
    int sincePump = 0;
    for (const QFileInfo& info : filesOf(base)) {
        if (++sincePump >= 20) {
            pump().RegularDoEvents();
            sincePump = 0;
        }
        if (run.selects(info))
            run.add(*target, info, base, QString());
    }
}

void cSharedFileSubs::visitTree(const QString& basePath, const QString& baseFolder, ColPtr& allFiles,
                                ListingRun& run)
{
    if (StopFillFiles)
        return;
    if (!allFiles)
        allFiles = std::make_shared<Collection<Value>>();
    ColPtr target = allFiles;
    const QString base = AddSlashIfMissing(basePath);
    if (base.isEmpty())
        return;
    // Reports the items filed so far, once per folder, before that folder is read.
    Q_EMIT Count(long(target->Count()));
    // A Count handler that stops the listing means this folder too.
    if (StopFillFiles)
        return;
    const QString folder = AddSlashIfMissing(baseFolder);
    // Subfolders go before this folder's own files. For a base holding file "x" and folder "a/"
    // with "y", the order is "a/y", then "x".
    for (const QFileInfo& info : foldersOf(base + folder, false))
        visitTree(base, folder + info.fileName() + QLatin1Char('/'), target, run);
    if (StopFillFiles)
        return;
    for (const QFileInfo& info : filesOf(base + folder)) {
        // Unlike the one-folder listing, the tree walk lets messages through on every file it
        // reads.
        pump().RegularDoEvents();
        if (run.selects(info))
            run.add(*target, info, base, folder);
    }
    pump().RegularDoEvents();
}

void cSharedFileSubs::FillFiles(const QString& basePath, const QString& validExtensionList, ColPtr& allFiles)
{
    // StopFillFiles is not cleared here, because fillFilesIn never reads it.
    ListingRun run(validExtensionList);
    fillFilesIn(basePath, allFiles, run);
}

void cSharedFileSubs::FillFilesAfterDate(const QString& basePath, const QString& validExtensionList,
                                         ColPtr& allFiles, OleDate cutoffDate)
{
    ListingRun run(validExtensionList, false, DateFilter::After, cutoffDate);
    fillFilesIn(basePath, allFiles, run);
}

void cSharedFileSubs::FillFilesBeforeDate(const QString& basePath, const QString& validExtensionList,
                                          ColPtr& allFiles, OleDate cutoffDate)
{
    ListingRun run(validExtensionList, false, DateFilter::Before, cutoffDate);
    fillFilesIn(basePath, allFiles, run);
}

void cSharedFileSubs::FillFileObjects(const QString& basePath, const QString& validExtensionList,
                                      ColPtr& allFiles)
{
    ListingRun run(validExtensionList, true);
    fillFilesIn(basePath, allFiles, run);
}

void cSharedFileSubs::FillFilesRecursed(const QString& basePath, const QString& baseFolder,
                                        const QString& validExtensionList, ColPtr& allFiles)
{
    // Cleared before each walk so a stop from an earlier listing does not end this one. A handler
    // may set it again while the walk runs.
    StopFillFiles = false;
    ListingRun run(validExtensionList);
    visitTree(basePath, baseFolder, allFiles, run);
}

void cSharedFileSubs::FillFileObjectsRecursed(const QString& basePath, const QString& baseFolder,
                                              const QString& validExtensionList, ColPtr& allFiles)
{
    StopFillFiles = false;
    ListingRun run(validExtensionList, true);
    visitTree(basePath, baseFolder, allFiles, run);
}

void cSharedFileSubs::FillFilesAfterDateRecursed(const QString& basePath, const QString& baseFolder,
                                                 const QString& validExtensionList, ColPtr& allFiles,
                                                 OleDate cutoffDate)
{
    StopFillFiles = false;
    ListingRun run(validExtensionList, false, DateFilter::After, cutoffDate);
    visitTree(basePath, baseFolder, allFiles, run);
}

void cSharedFileSubs::FillFilesBeforeDateRecursed(const QString& basePath, const QString& baseFolder,
                                                  const QString& validExtensionList, ColPtr& allFiles,
                                                  OleDate cutoffDate)
{
    StopFillFiles = false;
    ListingRun run(validExtensionList, false, DateFilter::Before, cutoffDate);
    visitTree(basePath, baseFolder, allFiles, run);
}

// Builds a record from the name alone, split into path and file name. For a missing file, the date
// and size keep the record's defaults.
std::shared_ptr<cSHAREDFiletype> cSharedFileSubs::FileObject(const QString& filename) const
{
    auto record = std::make_shared<cSHAREDFiletype>();
    record->strPathOnly = PathOnly(filename);
    record->strFilenameOnly = FileOnly(filename);
    if (FileExists(filename)) {
        record->dFileModDate = FileDate(filename);
        record->lFileSize = FileSize(filename);
    }
    return record;
}
