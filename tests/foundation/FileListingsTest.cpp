/*
 * Google Test cases for the cSharedFileSubs routines that fill a Collection of Value with file
 * names, folder names or cSHAREDFiletype records taken from a temporary folder. Small helpers read
 * back the items, the keys or the record at a position, so each test can check both order and
 * keying. makeFile creates any missing parent folders and can set a modification time. The cases
 * cover extension filters, adding to an existing collection, duplicate keys, date cutoffs, the
 * order of tree listings, symbolic links, the StopFillFiles flag together with the Count signal,
 * and the fields of the records.
 */
#include "ErrorOf.h"
#include "TempProgramFolder.h"
#include "foundation/cSHAREDFiletype.h"
#include "foundation/cSharedFileSubs.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using ColPtr = cSharedFileSubs::ColPtr;

// Turns each item into its string form in collection order.
QStringList itemsOf(const ColPtr& col)
{
    QStringList out;
    for (const Value& v : *col)
        out << v.asString();
    return out;
}

// Keys are read by position from 1 up to Count, so the collection is indexed from 1.
QStringList keysOf(const ColPtr& col)
{
    QStringList out;
    for (qsizetype i = 1; i <= col->Count(); ++i)
        out << col->KeyAt(i);
    return out;
}

// Gives null when the item at that position is not a cSHAREDFiletype object.
std::shared_ptr<cSHAREDFiletype> recordAt(const ColPtr& col, qsizetype i)
{
    return std::dynamic_pointer_cast<cSHAREDFiletype>(col->Item(i).asObject());
}

class FileListingTest : public ::testing::Test
{
protected:
    QString base() const { return folder.path(); }
    void makeFile(const QString& relative, const QByteArray& bytes = "x",
                  const QDateTime& modified = QDateTime()) const
    {
        const QString path = folder.file(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The flush pushes the buffered bytes out before the time is set, so a write on close
        // cannot change the time again.
        if (modified.isValid()) {
            f.flush();
            ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }
    void makeFolder(const QString& relative) const { ASSERT_TRUE(QDir().mkpath(folder.file(relative))); }

    TempProgramFolder folder;
    cSharedFileSubs files;
};

// A file is kept when its extension occurs anywhere in the list, ignoring case. An empty list
// keeps every file, and the folder named folder.txt is never listed because only files are.
TEST_F(FileListingTest, ExtensionListSelectsByContainedExtensionIgnoringCase)
{
    for (const char* name : {"A.TXT", "b.txt", "c.doc", "noext", "page.htm", "trailing.", ".profile"})
        makeFile(name);
    makeFolder("folder.txt");

    const struct
    {
        const char* list;
        QStringList expected;
    } cases[] = {
        {"", {".profile", "A.TXT", "b.txt", "c.doc", "noext", "page.htm", "trailing."}},
        // A name ending in "." has an empty extension, which any list contains.
        {"txt", {"A.TXT", "b.txt", "trailing."}},
        // "htm" occurs inside "html".
        {"html,txt", {"A.TXT", "b.txt", "page.htm", "trailing."}},
        {"PROFILE", {".profile", "trailing."}},
    };
    for (const auto& c : cases) {
        // col starts out null; FillFiles creates the collection itself.
        ColPtr col;
        files.FillFiles(base(), c.list, col);
        ASSERT_TRUE(col);
        EXPECT_EQ(itemsOf(col), c.expected) << c.list;
        // Each key equals the file name it was added under.
        EXPECT_EQ(keysOf(col), c.expected) << c.list;
    }
}

TEST_F(FileListingTest, ListingAddsToTheGivenCollectionAndKeysIgnoreCase)
{
    makeFile("b.txt");
    auto col = std::make_shared<Collection<Value>>();
    col->Add(Value(QStringLiteral("kept")));
    // The new name is added after the existing item, and a base path ending in "/" is accepted.
    files.FillFiles(base() + "/", "", col);
    EXPECT_EQ(itemsOf(col), QStringList({"kept", "b.txt"}));
    // Contains finds "b.txt" when asked for "B.TXT", so keys are matched without regard to case.
    EXPECT_TRUE(col->Contains("B.TXT"));
}

TEST_F(FileListingTest, MissingOrEmptyFolderGivesNothingAndNoFailure)
{
    for (const QString& path : {folder.file("missing"), QString()}) {
        ColPtr col;
        // ErrorOf returning 0 shows that neither listing raises an error for a missing folder or
        // an empty path; each still creates an empty collection.
        EXPECT_EQ(ErrorOf([&] { files.FillFiles(path, "", col); }), 0);
        ASSERT_TRUE(col);
        EXPECT_EQ(col->Count(), 0);
        ColPtr tree;
        EXPECT_EQ(ErrorOf([&] { files.FillFilesRecursed(path, "", "", tree); }), 0);
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->Count(), 0);
    }
}

TEST_F(FileListingTest, KeyAlreadyInTheCollectionEndsTheListingWithTheDuplicateKeyError)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        makeFile(name);
    auto col = std::make_shared<Collection<Value>>();
    // "B.txt" clashes with the key of b.txt because case is ignored.
    col->Add(Value(QStringLiteral("other")), "B.txt");
    EXPECT_EQ(ErrorOf([&] { files.FillFiles(base(), "", col); }), rterr::KeyInUse);
    // The listing stops at the clash, so a.txt is added, while b.txt and c.txt are not.
    EXPECT_EQ(itemsOf(col), QStringList({"other", "a.txt"}));

