#include "../events/EventsTestBase.h"
#include "ValuePrint.h"
#include "events/PendingSave.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "foundation/cSharedDateSubs.h"
#include "platform/RecordingPrompter.h"
#include "runtime/Cp1252.h"
#include "shell/EventListModel.h"
#include "shell/EventListView.h"
#include "shell/frmMain.h"
#include "ui_services/cSharedLang.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{' << list.join(QStringLiteral("|")).toStdString() << '}';
}

namespace {

using EventPtr = clsDbXml::EventPtr;

OleDate D(int y, int m, int d)
{
    // Not FromQDate: kToday below is built before the library's own statics.
    return OleDate(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))));
}

// Monday 10 March 2008.
const OleDate kToday = D(2008, 3, 10);

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);

// The user "Alice" with a main window over her own stores, in English, on kToday. The window
// is never shown: the list is driven through LayersToForm, FillEvents and the handlers.
class EventListTest : public EventsTestBase
{
protected:
    EventListTest()
    {
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::SetFakeNow(QDateTime(kToday.ToQDate(), QTime(9, 0)));
        settings.sSet("Owner", QString("Alice"));
        ctx.CreateStores();
        ctx.LocalEventsFile = folder.file("Events.xml");
        ctx.LocalEvents->SetDBFilename(ctx.LocalEventsFile);
        ctx.ExpiredEvents->LoadDB(folder.file("Expired.xml"));
        window = std::make_unique<frmMain>(ctx, nullptr);
        list = window->ListEvents;
    }
    ~EventListTest() override
    {
        window.reset();
        QLocale::setDefault(previousLocale);
    }

    static EventPtr Event(const QString& id, const QString& desc, OleDate due, int layer = 1,
                          const QString& owner = "Alice")
    {
        auto e = std::make_shared<clsEvent>();
        e->IDCode = id;
        e->setDesc(desc);
        e->setDueDate(due);
        e->setLayer(int16_t(layer));
        e->setOwner(owner);
        e->setDaysLeft(int32_t(due.DayNumber() - kToday.DayNumber()));
        return e;
    }
    EventPtr AddLocal(EventPtr e)
    {
        EXPECT_TRUE(ctx.LocalEvents->StoreRecord(e));
        return e;
    }
    // The expired file as the expiry pass leaves it, read by the store as at start-up.
    void WriteExpired(const std::vector<EventPtr>& events)
    {
        for (const EventPtr& e : events)
            EXPECT_TRUE(ctx.ExpiredEvents->StoreRecord(e));
        EXPECT_TRUE(ctx.ExpiredEvents->SaveDB());
    }
    // Another user's shared file in the shared folder (the program folder), and the user list.
    void WriteShared(const QString& owner, const std::vector<EventPtr>& events)
    {
        clsDbXml store(ctx);
        store.SetDBFilename(folder.file("Shared_" + owner + ".xml"));
        for (const EventPtr& e : events)
            EXPECT_TRUE(store.StoreRecord(e));
        EXPECT_TRUE(store.SaveDB());
        users += owner.toLatin1() + "\r\n";
        folder.write("ZovShared.ini", users);
    }

    void Fill(int CatNum = 20) { window->FillEvents(CatNum); }
    QStringList Tags() const
    {
        QStringList tags;
        for (int row = 1; row <= list->Count(); ++row)
            tags << list->Tag(row);
        return tags;
    }
    // The 1-based position of the row with the ID; 0 when it is not listed.
    int Row(const QString& id) const
    {
        for (int row = 1; row <= list->Count(); ++row)
            if (list->Tag(row) == id)
                return row;
        return 0;
    }
    QStringList Cells(const QString& id) const
    {
        QStringList cells;
        if (const int row = Row(id))
            for (int c = 0; c < 9; ++c)
                cells << list->Text(row, c);
        return cells;
    }
    // What the view draws for one cell in a role.
    QVariant Cell(const QString& id, int column, int role) const
    {
        return list->model()->index(Row(id) - 1, column).data(role);
    }
    QColor Colour(const QString& id, int column) const
    {
        return Cell(id, column, Qt::ForegroundRole).value<QBrush>().color();
    }
    QString Current() const { return list->Tag(list->CurrentRow()); }
    QStringList Selected() const
    {
        QStringList tags;
        for (const int row : list->SelectedRows())
            tags << list->Tag(row);
        return tags;
    }
    void MakeCurrent(const QString& id)
    {
        list->clearSelection();
        list->setCurrentRow(Row(id));
    }

