#include "frmMain.h"

#include "EventListModel.h"
#include "EventListView.h"
#include "events/AppContext.h"
#include "events/PendingSave.h"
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
#include "runtime/HeapRoom.h"
#include "runtime/Value.h"
#include "ui_services/cSharedGraphicsAPI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QStyle>
#include <algorithm>
#include <array>
#include <memory>

namespace {
const char* kModule = "frmMain";

constexpr int kColumnCount = EventListModel::ColumnCount;

// Widths in twips, as the window's stored layout keeps them.
constexpr std::array<int, kColumnCount> kColumnTwips{560, 560, 710, 560, 4000, 1440, 1440, 800, 1440};

clsDbXml& storeOf(const std::unique_ptr<clsDbXml>& store)
{
    if (!store)
        throw RuntimeError(rterr::ObjectNotSet);
    return *store;
}

bool inCategory(const clsEvent& e, int CatNum)
{
    return e.Layer() == CatNum || CatNum == clsLayers::AllLayers ||
           (e.SharedEvent && CatNum == clsLayers::SharedLayer);
}
} // namespace

void frmMain::setupEventList()
{
    if (listSetUp_)
        return;
    listSetUp_ = true;
    // A column keeps its stored width unless its caption and the sort indicator, which any column
    // can carry, need more: "Left" would otherwise read "Lef" beside the indicator.
    for (int i = 0; i < kColumnCount; ++i)
        ListEvents->setColumnWidth(
            i, std::max(FromTwips(kColumnTwips[size_t(i)]), ListEvents->header()->sectionSizeHint(i)));
    // The days left are a few digits, but an event that never falls due says so in words.
    const int words =
        ListEvents->fontMetrics().horizontalAdvance(EventListModel::NeverDueText()) +
        2 * ListEvents->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListEvents) + 8;
    ListEvents->setColumnWidth(EventListModel::LeftColumn,
                               std::max(ListEvents->columnWidth(EventListModel::LeftColumn), words));
    ListEvents->header()->setSortIndicator(ListEvents->Model().SortColumn(), Qt::AscendingOrder);
    ListEvents->setToolTip(
        QStringLiteral("Black = normal, Red = Expired, Green = Your shared, Blue = Shared from others"));
    cmbCategories->setToolTip(QStringLiteral("Filter out all events except those in the selected category"));
    chkExpired->setToolTip(QStringLiteral("When ticked, expired events are shown too"));

    connect(cmbCategories, &QComboBox::currentIndexChanged, this, [this] { cmbCategories_Click(); });
    connect(chkExpired, &QCheckBox::toggled, this, [this] { chkExpired_Click(); });
    connect(ListEvents, &EventListView::ColumnClick, this, &frmMain::ListEvents_ColumnClick);
}

int frmMain::selectedCategory() const
{
    // A filter that has no entry selected yet shows everything rather than nothing.
    const int index = cmbCategories->currentIndex();
    return index < 0 ? clsLayers::AllLayers : index;
}

EventListModel::FillSettings frmMain::fillSettings() const
{
    EventListModel::FillSettings fill;
    fill.today = Clock::NowDate().DayNumber();
    fill.owner = ctx_.Owner();
    fill.networked = ctx_.Flag(QStringLiteral("Networked"), false);
    fill.dayFirst = DateStyleOrder(ctx_.settings()) == DateOrder::DayFirst;
    fill.dateSeparator = DateSubs().DateSeparator();
    const QLocale locale;
    for (int d = 1; d <= 7; ++d)
        fill.dayNames[size_t(d)] = locale.dayName(d, QLocale::ShortFormat);
    if (ctx_.CategoryTable)
        for (int i = 0; i < clsLayers::LayerCount; ++i)
            fill.layers[size_t(i)] = ctx_.CategoryTable->Layer(i);
    fill.localEventsBeingSaved = ctx_.Saving().Pending();
    return fill;
}