    auto tree = std::make_shared<Collection<Value>>();
    tree->Add(Value(QStringLiteral("other")), "a.txt");
    EXPECT_EQ(ErrorOf([&] { files.FillFilesRecursed(base(), "", "", tree); }), rterr::KeyInUse);
}

TEST_F(FileListingTest, NamesDifferingOnlyInCaseAreBothListed)
{
    makeFile("Read.me");
    makeFile("read.me");
    ColPtr col;
    files.FillFiles(base(), "", col);
    EXPECT_EQ(itemsOf(col), QStringList({"Read.me", "read.me"}));
    // Looking up either spelling returns the first name added.
    EXPECT_EQ(col->Item("READ.ME").asString(), "Read.me");
}

TEST_F(FileListingTest, DateFiltersKeepAFileAtTheCutoffToTheSecond)
{
    const QDate day(2024, 5, 17);
    makeFile("early.txt", "x", QDateTime(day, QTime(10, 0, 0)));
    // 700 ms after the cutoff still counts as the cutoff's second, so same.txt appears in both the
    // after and the before listings.
    makeFile("same.txt", "x", QDateTime(day, QTime(12, 0, 0, 700)));
    makeFile("late.txt", "x", QDateTime(day, QTime(14, 0, 0)));
    makeFile("sub/late.txt", "x", QDateTime(day, QTime(14, 0, 0)));
    makeFile("sub/early.txt", "x", QDateTime(day, QTime(10, 0, 0)));
    const OleDate cutoff = OleDate::FromQDateTime(QDateTime(day, QTime(12, 0, 0)));

    ColPtr after, before, afterTree, beforeTree;
    files.FillFilesAfterDate(base(), "", after, cutoff);
    files.FillFilesBeforeDate(base(), "", before, cutoff);
    files.FillFilesAfterDateRecursed(base(), "", "", afterTree, cutoff);
    files.FillFilesBeforeDateRecursed(base(), "", "", beforeTree, cutoff);
    EXPECT_EQ(itemsOf(after), QStringList({"late.txt", "same.txt"}));
    EXPECT_EQ(itemsOf(before), QStringList({"early.txt", "same.txt"}));
    // Tree listings put the subfolder's files first, using relative paths.
    EXPECT_EQ(itemsOf(afterTree), QStringList({"sub/late.txt", "late.txt", "same.txt"}));
    EXPECT_EQ(itemsOf(beforeTree), QStringList({"sub/early.txt", "early.txt", "same.txt"}));
}