    QLocale previousLocale;
    QByteArray users;
    std::unique_ptr<frmMain> window;
    EventListView* list = nullptr;
};

TEST_F(EventListTest, RowShowsTheNineColumnsOfAnEvent)
{
    settings.sSet("Networked", true);
    EventPtr e = AddLocal(Event("100001", "Dentist\r\nbring card\nand\rform", D(2008, 3, 13), 3));
    e->SharedEvent = true;
    e->ShareWithSpecific = true;
    e->setShareNames("Bob\r\nCarol\r\n");
    ctx.CategoryTable->setLayer(3, "Health");

    Fill();

    QStringList captions;
    for (int c = 0; c < 9; ++c)
        captions << list->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions,
              QStringList({"Left", "Day", "Date", "Year", "Event", "Layer", "Owner", "Type", "Shared With"}));
    const QString sep = DateSubs().DateSeparator();
    EXPECT_EQ(Cells("100001"),
              QStringList({"0003", "Thu", "03" + sep + "13", "2008", "Dentist  bring card and form", "Health",
                           "Alice", "*", "Bob,Carol"}));
    EXPECT_EQ(Cell("100001", 7, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST_F(EventListTest, LeftAndDateColumnsFollowTheDaysAndDateStyle)
{
    const QString sep = DateSubs().DateSeparator();
    struct Case
    {
        OleDate due;
        int daysLeft;
        Value dateStyle; // Empty: no setting
        QString left;
        QString date;
    };
    const Case cases[] = {
        {kToday, 0, Value(), "0000", "03" + sep + "10"},
        {D(2008, 3, 13), 3, Value(int16_t(1)), "0003", "13" + sep + "03"},
        {D(2008, 3, 13), 3, Value(int16_t(2)), "0003", "03" + sep + "13"},
        {D(2008, 3, 13), 3, Value(QString("day first")), "0003", "03" + sep + "13"},
        {D(2036, 1, 1), 10158, Value(), "10158", "01" + sep + "01"},
        // Expired: DaysLeft decides, whatever the date says.
        {D(2008, 3, 13), -1, Value(), "---", "03" + sep + "13"},
        // A past date whose days left were not brought up to date keeps its minus sign.
        {D(2008, 3, 7), 0, Value(), "-0003", "03" + sep + "07"},
    };
    for (const Case& c : cases) {
        ctx.LocalEvents->AllEvents.Clear();
        settings.DeleteSettingByName("DateStyle");
        if (!c.dateStyle.isEmpty())
            settings.sSet("DateStyle", c.dateStyle);
        EventPtr e = AddLocal(Event("100001", "x", c.due));
        e->setDaysLeft(c.daysLeft);
        Fill();
        const QStringList cells = Cells("100001");
        ASSERT_EQ(cells.size(), 9);
        EXPECT_EQ(cells[0], c.left) << c.left.toStdString();
        EXPECT_EQ(cells[2], c.date) << c.left.toStdString();
    }
}

TEST_F(EventListTest, TypeFlagsAndColours)
{
    EventPtr plain = AddLocal(Event("100001", "plain", D(2008, 3, 11)));
    EventPtr shared = AddLocal(Event("100002", "shared with all", D(2008, 3, 12)));
    shared->SharedEvent = true;
    EventPtr oneUser = AddLocal(Event("100003", "shared with one", D(2008, 3, 13)));
    oneUser->SharedEvent = true;
    oneUser->ShareWithSpecific = true;
    oneUser->setShareNames("Bob"); // no line end after the last ID: the ID stays whole
    AddLocal(Event("100004", "not mine", D(2008, 3, 14), 1, "bob"));
    WriteExpired(
        {Event("100005", "gone", D(2008, 3, 1)), Event("100006", "gone, not mine", D(2008, 3, 2), 1, "Bob")});
    window->chkExpired->setChecked(true); // refills by itself

    struct Case
    {
        QString id;
        QString flag;
        QColor colour;
        QString sharedWith;
    };
    const QColor text = list->palette().color(QPalette::Text);
    const Case cases[] = {
        {"100001", "", text, ""},   {"100002", "*", kGreen, "All"}, {"100003", "*", kGreen, "Bob"},
        {"100004", "S", kBlue, ""}, {"100005", "E", kRed, ""},      {"100006", "E", kRed, ""},
    };
    ASSERT_EQ(list->Count(), 6);
    for (const Case& c : cases) {
        const QStringList cells = Cells(c.id);
        ASSERT_EQ(cells.size(), 9) << c.id.toStdString();
        EXPECT_EQ(cells[7], c.flag) << c.id.toStdString();
        EXPECT_EQ(Colour(c.id, 4), c.colour) << c.id.toStdString();
        EXPECT_EQ(cells[8], c.sharedWith) << c.id.toStdString();
        // Outside networked mode no owner is shown, yet "S" still marks another user's event.
        EXPECT_EQ(cells[6], "") << c.id.toStdString();
        for (int column : {0, 1, 2, 3, 5, 6, 7, 8})
            EXPECT_FALSE(Cell(c.id, column, Qt::ForegroundRole).isValid()) << c.id.toStdString();
    }
    EXPECT_EQ(Cells("100005").value(0), "---");
}

// While the start-up's save writes the local events, the list leaves them as they are: a
// category-0 event is listed under category 1 and moves there once the save is done, so the
// saved files hold what they held before the list was filled.
TEST_F(EventListTest, ACategoryZeroEventBeingSavedMovesOnceTheSaveIsDone)
{
    ctx.CategoryTable->setLayer(1, "Home");
    EventPtr legacy = AddLocal(Event("100004", "category 0", D(2008, 3, 14), 0));
    ctx.LocalEvents->SaveDBInBackground();
    Fill();
    EXPECT_EQ(Cells("100004").value(5), "Home");
    // The fill lets messages run: a quick save may have finished, and moved the event, by now.
    if (ctx.Saving().Pending()) {
        EXPECT_EQ(legacy->Layer(), 0);
    }
    ctx.WaitForPendingSave();
    EXPECT_EQ(legacy->Layer(), 1);
    EXPECT_TRUE(folder.read("Events.xml").contains("<Layer>0</Layer>"));
    EXPECT_TRUE(folder.read("Shared_Alice.xml").contains("category%200"));
}

TEST_F(EventListTest, CategoryFilterAndShowExpired)
{
    ctx.CategoryTable->setLayer(1, "Home");
    AddLocal(Event("100001", "home", D(2008, 3, 11), 1));
    AddLocal(Event("100002", "work", D(2008, 3, 12), 2));
    EventPtr shared = AddLocal(Event("100003", "shared work", D(2008, 3, 13), 2));
    shared->SharedEvent = true;
    EventPtr legacy = AddLocal(Event("100004", "category 0", D(2008, 3, 14), 0));
    AddLocal(Event("100005", "deleted", D(2008, 3, 15), 2))->Deleted = true;
    EventPtr expiredShared = Event("100006", "expired shared", D(2008, 3, 1), 2);
    expiredShared->SharedEvent = true;
    WriteExpired({Event("100007", "expired work", D(2008, 3, 2), 2), expiredShared});

    struct Case
    {
        int category;
        bool expired;
        QStringList tags;
    };
    const Case cases[] = {
        // "Shared" lists the shared events and what is still filed under category 0 (which
        // then moves to category 1); the expired list knows no such rule.
        {0, true, {"100003", "100004"}},
        {20, false, {"100001", "100002", "100003", "100004"}},
        {20, true, {"100006", "100007", "100001", "100002", "100003", "100004"}},
        {2, false, {"100002", "100003"}},
        {2, true, {"100006", "100007", "100002", "100003"}},
        {1, false, {"100001", "100004"}},
        {7, true, {}},
    };
    for (const Case& c : cases) {
        window->chkExpired->blockSignals(true);
        window->chkExpired->setChecked(c.expired);
        window->chkExpired->blockSignals(false);
        Fill(c.category);
        EXPECT_EQ(Tags(), c.tags) << c.category << " " << c.expired;
    }
    EXPECT_EQ(legacy->Layer(), 1);
    Fill(20);
    EXPECT_EQ(Cells("100004").value(5), "Home");
}

TEST_F(EventListTest, FilterHandlersRefillTheList)
{
    AddLocal(Event("100001", "home", D(2008, 3, 11), 1));
    AddLocal(Event("100002", "work", D(2008, 3, 12), 2));
    WriteExpired({Event("100003", "expired", D(2008, 3, 2), 2)});

    window->LayersToForm();
    ASSERT_EQ(window->cmbCategories->count(), 21);
    EXPECT_EQ(window->cmbCategories->itemText(0), "Shared");
    EXPECT_EQ(window->cmbCategories->itemText(20), "All Categories");
    EXPECT_EQ(window->cmbCategories->currentIndex(), 20);
    EXPECT_EQ(list->Count(), 0) << "filling the filter does not fill the list";

    window->cmbCategories->setCurrentIndex(2);
    EXPECT_EQ(Tags(), QStringList({"100002"}));
    window->chkExpired->setChecked(true);
    EXPECT_EQ(Tags(), QStringList({"100003", "100002"}));
    window->chkExpired->setChecked(false);
    EXPECT_EQ(Tags(), QStringList({"100002"}));

    // New category names show in the filter at once; the rows wait for the next refill.
    window->LayersToForm();
    EXPECT_EQ(window->cmbCategories->currentIndex(), 20);
    EXPECT_EQ(Tags(), QStringList({"100002"}));
}

TEST_F(EventListTest, ExpiredFileIsReadAgainOnlyWhenItChanged)
{
    WriteExpired({Event("100001", "expired", D(2008, 3, 2))});
    window->chkExpired->setChecked(true);
    ASSERT_EQ(Tags(), QStringList({"100001"}));

    // An unsaved change in memory survives refills while the file stays as it was.
    ctx.ExpiredEvents->AllEvents.Item(1)->setDesc("changed in memory");
    Fill();
    EXPECT_EQ(Cells("100001").value(4), "changed in memory");

    clsDbXml other(ctx);
    other.SetDBFilename(folder.file("Expired.xml"));
    EXPECT_TRUE(other.StoreRecord(Event("100002", "written by the expiry pass", D(2008, 3, 3))));
    EXPECT_TRUE(other.SaveDB());
    // The file's date is what tells a change; make sure it moved on.
    QFile written(folder.file("Expired.xml"));
    ASSERT_TRUE(written.open(QIODevice::ReadWrite));
    written.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    written.close();
    Fill();
    EXPECT_EQ(Tags(), QStringList({"100002"}));
}

TEST_F(EventListTest, OtherUsersEventsInNetworkedMode)
{
    settings.sSet("Networked", true);
    AddLocal(Event("100001", "mine", D(2008, 3, 20)));

    // Bob's program last ran a week ago: his repeating event is due at its next date, his
    // one-off and a repeating event whose rule gives no date stay where they were.
    EventPtr weekly = Event("200001", "weekly", D(2008, 3, 6), 4, "Bob");
    weekly->setRecurring(true);
    weekly->setRecurrenceType(rtEveryXDays);
    weekly->setPeriod(7);
    weekly->setStartDate(D(2008, 3, 6));
    EventPtr oneOff = Event("200002", "one-off", D(2008, 3, 7), 4, "Bob");
    oneOff->setDaysLeft(1);
    EventPtr noDate = Event("200003", "no weekday", D(2008, 3, 8), 4, "Bob");
    noDate->setDaysLeft(2);
    noDate->setRecurring(true);
    noDate->setRecurrenceType(rtDayOfWeek);
    noDate->setWeekDays(0);
    EventPtr forCarol = Event("200004", "for Carol only", D(2008, 3, 21), 4, "Bob");
    forCarol->SharedEvent = true;
    forCarol->ShareWithSpecific = true;
    forCarol->setShareNames("Carol\r\n");
    WriteShared("Bob", {weekly, oneOff, noDate, forCarol});
    WriteShared("Alice", {Event("300001", "my own export", D(2008, 3, 22))});
    const QByteArray bobsFile = folder.read("Shared_Bob.xml");

    Fill();

    // Days left sort by their value: "-0003" before "-0002".
    EXPECT_EQ(Tags(), QStringList({"200002", "200003", "200001", "100001"}));
    const QString sep = DateSubs().DateSeparator();
    EXPECT_EQ(Cells("200001").mid(0, 3), QStringList({"0003", "Thu", "03" + sep + "13"}));
    EXPECT_EQ(Cells("200002").mid(0, 3), QStringList({"-0003", "Fri", "03" + sep + "07"}));
    EXPECT_EQ(Cells("200003").value(0), "-0002");
    for (const char* id : {"200001", "200002", "200003"}) {
        EXPECT_EQ(Cells(id).value(6), "Bob");
        EXPECT_EQ(Cells(id).value(7), "S") << "another user's event is never taken for an expired one";
        EXPECT_EQ(Colour(id, 4), kBlue);
    }
    EXPECT_EQ(Cells("100001").value(6), "Alice");
    EXPECT_EQ(folder.read("Shared_Bob.xml"), bobsFile);
}

TEST_F(EventListTest, NoSharedFilesAreReadOutsideNetworkedMode)
{
    WriteShared("Bob", {Event("200001", "Bob's", D(2008, 3, 12), 1, "Bob")});
    AddLocal(Event("100001", "mine", D(2008, 3, 20)));
    Fill();
    EXPECT_EQ(Tags(), QStringList({"100001"}));
    EXPECT_EQ(ctx.SharedEvents->RecordCount(), 0);
}

TEST_F(EventListTest, ColumnClicksFlipOneDirectionForAllColumns)
{
    AddLocal(Event("100001", "banana", D(2008, 3, 12)));
    AddLocal(Event("100002", "Apple", D(2008, 3, 15)));
    AddLocal(Event("100003", "cherry", D(2008, 3, 11)));
    Fill();
    EXPECT_EQ(Tags(), QStringList({"100003", "100001", "100002"})) << "by days left before any click";

    Q_EMIT list->ColumnClick(5); // Event
    EXPECT_EQ(Tags(), QStringList({"100003", "100001", "100002"}));
    EXPECT_EQ(list->Model().SortColumn(), 4);
    EXPECT_TRUE(list->Model().SortDescending());
    EXPECT_EQ(list->header()->sortIndicatorSection(), 4);
    EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    window->ListEvents_ColumnClick(1); // Left, and the direction flips back
    EXPECT_EQ(Tags(), QStringList({"100003", "100001", "100002"}));
    EXPECT_FALSE(list->Model().SortDescending());
    EXPECT_EQ(list->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);

    window->ListEvents_ColumnClick(5);
    AddLocal(Event("100004", "date", D(2008, 3, 10)));
    Fill();
    EXPECT_EQ(Tags(), QStringList({"100004", "100003", "100001", "100002"})) << "a refill keeps the sort";
}

// The list's keys are those of a list, not of a table's cells: Home and End go to the first and
// last row, left and right move no cell; every row is one line of text high.
TEST_F(EventListTest, KeysMoveByRowsAndEveryRowIsOneLineHigh)
{
    for (int i = 0; i < 5; ++i)
        AddLocal(Event(QString::number(100001 + i), "event " + QString::number(i), D(2008, 3, 11 + i)));
    Fill();
    list->SelectOnly(3);
    const auto key = [&](Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &press);
        return std::pair(list->CurrentRow(), list->SelectedRows());
    };
    EXPECT_EQ(key(Qt::Key_End), std::pair(5, QList<int>{5}));
    EXPECT_EQ(key(Qt::Key_Home), std::pair(1, QList<int>{1}));
    const int column = list->currentIndex().column();
    EXPECT_EQ(key(Qt::Key_Right), std::pair(1, QList<int>{1}));
    EXPECT_EQ(key(Qt::Key_Left), std::pair(1, QList<int>{1}));
    EXPECT_EQ(list->currentIndex().column(), column);
    EXPECT_EQ(key(Qt::Key_Down), std::pair(2, QList<int>{2}));

    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(list->rowHeight(row), static_cast<QAbstractItemView*>(list)->sizeHintForRow(row)) << row;
    QFont larger = list->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    list->setFont(larger);
    EXPECT_EQ(list->rowHeight(0), static_cast<QAbstractItemView*>(list)->sizeHintForRow(0)) << "after the font grew";
}

// A language file that names the nine captions puts them on the list; they stay through a refill,
// and the way back to English brings the English ones back.
TEST_F(EventListTest, ColumnCaptionsTranslate)
{
    const std::pair<QString, QString> captions[] = {
        {"Left", "\u00DCbrig"}, {"Day", "Tag"},      {"Date", "Datum"},
        {"Year", "Jahr"},       {"Event", "Termin"}, {"Layer", "Ebene"},
        {"Owner", "Besitzer"},  {"Type", "Art"},     {"Shared With", "Geteilt mit"},
    };
    QString file = "Deutsch\r\n";
    QStringList english;
    QStringList german;
    for (const auto& [en, de] : captions) {
        file += en + "||" + de + "\r\n";
        english << en;
        german << de;
    }
    QDir().mkpath(folder.file("Languages"));
    folder.write("Languages/German.txt", Cp1252::Encode(file));
    auto shown = [this] {
        QStringList texts;
        for (int c = 0; c < list->header()->count(); ++c)
            texts << list->model()->headerData(c, Qt::Horizontal).toString();
        return texts;
    };
    AddLocal(Event("100001", "Dentist", D(2008, 3, 13)));
    Fill();

    cSharedLang lang;
    lang.LoadAllLanguages();
    lang.LoadLanguage(1);
    lang.TranslateForm(window.get());
    EXPECT_EQ(shown(), german);
    Fill();
    EXPECT_EQ(shown(), german);
    lang.LoadLanguage(0);
    lang.TranslateForm(window.get());
    EXPECT_EQ(shown(), english);
}

TEST_F(EventListTest, EveryCaptionFitsItsColumnBesideTheSortIndicator)
{
    Fill();
    // The narrow columns of the stored layout ("Left", "Day", "Year", "Type") would cut their
    // caption where the sort indicator stands; any column can get it by a click.
    for (int column = 0; column < list->header()->count(); ++column) {
        SCOPED_TRACE(list->Model().headerData(column, Qt::Horizontal).toString().toStdString());
        EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column));
    }
}

