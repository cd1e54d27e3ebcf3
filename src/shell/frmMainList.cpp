#include "frmMain.h"

#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "platform/Prompter.h"
#include "runtime/Clock.h"
#include "runtime/Value.h"
#include "ui_services/CommonControls.h"
#include "ui_services/cSharedGraphicsAPI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLocale>
#include <array>
#include <memory>

namespace {
const char* kModule = "frmMain";

constexpr int kColumnCount = 9;
constexpr int kLeftColumn = 0;
constexpr int kEventColumn = 4;
constexpr int kLayerColumn = 5;
constexpr int kOwnerColumn = 6;
constexpr int kTypeColumn = 7;
constexpr int kSharedWithColumn = 8;

constexpr quint32 kExpiredColour = 0x0000FF;
constexpr quint32 kOthersColour = 0xFF0000;
constexpr quint32 kOwnSharedColour = 0x008000;
constexpr quint32 kWindowTextColour = 0x80000008;

struct ColumnLayout
{
    const char* caption;
    int twips;
    Qt::Alignment alignment;
};
constexpr std::array<ColumnLayout, kColumnCount> kColumns{{
    {"Left", 560, Qt::AlignLeft},
    {"Day", 560, Qt::AlignLeft},
    {"Date", 710, Qt::AlignLeft},
    {"Year", 560, Qt::AlignLeft},
    {"Event", 4000, Qt::AlignLeft},
    {"Layer", 1440, Qt::AlignLeft},
    {"Owner", 1440, Qt::AlignLeft},
    {"Type", 800, Qt::AlignHCenter},
    {"Shared With", 1440, Qt::AlignLeft},
}};

const QString kExpiredFlag = QStringLiteral("E");
const QString kOthersFlag = QStringLiteral("S");
const QString kOwnSharedFlag = QStringLiteral("*");

clsDbXml& storeOf(const std::unique_ptr<clsDbXml>& store)
{
    if (!store)
        throw RuntimeError(rterr::ObjectNotSet);
    return *store;
}

// A setting the list reads once per refill; a value that is no number counts as unset.
int numberSetting(cSHAREDSettings& settings, const QString& key)
{
    try {
        return CInt(settings.sGet(key));
    } catch (const RuntimeError&) {
        return 0;
    }
}

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// Whole days as "0000": at least four digits, a minus sign kept in front.
QString daysText(long days)
{
    const QString digits = QString::number(days < 0 ? -days : days).rightJustified(4, QLatin1Char('0'));
    return days < 0 ? QLatin1Char('-') + digits : digits;
}

bool inCategory(const clsEvent& e, int CatNum)
{
    return e.Layer() == CatNum || CatNum == clsLayers::AllLayers ||
           (e.SharedEvent && CatNum == clsLayers::SharedLayer);
}

// Makes a row current (nullptr: none) without touching any row's selected state.
void makeCurrent(cListView* list, cListItem* item)
{
    list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
}

void selectAndShow(cListView* list, cListItem* item)
{
    item->setSelected(true);
    makeCurrent(list, item);
    list->scrollToItem(item);
}
} // namespace

struct frmMain::ListFill
{
    OleDate now;
    long today = 0;
    QString owner;
    bool networked = false;
    bool dayFirst = false;
    QString dateSeparator;
    std::array<QString, 8> dayNames;                   // Monday = 1
    std::array<QString, clsLayers::LayerCount> layers; // "" for a missing table
    bool fromSharedStore = false;
    // Rows are built apart and handed to the list in one batch per store.
    QList<QTreeWidgetItem*> rows;

    ~ListFill() { qDeleteAll(rows); }
};

void frmMain::setupEventList()
{
    if (listSetUp_)
        return;
    listSetUp_ = true;
    QStringList captions;
    for (const ColumnLayout& c : kColumns)
        captions << QString::fromLatin1(c.caption);
    ListEvents->setColumnCount(kColumnCount);
    ListEvents->setHeaderLabels(captions);
    for (int i = 0; i < kColumnCount; ++i) {
        ListEvents->setColumnWidth(i, FromTwips(kColumns[i].twips));
        ListEvents->headerItem()->setTextAlignment(i, kColumns[i].alignment | Qt::AlignVCenter);
    }
    ListEvents->setToolTip(
        QStringLiteral("Black = normal, Red = Expired, Green = Your shared, Blue = Shared from others"));
    cmbCategories->setToolTip(QStringLiteral("Filter out all events except those in the selected category"));
    chkExpired->setToolTip(QStringLiteral("When ticked, expired events are shown too"));

    connect(cmbCategories, &QComboBox::currentIndexChanged, this, [this] { cmbCategories_Click(); });
    connect(chkExpired, &QCheckBox::toggled, this, [this] { chkExpired_Click(); });
    connect(ListEvents, &cListView::ColumnClick, this, &frmMain::ListEvents_ColumnClick);
}