TEST_F(FileListingTest, TreeListsSubfoldersBeforeTheFilesOfTheFolder)
{
    makeFile("a.txt");
    makeFile("sub/b.txt");
    makeFile("sub/deeper/c.txt");
    makeFile("z/d.doc");
    makeFolder("empty");

    ColPtr col;
    files.FillFilesRecursed(base(), "", "", col);
    // Each subfolder's tree comes before the files of its parent, with deeper folders first; the
    // empty folder adds nothing.
    const QStringList all = {"sub/deeper/c.txt", "sub/b.txt", "z/d.doc", "a.txt"};
    EXPECT_EQ(itemsOf(col), all);
    EXPECT_EQ(keysOf(col), all);

    ColPtr txt;
    files.FillFilesRecursed(base(), "", "txt", txt);
    // With the "txt" filter, d.doc drops out of the tree while the order of the rest stays the
    // same.
    EXPECT_EQ(itemsOf(txt), QStringList({"sub/deeper/c.txt", "sub/b.txt", "a.txt"}));

    // A base folder below the base path prefixes every entry, with or without its "/".
    for (const QString& start : {QStringLiteral("sub"), QStringLiteral("sub/")}) {
        ColPtr below;
        // The start folder limits the walk to that subtree, and its entries still carry the "sub/"
        // prefix.
        files.FillFilesRecursed(base(), start, "", below);
        EXPECT_EQ(itemsOf(below), QStringList({"sub/deeper/c.txt", "sub/b.txt"})) << start.toStdString();
    }
}

TEST_F(FileListingTest, TreeDoesNotFollowLinksToFolders)
{
    makeFile("a.txt");
    makeFile("real/b.txt");
    ASSERT_TRUE(QFile::link(base(), folder.file("real/loop")));
    ASSERT_TRUE(QFile::link(folder.file("real"), folder.file("alias")));
    ASSERT_TRUE(QFile::link(folder.file("a.txt"), folder.file("link.txt")));

    ColPtr col;
    files.FillFilesRecursed(base(), "", "", col);
    // The links to folders, loop and alias, are skipped, while link.txt, which points at a file,
    // is listed as a file.
    EXPECT_EQ(itemsOf(col), QStringList({"real/b.txt", "a.txt", "link.txt"}));

    ColPtr folders;
    files.FillFoldersRecursed(base(), "", folders);
    EXPECT_EQ(itemsOf(folders), QStringList({"real/"}));
}

TEST_F(FileListingTest, FolderListings)
{
    makeFolder("b/inner");
    makeFolder("a");
    makeFolder(".hidden");
    makeFile("file.txt");

    ColPtr top;
    files.FillFolders(base(), top);
    // Folder names end in "/", hidden folders are included, and every key is an empty string.
    EXPECT_EQ(itemsOf(top), QStringList({".hidden/", "a/", "b/"}));
    EXPECT_EQ(keysOf(top), QStringList({"", "", ""}));

    ColPtr tree;
    files.FillFoldersRecursed(base(), "", tree);
    EXPECT_EQ(itemsOf(tree), QStringList({".hidden/", "a/", "b/", "b/inner/"}));

    // FillFoldersRecursed honours the stop flag but does not clear it.
    files.StopFillFiles = true;
    ColPtr stopped;
    files.FillFoldersRecursed(base(), "", stopped);
    // Either no collection was created or it holds nothing.
    EXPECT_TRUE(!stopped || stopped->Count() == 0);
    EXPECT_TRUE(files.StopFillFiles);
}

TEST_F(FileListingTest, StopFromACountHandlerEndsTheTreeBeforeTheNextFolder)
{
    makeFile("a.txt");
    makeFile("s1/b.txt");
    makeFile("s2/c.txt");
    QList<long> counts;
    // Count reports 0 for the first two folders visited and 1 for the third, at which point the
    // handler asks the walk to stop.
    const auto connection = QObject::connect(&files, &cSharedFileSubs::Count, [&](long n) {
        counts << n;
        if (n >= 1)
            files.StopFillFiles = true;
    });
    ColPtr col;
    files.FillFilesRecursed(base(), "", "", col);
    // Only the file already taken from s1 is kept, so the files of s2 and the top folder are never
    // added.
    EXPECT_EQ(itemsOf(col), QStringList({"s1/b.txt"}));
    EXPECT_EQ(counts, QList<long>({0, 0, 1}));
    QObject::disconnect(connection);

    // The next tree listing starts afresh.
    ColPtr again;
    files.FillFilesRecursed(base(), "", "", again);
    // All three files are listed again, so the stop set during the previous tree listing does not
    // carry over.
    EXPECT_EQ(again->Count(), 3);
}