TEST_F(EventListTest, DaysLeftAndDatesSortByValue)
{
    settings.sSet("DateStyle", int16_t(1)); // day first: 28/03 sorts after 01/04 as text
    AddLocal(Event("100001", "April", D(2008, 4, 1)));
    AddLocal(Event("100002", "March", D(2008, 3, 28)));
    AddLocal(Event("100003", "next year", D(2009, 1, 5)));
    AddLocal(Event("100004", "in 10,000 days", D(2035, 7, 27)));
    EventPtr old = AddLocal(Event("100005", "not brought up to date", D(2008, 3, 7)));
    old->setDaysLeft(0);
    WriteExpired({Event("100006", "expired", D(2008, 3, 1))});
    window->chkExpired->blockSignals(true);
    window->chkExpired->setChecked(true);
    window->chkExpired->blockSignals(false);
    Fill();
    const QStringList ascending{"100006", "100005", "100002", "100001", "100003", "100004"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(Tags(), ascending);

    struct Case
    {
        int column; // 1-based, as the header reports it
        QStringList tags;
    };
    const Case cases[] = {
        {3, descending}, // Date
        {1, ascending},  // Left
        {1, descending},
        {3, ascending},
    };
    for (const Case& c : cases) {
        window->ListEvents_ColumnClick(c.column);
        EXPECT_EQ(Tags(), c.tags) << c.column;
        EXPECT_EQ(list->header()->sortIndicatorSection(), c.column - 1);
        EXPECT_TRUE(list->header()->isSortIndicatorShown());
    }
}

TEST_F(EventListTest, TextColumnsSortWithoutRegardToCaseAndTiesKeepTheirOrder)
{
    ctx.CategoryTable->setLayer(1, "work");
    ctx.CategoryTable->setLayer(2, "Home");
    ctx.CategoryTable->setLayer(3, "Work");
    AddLocal(Event("100001", "b", D(2008, 3, 11), 3));
    AddLocal(Event("100002", "B", D(2008, 3, 12), 2));
    AddLocal(Event("100003", "a", D(2008, 3, 13), 1));
    Fill();
    window->ListEvents_ColumnClick(6); // Layer, descending: "work" and "Work" tie
    EXPECT_EQ(Tags(), QStringList({"100001", "100003", "100002"}));
    window->ListEvents_ColumnClick(5); // Event, ascending: "b" and "B" tie
    EXPECT_EQ(Tags(), QStringList({"100003", "100001", "100002"}));
}

TEST_F(EventListTest, FindAndFindNextWalkDownTheDescriptions)
{
    ScopedPrompter prompter;
    AddLocal(Event("100001", "Call the DENTIST", D(2008, 3, 11)));
    AddLocal(Event("100002", "Pay rent", D(2008, 3, 12)));
    AddLocal(Event("100003", "dentist again", D(2008, 3, 13)));
    AddLocal(Event("100004", "Holiday", D(2008, 3, 14)));
    Fill();
    list->setSelected(4, true);

    prompter->QueueInput(QString("dentist"));
    window->mnuFind_Click(0);
    ASSERT_EQ(prompter->Inputs().size(), 1u);
    EXPECT_EQ(prompter->Inputs()[0].prompt, "Enter search term");
    EXPECT_EQ(prompter->Inputs()[0].caption, "Search");
    EXPECT_EQ(prompter->Inputs()[0].defaultText, "");
    EXPECT_EQ(Current(), "100001");
    EXPECT_EQ(Selected(), QStringList({"100001"}));

    window->mnuFind_Click(1);
    EXPECT_EQ(prompter->Inputs().size(), 1u) << "Find Next reuses the kept text";
    EXPECT_EQ(Current(), "100003");
    EXPECT_EQ(Selected(), QStringList({"100003"}));

    // Past the last match nothing is found, nothing is said and the walk does not wrap.
    window->mnuFind_Click(1);
    EXPECT_EQ(Selected(), QStringList());
    EXPECT_TRUE(prompter->Messages().empty());

    // "Find" always asks, proposing the kept text; an empty answer stops.
    prompter->QueueInput(std::nullopt);
    window->mnuFind_Click(0);
    EXPECT_EQ(prompter->Inputs().back().defaultText, "dentist");
    window->mnuFind_Click(1); // no kept text now: Find Next asks as Find does
    EXPECT_EQ(prompter->Inputs().size(), 3u);
    EXPECT_TRUE(prompter->Messages().empty());
}

TEST_F(EventListTest, FindNextWithoutCurrentRowStartsAtTheTop)
{
    ScopedPrompter prompter;
    AddLocal(Event("100001", "rent", D(2008, 3, 11)));
    Fill();
    list->setCurrentRow(0);
    prompter->QueueInput(QString("RENT"));
    window->mnuFind_Click(1);
    EXPECT_EQ(Current(), "100001");
}

TEST_F(EventListTest, SelectionFollowsTheEventAcrossRefills)
{
    std::vector<EventPtr> events;
    for (int i = 1; i <= 5; ++i)
        events.push_back(
            AddLocal(Event(QString::number(100000 + i), "e", D(2008, 3, 10 + i), i <= 2 ? 1 : 2)));

    Fill(20);
    EXPECT_EQ(Current(), "100001") << "no current row: row 1";
    EXPECT_EQ(Selected(), QStringList({"100001"}));

    // The event, not the place: pushed to a later date it is found at its new row.
    MakeCurrent("100003");
    events[2]->setDueDate(D(2008, 3, 20));
    Fill(20);
    EXPECT_EQ(Tags(), QStringList({"100001", "100002", "100004", "100005", "100003"}));
    EXPECT_EQ(Current(), "100003");
    EXPECT_EQ(Selected(), QStringList({"100003"}));
    Fill(2);
    EXPECT_EQ(Current(), "100003");

    // An event no longer listed leaves the selection at its place, or at row 1 beyond the end.
    Fill(1);
    EXPECT_EQ(Current(), "100001");
    Fill(20);
    MakeCurrent("100002");
    events[1]->Deleted = true;
    Fill(20);
    EXPECT_EQ(Current(), "100004");

    // IDs are unique within one store: an expired event with a local event's ID keeps its row.
    WriteExpired({Event("100001", "expired twin", D(2008, 3, 1))});
    window->chkExpired->setChecked(true);
    int twin = 0;
    for (int row = 1; row <= list->Count(); ++row)
        if (list->Tag(row) == "100001" && list->Text(row, 7) == "E")
            twin = row;
    ASSERT_GT(twin, 0);
    list->clearSelection();
    list->setCurrentRow(twin);
    Fill(20);
    EXPECT_EQ(list->Text(list->CurrentRow(), 7), "E");
    EXPECT_EQ(Current(), "100001");

    Fill(9);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->CurrentRow(), 0);
    EXPECT_TRUE(list->updatesEnabled());
}