int frmMain::selectedCategory() const
{
    // A filter that has no entry selected yet shows everything rather than nothing.
    const int index = cmbCategories->currentIndex();
    return index < 0 ? clsLayers::AllLayers : index;
}

void frmMain::FillEvents(int CatNum)
{
    setupEventList();
    cListItem* current = ListEvents->SelectedItem();
    const int remembered = current ? ListEvents->IndexOf(current) : 0;

    cSharedGraphicsAPI& graphics = cSharedGraphicsAPI::Instance();
    graphics.LockWindowUpdate(ListEvents);
    try {
        ListFill fill;
        fill.now = Clock::NowDate();
        fill.today = fill.now.DayNumber();
        fill.owner = ctx_.Owner();
        fill.networked = ctx_.Flag(QStringLiteral("Networked"), false);
        fill.dayFirst = numberSetting(ctx_.settings(), QStringLiteral("DateStyle")) == 1;
        fill.dateSeparator = DateSubs().DateSeparator();
        const QLocale locale;
        for (int d = 1; d <= 7; ++d)
            fill.dayNames[d] = locale.dayName(d, QLocale::ShortFormat);
        if (ctx_.CategoryTable)
            for (int i = 0; i < clsLayers::LayerCount; ++i)
                fill.layers[i] = ctx_.CategoryTable->Layer(i);

        ListEvents->Clear();
        ListEvents->setSorted(false);

        Log().LogEvent(QStringLiteral("Showing local events"));
        FillLocalEvents(CatNum, fill);
        Log().LogEvent(QStringLiteral("Showing shared events"));
        FillSharedEvents(CatNum, fill);
        if (chkExpired->isChecked()) {
            Log().LogEvent(QStringLiteral("Showing expired events"));
            FillExpiredEvents(CatNum, fill);
        }

        makeCurrent(ListEvents, nullptr);
        ListEvents->setSorted(true);

        // The selection keeps its place, not its event: after a refill the row at the same
        // position is selected, whichever event it now shows.
        Log().LogEvent(QStringLiteral("Selecting current event"));
        const int count = ListEvents->Count();
        if (count > 0) {
            const int position = remembered < 1 || remembered > count ? 1 : remembered;
            ListEvents->clearSelection();
            selectAndShow(ListEvents, ListEvents->Item(position));
        }

        SetColours();
        try {
            ListEvents->TakeFocus();
        } catch (const RuntimeError& e) {
            // A hidden window cannot take the focus; the list is filled all the same.
            if (e.Number() != rterr::InvalidCall)
                throw;
        }
    } catch (const std::exception& e) {
        graphics.LockWindowUpdate(nullptr);
        const RuntimeError error = AsRuntimeError(e);
        throw RuntimeError(error.Number(), error.Description(), QStringLiteral("FillEvents"));
    }
    graphics.LockWindowUpdate(nullptr);
    QCoreApplication::processEvents();
}

void frmMain::flushRows(ListFill& fill)
{
    if (fill.rows.isEmpty())
        return;
    ListEvents->addTopLevelItems(fill.rows);
    fill.rows.clear();
}

void frmMain::FillLocalEvents(int CatNum, ListFill& fill)
{
    clsDbXml& store = storeOf(ctx_.LocalEvents);
    const qsizetype n = store.AllEvents.Count();
    if (n == 0)
        Log().LogEvent(QStringLiteral("No local events"));
    fill.fromSharedStore = false;
    for (qsizetype i = 1; i <= n; ++i) {
        clsEvent& e = *store.AllEvents.Item(i);
        if (!e.Deleted && inCategory(e, CatNum))
            AddListItem(e, fill);
    }
    flushRows(fill);
}

void frmMain::FillSharedEvents(int CatNum, ListFill& fill)
{
    if (fill.networked) {
        clsDbXml& store = storeOf(ctx_.SharedEvents);
        const QString folder = Files().AddSlashIfMissing(ctx_.SharedFolder());
        const QString listFile = folder + QStringLiteral("ZovShared.ini");
        Log().LogEvent(QStringLiteral("Loading multiple databases from ") + listFile);
        store.LoadMultiple(listFile);
        const qsizetype n = store.AllEvents.Count();
        if (n == 0)
            Log().LogEvent(QStringLiteral("No events in shared databases"));
        fill.fromSharedStore = true;
        for (qsizetype i = 1; i <= n; ++i) {
            clsEvent& e = *store.AllEvents.Item(i);
            if (e.Deleted || Text().StringsEqual(e.Owner(), fill.owner) || !inCategory(e, CatNum))
                continue;
            // Another user's file may be days old; a repeating event is shown at its next date,
            // in memory only. A one-off keeps its date until its owner's program moves it away,
            // and a rule that gives no date leaves the event as it is.
            if (e.DueDate().DayNumber() < fill.today && e.Recurring() && e.CalcNextDueDate(fill.now))
                e.setDaysLeft(int32_t(e.DueDate().DayNumber() - fill.today));
            AddListItem(e, fill);
        }
        fill.fromSharedStore = false;
        flushRows(fill);
    }
    Log().LogEvent(QStringLiteral("Finished displaying shared events"));
}