TEST_F(FileListingTest, RecordsCarryPathsDatesAndSize)
{
    const QDateTime modified(QDate(2023, 1, 2), QTime(3, 4, 5));
    makeFile("sub/b.txt", "hello", modified);
    makeFile("top.txt", "abc", modified);

    ColPtr tree;
    // Keys are relative paths, and each item is a cSHAREDFiletype record rather than a name.
    files.FillFileObjectsRecursed(base(), "", "", tree);
    ASSERT_EQ(tree->Count(), 2);
    EXPECT_EQ(keysOf(tree), QStringList({"sub/b.txt", "top.txt"}));
    const auto b = recordAt(tree, 1);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->PathPlusFile(), base() + "/sub/b.txt");
    EXPECT_EQ(b->RelativePathPlusFile(), "sub/b.txt");
    EXPECT_EQ(b->strPathOnly, base() + "/sub/");
    EXPECT_EQ(b->strRelativePath, "sub/");
    EXPECT_EQ(b->lFileSize, 5);
    EXPECT_EQ(b->dFileModDate, OleDate::FromQDateTime(modified));
    // Listings fill in the path, size and date of each record but leave its content empty.
    EXPECT_TRUE(b->strContent.isEmpty());
    // A file at the top of the tree has an empty relative path.
    EXPECT_EQ(recordAt(tree, 2)->strRelativePath, "");

    ColPtr flat;
    // The flat listing covers only the base folder, so sub/b.txt is left out.
    files.FillFileObjects(base(), "", flat);
    ASSERT_EQ(flat->Count(), 1);
    EXPECT_EQ(flat->KeyAt(1), "top.txt");
    const auto top = recordAt(flat, 1);
    EXPECT_EQ(top->PathPlusFile(), base() + "/top.txt");
    EXPECT_EQ(top->RelativePathPlusFile(), "top.txt");
    EXPECT_EQ(top->lFileSize, 3);
}

TEST_F(FileListingTest, FileObjectAndReadFile)
{
    const QDateTime modified(QDate(2022, 8, 9), QTime(10, 11, 12));
    makeFile("note.txt", "line\r\n", modified);
    const QString path = folder.file("note.txt");

    // FileObject splits the path into name and folder, with the folder ending in "/"; it leaves
    // the creation date zero.
    const auto obj = files.FileObject(path);
    EXPECT_EQ(obj->strFilenameOnly, "note.txt");
    EXPECT_EQ(obj->strPathOnly, base() + "/");
    EXPECT_EQ(obj->dFileModDate, OleDate::FromQDateTime(modified));
    EXPECT_TRUE(obj->dFileCreateDate.IsZero());
    EXPECT_EQ(obj->lFileSize, 6);

    // A missing file still gets its path, but its date and size stay zero.
    const auto missing = files.FileObject(folder.file("gone.txt"));
    EXPECT_EQ(missing->PathPlusFile(), folder.file("gone.txt"));
    EXPECT_TRUE(missing->dFileModDate.IsZero());
    EXPECT_EQ(missing->lFileSize, 0);

    cSHAREDFiletype record;
    // ReadFileWithContent also loads the bytes, including the "\r\n", and sets the creation date
    // equal to the modification date.
    record.ReadFileWithContent(path);
    EXPECT_EQ(record.PathPlusFile(), path);
    EXPECT_EQ(record.dFileModDate, OleDate::FromQDateTime(modified));
    EXPECT_EQ(record.dFileCreateDate, record.dFileModDate);
    EXPECT_EQ(record.lFileSize, 6);
    EXPECT_EQ(record.strContent, "line\r\n");

    cSHAREDFiletype absent;
    // ReadFile raises FileNotFound for a missing file, yet the name and folder are already split
    // apart before the error.
    EXPECT_EQ(ErrorOf([&] { absent.ReadFile(folder.file("gone.txt")); }), rterr::FileNotFound);
    EXPECT_EQ(absent.strFilenameOnly, "gone.txt");
    EXPECT_EQ(absent.strPathOnly, base() + "/");
    EXPECT_TRUE(absent.dFileModDate.IsZero());
}

} // namespace