TEST_F(EventListTest, ReselectEditedFollowsTheEvent)
{
    AddLocal(Event("100001", "a", D(2008, 3, 11)));
    EventPtr edited = AddLocal(Event("100002", "b", D(2008, 3, 12)));
    AddLocal(Event("100003", "c", D(2008, 3, 13)));
    Fill();
    MakeCurrent("100002");

    edited->setDueDate(D(2008, 3, 20));
    window->ReselectEdited();
    EXPECT_EQ(Tags(), QStringList({"100001", "100003", "100002"}));
    EXPECT_EQ(Current(), "100002");
    EXPECT_EQ(Selected(), QStringList({"100002"}));

    list->setCurrentRow(0);
    edited->setDueDate(D(2008, 3, 10));
    window->ReselectEdited();
    EXPECT_EQ(Tags(), QStringList({"100001", "100003", "100002"})) << "no current row: no refill";
}

TEST_F(EventListTest, FailureReachesTheCallerAndReleasesTheRedrawLock)
{
    AddLocal(Event("100001", "a", D(2008, 3, 11)));
    Fill();
    ctx.LocalEvents.reset();
    try {
        Fill();
        FAIL() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 91);
        EXPECT_EQ(e.Source(), "FillEvents");
    }
    EXPECT_TRUE(list->updatesEnabled());

    // The filter's handler keeps it in the trail.
    window->LayersToForm();
    window->cmbCategories->setCurrentIndex(3);
    EXPECT_TRUE(log.CurrentAction().endsWith("in cmbCategories_Click of module frmMain"))
        << log.CurrentAction().toStdString();
}

} // namespace