void frmMain::FillExpiredEvents(int CatNum, ListFill& fill)
{
    clsDbXml& store = storeOf(ctx_.ExpiredEvents);
    const QString path = Files().AddSlashIfMissing(ctx_.DataFolder()) + QStringLiteral("Expired.xml");
    // A store pointed at another file (the data folder was changed) reads the new one at once.
    if (store.DBFilename() != path)
        store.LoadDB(path);
    else
        store.LoadDBIfChanged(path);
    fill.fromSharedStore = false;
    const qsizetype n = store.AllEvents.Count();
    for (qsizetype i = 1; i <= n; ++i) {
        clsEvent& e = *store.AllEvents.Item(i);
        if (!e.Deleted && (e.Layer() == CatNum || CatNum == clsLayers::AllLayers))
            AddListItem(e, fill);
    }
    flushRows(fill);
}

void frmMain::AddListItem(clsEvent& event, ListFill& fill)
{
    try {
        auto row = std::make_unique<cListItem>();
        const OleDate due = event.DueDate();
        const QDate dueDay = due.ToQDate();

        row->setText(kLeftColumn,
                     event.DaysLeft() < 0 ? QStringLiteral("---") : daysText(due.DayNumber() - fill.today));
        row->setText(1, dueDay.isValid() ? fill.dayNames[dueDay.dayOfWeek()] : QString());
        const QString day = twoDigits(dueDay.day());
        const QString month = twoDigits(dueDay.month());
        row->setText(2, fill.dayFirst ? day + fill.dateSeparator + month : month + fill.dateSeparator + day);
        row->setText(3, QString::number(dueDay.year()));
        QString desc = event.Desc();
        desc.replace(QLatin1Char('\r'), QLatin1Char(' '));
        desc.replace(QLatin1Char('\n'), QLatin1Char(' '));
        row->setText(kEventColumn, desc);

        // Category 0 is the sharing marker, not a place to file events: the event moves to
        // category 1, and its store writes that at its next save.
        if (event.Layer() == clsLayers::SharedLayer)
            event.setLayer(1);
        // A category number from a damaged file shows no name rather than hiding the whole list.
        const int layer = event.Layer();
        row->setText(kLayerColumn,
                     layer >= 0 && layer < clsLayers::LayerCount ? fill.layers[layer] : QString());

        QString flag;
        if (event.SharedEvent)
            flag = kOwnSharedFlag;
        if (fill.networked)
            row->setText(kOwnerColumn, event.Owner());
        if (!Text().StringsEqual(event.Owner(), fill.owner))
            flag = kOthersFlag;
        // The commands act on an "E" row in the expired store; another user's event is never
        // one of those, so it keeps its "S" even when its date has passed.
        if (event.DaysLeft() < 0 && !fill.fromSharedStore)
            flag = kExpiredFlag;
        row->setText(kTypeColumn, flag);
        row->setTextAlignment(kTypeColumn, kColumns[kTypeColumn].alignment | Qt::AlignVCenter);

        if (event.SharedEvent) {
            QString with = QStringLiteral("All");
            if (event.ShareWithSpecific) {
                with = event.ShareNames;
                with.replace(QStringLiteral("\r\n"), QStringLiteral(","));
                // Only the separator after the last ID goes; a list without a final line end
                // keeps its last ID whole.
                if (with.size() > 1 && with.endsWith(QLatin1Char(',')))
                    with.chop(1);
            }
            row->setText(kSharedWithColumn, with);
        }

        row->Tag = event.IDCode;
        row->setSelected(false);
        fill.rows.append(row.release());
    } catch (const std::exception& e) {
        const RuntimeError error = AsRuntimeError(e);
        throw RuntimeError(error.Number(), error.Description(), QStringLiteral("AddListItem"));
    }
}

void frmMain::SetColours()
{
    for (cListItem* row : ListEvents->Items()) {
        const QString flag = row->text(kTypeColumn);
        quint32 colour = kWindowTextColour;
        if (flag == kOwnSharedFlag)
            colour = kOwnSharedColour;
        if (flag == kOthersFlag)
            colour = kOthersColour;
        if (flag == kExpiredFlag)
            colour = kExpiredColour;
        cListView::SetCellColour(row, kEventColumn, colour);
    }
    ListEvents->viewport()->update();
}