void frmMain::FillEvents(int CatNum)
{
    setupEventList();
    EventListModel& model = ListEvents->Model();
    // The selection follows its event: the row current before the refill is found again by its
    // ID (and kind, as IDs are unique within one store only); an event no longer listed leaves
    // the selection at the place it had.
    const int remembered = ListEvents->CurrentRow();
    const QString rememberedID = remembered ? ListEvents->Tag(remembered) : QString();
    const QString rememberedFlag =
        remembered ? ListEvents->Text(remembered, EventListModel::TypeColumn) : QString();
    const bool firstFill = ListEvents->Count() == 0;

    cSharedGraphicsAPI& graphics = cSharedGraphicsAPI::Instance();
    graphics.LockWindowUpdate(ListEvents);
    bool filling = false;
    try {
        EventListModel::FillSettings settings = fillSettings();
        settings.watchedId = rememberedID;
        model.BeginFill(std::move(settings), eventsToList());
        filling = true;

        Log().LogEvent(QStringLiteral("Showing local events"));
        FillLocalEvents(CatNum);
        Log().LogEvent(QStringLiteral("Showing shared events"));
        FillSharedEvents(CatNum);
        if (chkExpired->isChecked()) {
            Log().LogEvent(QStringLiteral("Showing expired events"));
            FillExpiredEvents(CatNum);
        }
        filling = false;
        model.EndFill();
        // The fill's sort has let go of its keys: for a list of that many rows, tens of megabytes
        // whose pages go back before the view lays out the rows. Below, looking costs more. The
        // blocks the sort keeps for the next refill go back too after a first fill (the program's
        // start): the start-up's save and the ranking of the descriptions come before any refill.
        constexpr int kManyRows = 500000;
        if (ListEvents->Count() >= kManyRows)
            ReturnFreedMemory();
        if (firstFill)
            LargeBlocks::LetGoOfKept();

        Log().LogEvent(QStringLiteral("Selecting current event"));
        const int count = ListEvents->Count();
        if (count > 0) {
            const int found = remembered ? model.RowOf(rememberedID, rememberedFlag) + 1 : 0;
            const int position = found > 0 ? found : remembered < 1 || remembered > count ? 1 : remembered;
            ListEvents->SelectOnly(position);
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
        // The rows added before the failure are shown, as a list filled row by row would be.
        if (filling)
            model.EndFill();
        graphics.LockWindowUpdate(nullptr);
        const RuntimeError error = AsRuntimeError(e);
        throw RuntimeError(error.Number(), error.Description(), QStringLiteral("FillEvents"));
    }
    graphics.LockWindowUpdate(nullptr);
    // The list is drawn; timers wait for the event loop, so that the reminder pop-ups due meanwhile
    // do not lay out their lines inside the fill (at the start, before the window shows).
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
}

size_t frmMain::eventsToList() const
{
    size_t n = 0;
    for (const auto* store : {&ctx_.LocalEvents, &ctx_.SharedEvents, &ctx_.ExpiredEvents})
        if (*store && (store != &ctx_.ExpiredEvents || chkExpired->isChecked()))
            n += size_t((*store)->AllEvents.Count());
    return n;
}

void frmMain::FillLocalEvents(int CatNum)
{
    clsDbXml& store = storeOf(ctx_.LocalEvents);
    const qsizetype n = store.AllEvents.Count();
    if (n == 0)
        Log().LogEvent(QStringLiteral("No local events"));
    // The list files category-0 events under category 1; while a save writes them, they move once
    // it is done, as they would have after it.
    const bool beingSaved = ctx_.Saving().Pending();
    std::vector<clsDbXml::EventPtr> refiled;
    for (qsizetype i = 1; i <= n; ++i) {
        const clsDbXml::EventPtr& e = store.AllEvents.Item(i);
        if (e->Deleted || !inCategory(*e, CatNum))
            continue;
        if (beingSaved && e->Layer() == clsLayers::SharedLayer)
            refiled.push_back(e);
        AddListItem(*e, EventListModel::Store::Local);
    }
    refileAfterSave(std::move(refiled));
}

void frmMain::refileAfterSave(std::vector<clsDbXml::EventPtr> events)
{
    if (!events.empty())
        ctx_.Saving().Then([events = std::move(events)] {
            for (const clsDbXml::EventPtr& e : events)
                if (e->Layer() == clsLayers::SharedLayer)
                    e->setLayer(1);
        });
}

void frmMain::FillSharedEvents(int CatNum)
{
    if (ctx_.Flag(QStringLiteral("Networked"), false)) {
        clsDbXml& store = storeOf(ctx_.SharedEvents);
        const QString folder = Files().AddSlashIfMissing(ctx_.SharedFolder());
        const QString listFile = folder + QStringLiteral("ZovShared.ini");
        Log().LogEvent(QStringLiteral("Loading multiple databases from ") + listFile);
        store.LoadMultiple(listFile);
        const qsizetype n = store.AllEvents.Count();
        if (n == 0)
            Log().LogEvent(QStringLiteral("No events in shared databases"));
        const QString owner = ctx_.Owner();
        const OleDate now = Clock::NowDate();
        const long today = now.DayNumber();
        for (qsizetype i = 1; i <= n; ++i) {
            clsEvent& e = *store.AllEvents.Item(i);
            if (e.Deleted || Text().StringsEqual(e.Owner(), owner) || !inCategory(e, CatNum))
                continue;
            // Another user's file may be days old; a repeating event is shown at its next date,
            // in memory only. A one-off keeps its date until its owner's program moves it away,
            // and a rule that gives no date leaves the event as it is.
            if (e.DueDate().DayNumber() < today && e.Recurring() && e.CalcNextDueDate(now))
                e.setDaysLeft(int32_t(e.DueDate().DayNumber() - today));
            AddListItem(e, EventListModel::Store::Shared);
        }
    }
    Log().LogEvent(QStringLiteral("Finished displaying shared events"));
}

void frmMain::FillExpiredEvents(int CatNum)
{
    clsDbXml& store = storeOf(ctx_.ExpiredEvents);
    const QString path = Files().AddSlashIfMissing(ctx_.DataFolder()) + QStringLiteral("Expired.xml");
    // A store pointed at another file (the data folder was changed) reads the new one at once.
    if (store.DBFilename() != path)
        store.LoadDB(path);
    else
        store.LoadDBIfChanged(path);
    const qsizetype n = store.AllEvents.Count();
    for (qsizetype i = 1; i <= n; ++i) {
        clsEvent& e = *store.AllEvents.Item(i);
        if (!e.Deleted && (e.Layer() == CatNum || CatNum == clsLayers::AllLayers))
            AddListItem(e, EventListModel::Store::Expired);
    }
}

void frmMain::AddListItem(clsEvent& event, EventListModel::Store store)
{
    try {
        ListEvents->Model().AddEvent(event, store);
    } catch (const std::exception& e) {
        const RuntimeError error = AsRuntimeError(e);
        throw RuntimeError(error.Number(), error.Description(), QStringLiteral("AddListItem"));
    }
}

void frmMain::SetColours()
{
    // The model colours each description by its row's flag; the system text colour is taken again.
    ListEvents->Model().RefreshColours();
    ListEvents->viewport()->update();
}

void frmMain::ReselectEdited()
{
    const int current = ListEvents->CurrentRow();
    if (current == 0)
        return;
    const QString id = ListEvents->Tag(current);
    bool shown = false;
    Trap("ReselectEdited", kModule,
         [&] { shown = showEditedInPlace(id, ListEvents->Text(current, EventListModel::TypeColumn)); });
    if (!shown)
        FillEvents(selectedCategory());
    SelectListedEvent(id);
}

bool frmMain::showEditedInPlace(const QString& id, const QString& flag)
{
    // An own event edited in place changes its row alone; an expired one moves to the local store,
    // and one that leaves the category shown leaves the list: a refill shows those.
    if (!flag.isEmpty() && flag != QLatin1String("*"))
        return false;
    // Found without waiting for the save that writes the store: the lookup only reads it.
    clsDbXml& store = storeOf(ctx_.LocalEvents);
    const long at = store.PositionOf(id);
    const clsDbXml::EventPtr event = at > 0 ? store.AllEvents.Item(at) : nullptr;
    if (!event || event->Deleted || !inCategory(*event, selectedCategory()))
        return false;
    const bool beingSaved = ctx_.Saving().Pending();
    if (!ListEvents->Model().ReplaceEvent(*event, beingSaved))
        return false;
    if (beingSaved && event->Layer() == clsLayers::SharedLayer)
        refileAfterSave({event});
    return true;
}

void frmMain::SelectListedEvent(const QString& id)
{
    // The event is the user's own (an edited or pushed expired event moves to the local store),
    // so its own row is chosen over another user's or an expired row with the same ID.
    const int row = ListEvents->Model().RowOf(id, QString());
    ListEvents->setCurrentRow(0);
    ListEvents->clearSelection();
    if (row >= 0)
        ListEvents->SelectOnly(row + 1);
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

        const int current = ListEvents->CurrentRow();
        if (current)
            ListEvents->setSelected(current, false);
        // Without a current row "Find Next" starts at the top, as "Find" does.
        const int start = findNext && current ? current + 1 : 1;
        const int found = ListEvents->Model().FindDescription(start - 1, searchText_) + 1;
        // The walk deselects the rows it passes; past the last match that is every row below.
        const int last = found > 0 ? found : ListEvents->Count();
        if (start <= last)
            ListEvents->selectionModel()->select(
                QItemSelection(ListEvents->Model().index(start - 1, 0),
                               ListEvents->Model().index(last - 1, EventListModel::ColumnCount - 1)),
                QItemSelectionModel::Deselect);
        if (found == 0)
            return;
        // The found row is the only selected one, so that a command that walks the selected
        // rows acts on it alone and not on rows selected before the search.
        ListEvents->SelectOnly(found);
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
    // One direction for all columns, flipped by every click whichever column it was.
    Trap("ListEvents_ColumnClick", kModule, [&] { sortDescending_ = !sortDescending_; });
    Trap("ListEvents_ColumnClick", kModule, [&] {
        if (column < 1 || column > kColumnCount)
            throw RuntimeError(rterr::InvalidCall);
        ListEvents->Model().SortBy(column - 1, sortDescending_);
        ListEvents->header()->setSortIndicator(column - 1,
                                               sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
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