#include "shell/frmSplash.h"

#include <QCoreApplication>

namespace {

// Pictures of the main window with a dozen events and of the splash, for the documentation:
// run with ZOV_SCREENSHOT_DIR set to refresh them.
TEST_F(EventListTest, ScreenshotsOfTheMainWindowAndTheSplash)
{
    const QString dir = qEnvironmentVariable("ZOV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ZOV_SCREENSHOT_DIR not set";
    const char* descs[] = {"Dentist",
                           "Pay the rent",
                           "Mum's birthday",
                           "Car service",
                           "Team meeting",
                           "Bins out",
                           "Renew passport",
                           "Book club",
                           "Water the plants",
                           "Quarterly tax return",
                           "Anniversary dinner",
                           "Gym"};
    for (int i = 0; i < 12; ++i) {
        auto e = Event(QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')), descs[i],
                       kToday.AddDays(i * 3 - 2), 1 + i % 4);
        e->setRecurring(i % 3 == 0);
        e->setAlarmSet(i % 4 == 1);
        e->setDueTime(OleDate::TimeSerial(8 + i, (i * 15) % 60, 0));
        e->setDaysWarning(int16_t(3));
        AddLocal(e);
    }
    window->SetupToolbar();
    window->LayersToForm();
    Fill();
    window->setWindowTitle("Brevant 2 - Kestrelon Software");
    window->resize(900, 480);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(dir + "/main-window.png"));
    frmSplash splash;
    splash.setStatus("Loading local events");
    splash.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(splash.grab().save(dir + "/splash.png"));
}

} // namespace