void frmMain::ReselectEdited()
{
    cListItem* current = ListEvents->SelectedItem();
    if (!current)
        return;
    const QString id = current->Tag;
    FillEvents(selectedCategory());
    makeCurrent(ListEvents, nullptr);
    ListEvents->clearSelection();
    // IDs are unique within one store only: the edited event is the user's own, so another
    // user's or an expired row with the same ID is taken only when no own row carries it.
    cListItem* match = nullptr;
    for (cListItem* row : ListEvents->Items()) {
        if (row->Tag != id)
            continue;
        const QString flag = row->text(kTypeColumn);
        const bool own = flag != kOthersFlag && flag != kExpiredFlag;
        if (!match || own) {
            match = row;
            if (own)
                break;
        }
    }
    if (match)
        selectAndShow(ListEvents, match);
}

void frmMain::mnuFind_Click(int Index)
{
    try {
        const bool findNext = Index != 0;
        if (!findNext || searchText_.isEmpty())
            searchText_ =
                Prompter::Instance()
                    .InputBox(QStringLiteral("Enter search term"), QStringLiteral("Search"), searchText_)
                    .value_or(QString());
        if (searchText_.isEmpty())
            return;

        cListItem* current = ListEvents->SelectedItem();
        if (current)
            current->setSelected(false);
        // Without a current row "Find Next" starts at the top, as "Find" does.
        const int start = findNext && current ? ListEvents->IndexOf(current) + 1 : 1;
        cListItem* found = nullptr;
        for (int i = start; i <= ListEvents->Count(); ++i) {
            cListItem* row = ListEvents->Item(i);
            row->setSelected(false);
            if (row->text(kEventColumn).contains(searchText_, Qt::CaseInsensitive)) {
                found = row;
                break;
            }
        }
        if (!found)
            return;
        // The found row is the only selected one, so that a command that walks the selected
        // rows acts on it alone and not on rows selected before the search.
        makeCurrent(ListEvents, nullptr);
        ListEvents->clearSelection();
        selectAndShow(ListEvents, found);
    } catch (const std::exception& e) {
        AddTrailEntry(AsRuntimeError(e), "mnuFind_Click", kModule);
    }
}

void frmMain::cmbCategories_Click()
{
    if (fillingLayers_)
        return;
    Trap("cmbCategories_Click", kModule, [&] { FillEvents(selectedCategory()); });
}

void frmMain::chkExpired_Click()
{
    try {
        QCoreApplication::processEvents();
        FillEvents(selectedCategory());
    } catch (const std::exception& e) {
        AddTrailEntry(AsRuntimeError(e), "chkExpired_Click", kModule);
    }
}

void frmMain::ListEvents_ColumnClick(int column)
{
    Trap("ListEvents_ColumnClick", kModule, [&] { ListEvents->setSorted(false); });
    // One direction for all columns, flipped by every click whichever column it was.
    Trap("ListEvents_ColumnClick", kModule, [&] { sortDescending_ = !sortDescending_; });
    Trap("ListEvents_ColumnClick", kModule, [&] {
        if (column < 1 || column > kColumnCount)
            throw RuntimeError(rterr::InvalidCall);
        ListEvents->setSortKey(column - 1);
    });
    Trap("ListEvents_ColumnClick", kModule, [&] { ListEvents->setSortOrder(sortDescending_ ? 1 : 0); });
    Trap("ListEvents_ColumnClick", kModule, [&] { ListEvents->setSorted(true); });
}

void frmMain::LayersToForm()
{
    setupEventList();
    // Clearing and filling the combo moves its index too; none of that may refill the list.
    fillingLayers_ = true;
    Trap("LayersToForm", kModule, [&] {
        Log().LogEvent(QStringLiteral("Clearing layers combo"));
        cmbCategories->clear();
    });
    if (!ctx_.CategoryTable)
        AddTrailEntry(RuntimeError(rterr::ObjectNotSet), "LayersToForm", kModule);
    else
        for (int i = 0; i < clsLayers::LayerCount; ++i)
            Trap("LayersToForm", kModule, [&] {
                const QString name = ctx_.CategoryTable->Layer(i);
                Log().LogEvent(QStringLiteral("Added ") + name);
                cmbCategories->addItem(name);
            });
    Trap("LayersToForm", kModule, [&] {
        Log().LogEvent(QStringLiteral("Setting index to ") + QString::number(clsLayers::AllLayers));
        cmbCategories->setCurrentIndex(clsLayers::AllLayers);
    });
    fillingLayers_ = false;
}
