/*
 * Reads and writes the events, options and layer titles of one database through the DAO-style
 * engine, holding at most one connection and one table recordset. Each operation opens what it
 * needs lazily: OpenDB connects when there is no connection, and OpenRSByName keeps the recordset
 * when the same table is asked for again, otherwise closing it and opening the new one. Events are
 * walked in IDCode index order by LoadFirst and LoadNext until the engine reports no current
 * record. Option, layer and SQL routines pass their errors through Labelled, whose description
 * prefixes WithoutRoutineTrace strips again.
 */
#include "clsDB.h"

#include "runtime/RuntimeError.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>

namespace {

// Raised by DbName when no file name has been set.
constexpr int kNoDatabaseFilename = 13002;
constexpr int kRecordNotFound = 23002;

// Runs an operation; an error leaves it with the same number, the operation's name as source and
// the name, "<-" and the description as description.
template <typename F> auto Labelled(const char* operation, F&& f)
{
    // The return type follows the operation's. A rethrow keeps the error number and sets the
    // operation as source, so "X" from LoadOption becomes "LoadOption<-X"; prefixes pile up when
    // calls nest.
    try {
        return f();
    } catch (const RuntimeError& e) {
        const QString name = QString::fromLatin1(operation);
        throw RuntimeError(e.Number(), name + QStringLiteral("<-") + e.Description(), name);
    }
}

OleDate AsDate(const Value& v)
{
    // A Date passes as it is; any other value goes through CDbl and is taken as a date serial
    // number.
    return v.type() == Value::Type::Date ? v.asDate() : OleDate(CDbl(v));
}

} // namespace

QString WithoutRoutineTrace(const QString& description)
{
    // Removes the whole run of leading "Name<-" prefixes and every " <- 'clsDB.Name'" anywhere, so
    // "SaveOption<-LoadOption<-Bad <- 'clsDB.CreateEventTable'" becomes "Bad".
    static const QRegularExpression trace(QStringLiteral(R"(^(?:\w+<-)+| <- 'clsDB\.\w+')"));
    return QString(description).remove(trace);
}

clsDB::clsDB(dao::DBEngine& engine) : engine_(engine) {}

clsDB::~clsDB()
{
    // The recordset is closed before the connection it belongs to.
    CloseRS();
    CloseDB();
}

QString clsDB::DbName() const
{
    // An empty name raises 13002 rather than opening a file without a name.
    if (dbName_.isEmpty())
        throw RuntimeError(kNoDatabaseFilename, QStringLiteral("No database filename"),
                           QStringLiteral("clsDB"));
    return dbName_;
}

void clsDB::SetDbName(const QString& NewName)
{
    // Closing here means the next operation opens the new file.
    CloseDB();
    dbName_ = NewName;
}

void clsDB::OpenDB()
{
    if (DbOpen())
        return;
    try {
        // The file is opened with the engine's second argument false.
        DbConnection.emplace(engine_.OpenDatabase(DbName(), false));
    } catch (const RuntimeError& e) {
        // Keeps the number and description and sets OpenDB as the source.
        throw RuntimeError(e.Number(), e.Description(), QStringLiteral("OpenDB"));
    }
}

void clsDB::CloseDB()
{
    if (RsOpen())
        CloseRS();
    if (DbOpen()) {
        DbConnection->Close();
        DbConnection.reset();
    }
}

void clsDB::OpenRSByName(const QString& name)
{
    OpenDB();
    // A request for the same table (compared exactly, case included) keeps the open recordset
    // together with its index and current row.
    if (OpenRsTable == name)
        return;
    CloseRS();
    OpenRs = DbConnection->OpenRecordset(name, dao::dbOpenTable);
    OpenRsTable = name;
}

void clsDB::CloseRS()
{
    if (!RsOpen())
        return;
    // The remembered table is cleared, so the next OpenRSByName opens afresh.
    OpenRsTable.clear();
    OpenRs->Close();
    OpenRs.reset();
}

void clsDB::OpenRS()
{
    OpenRSByName(QStringLiteral("Events"));
    // The Events table is always walked and searched in IDCode order.
    OpenRs->setIndex(QStringLiteral("IDCode"));
}

void clsDB::SeekRecord(const QString& IDCode)
{
    OpenRS();
    // Seeks on the IDCode index; no match raises 23002, with "clsDB <- SeekRecord" as source.
    OpenRs->Seek(QStringLiteral("="), Value(IDCode));
    if (OpenRs->NoMatch())
        throw RuntimeError(kRecordNotFound, IDCode + QStringLiteral(" not found"),
                           QStringLiteral("clsDB") + QStringLiteral(" <- ") + QStringLiteral("SeekRecord"));
}

void clsDB::SeekFirst()
{
    OpenRS();
    OpenRs->MoveFirst();
}

void clsDB::SeekNext()
{
    // Without an open recordset the walk starts again from the first row.
    if (RsOpen())
        OpenRs->MoveNext();
    else
        SeekFirst();
}

// The IDCode keys the event everywhere; without one the walk cannot go on, and the message names
// the database so that the user can mend it.
QString clsDB::CurrentIDCode() const
{
    const Value id = OpenRs->Fields(QStringLiteral("IDCode"));
    if (id.isNull())
        throw RuntimeError(rterr::InvalidUseOfNull,
                           QStringLiteral("The database '%1' holds an event whose IDCode is Null; each event "
                                          "needs an IDCode of its own.")
                               .arg(dbName_),
                           QStringLiteral("clsDB"));
    return CStr(id);
}

clsEventProperties clsDB::LoadFirst()
{
    // ReadEvent then seeks to the IDCode that was just read, which leaves the cursor on the row
    // the walk reached.
    OpenRS();
    SeekFirst();
    return ReadEvent(CurrentIDCode());
}

clsEventProperties clsDB::LoadNext()
{
    if (!RsOpen())
        return LoadFirst();
    SeekNext();
    return ReadEvent(CurrentIDCode());
}

template <typename T, typename Convert> T clsDB::Column(const QString& name, T fallback, Convert convert)
{
    const Value v = OpenRs->Fields(name);
    // A Null is counted in nullValues_ and the property takes its fallback.
    if (v.isNull()) {
        // A column added to an older file holds Null in every earlier row; such a value reads as
        // a new record's, so that older databases convert.
        ++nullValues_;
        return fallback;
    }
    return convert(v);
}

clsEventProperties clsDB::ReadEvent(const QString& IDCode)
{
    clsEventProperties r;
    SeekRecord(IDCode);
    const auto i16 = [](const Value& v) { return CInt(v); };
    const auto i32 = [](const Value& v) { return CLng(v); };
    const auto flag = [](const Value& v) { return CBool(v); };
    const auto text = [](const Value& v) { return CStr(v); };
    r.setAlarmSet(Column(QStringLiteral("AlarmSet"), false, flag));
    r.setDaynumber(Column(QStringLiteral("DayNumber"), int16_t(0), i16));
    r.setDayOfMonth(Column(QStringLiteral("DayOfMonth"), int16_t(0), i16));
    r.setDayOfWeek(Column(QStringLiteral("DayOfWeek"), int16_t(0), i16));
    r.setMonthNumber(Column(QStringLiteral("MonthNumber"), int16_t(0), i16));
    r.setPeriod(Column(QStringLiteral("Period"), int16_t(0), i16));
    r.setStartDate(Column(QStringLiteral("StartDate"), OleDate(), AsDate));
    r.setWeekDays(Column(QStringLiteral("WeekDays"), int16_t(0), i16));
    r.setDaysWarning(Column(QStringLiteral("DaysWarning"), int16_t(0), i16));
    r.setDesc(Column(QStringLiteral("Desc"), QString(), text));
    r.setDueDate(Column(QStringLiteral("DueDate"), OleDate(), AsDate));
    r.setDueTime(Column(QStringLiteral("DueTime"), OleDate(), AsDate));
    r.setAlarmTime(Column(QStringLiteral("AlarmTime"), OleDate(), AsDate));
    r.setIDCode(Column(QStringLiteral("IDCode"), QString(), text));
    r.setMinutesWarning(Column(QStringLiteral("MinutesWarning"), int16_t(0), i16));
    r.setNextDueDate(Column(QStringLiteral("NextDueDate"), OleDate(), AsDate));
    r.setRecurrenceType(Column(QStringLiteral("RecurrenceType"), int32_t(0), i32));
    r.setRecurring(Column(QStringLiteral("Recurring"), false, flag));
    r.setDaysLeft(Column(QStringLiteral("DaysLeft"), int32_t(0), i32));
    r.setLayer(Column(QStringLiteral("Layer"), int16_t(0), i16));
    r.setOwner(Column(QStringLiteral("Owner"), QString(), text));
    return r;
}

Collection<clsEventProperties> clsDB::LoadAllEvents()
{
    // Layer 7 means every layer.
    return LoadEventsByLayer(Value(int16_t(7)));
}

Collection<clsEventProperties> clsDB::LoadEventsByLayer(const Value& Layer)
{
    Collection<clsEventProperties> events;
    // Compared as a number, so a Layer of "3" matches events whose Layer is 3.
    const double layer = CDbl(Layer);
    bool EndOfEvents = false;
    // Error 3021 (an empty table, or a walk past the last row) ends the walk.
    const auto next = [&](bool first) -> std::optional<clsEventProperties> {
        try {
            // Only NoCurrentRecord ends the walk; every other error propagates.
            return first ? LoadFirst() : LoadNext();
        } catch (const RuntimeError& e) {
            if (e.Number() != dao::err::NoCurrentRecord)
                throw;
            EndOfEvents = true;
            return std::nullopt;
        }
    };
    // For an empty table, the first call already sets EndOfEvents, so the loop body never reads
    // the empty optional.
    auto event = next(true);
    while (!EndOfEvents) {
        if (layer == 7 || event->Layer() == layer) {
            const QString key = event->IDCode();
            // A repeated IDCode among the selected events raises KeyInUse, naming the database and
            // the key.
            if (events.Contains(key))
                throw RuntimeError(
                    rterr::KeyInUse,
                    QStringLiteral("The database '%1' holds the IDCode \"%2\" more than once; each "
                                   "event needs an IDCode of its own.")
                        .arg(dbName_, key),
                    QStringLiteral("clsDB"));
            events.Add(std::move(*event), key);
        }
        event = next(false);
    }
    // Closing after the walk means the next load starts again from the first event.
    CloseDB();
    return events;
}

Value clsDB::LoadOption(const QString& OptionTitle)
{
    // A missing row gives an empty string, while a row holding Null returns Null.
    return Labelled("LoadOption", [&] {
        OpenDB();
        OpenRSByName(QStringLiteral("Options"));
        OpenRs->setIndex(QStringLiteral("Title"));
        OpenRs->Seek(QStringLiteral("="), Value(OptionTitle));
        if (OpenRs->NoMatch())
            return Value(QString());
        return OpenRs->Fields(QStringLiteral("Value"));
    });
}

void clsDB::SaveOption(const QString& OptionTitle, const Value& NewValue)
{
    Labelled("SaveOption", [&] {
        OpenDB();
        OpenRSByName(QStringLiteral("Options"));
        OpenRs->setIndex(QStringLiteral("Title"));
        OpenRs->Seek(QStringLiteral("="), Value(OptionTitle));
        // A missing title gets a new row carrying its Title; an existing row is edited. In both
        // cases Update writes Value.
        if (OpenRs->NoMatch()) {
            OpenRs->AddNew();
            OpenRs->SetField(QStringLiteral("Title"), Value(OptionTitle));
        } else {
            OpenRs->Edit();
        }
        OpenRs->SetField(QStringLiteral("Value"), NewValue);
        OpenRs->Update();
    });
}

QString clsDB::LoadLayer(int16_t Index)
{
    return Labelled("LoadLayer", [&] {
        OpenDB();
        OpenRSByName(QStringLiteral("Layers"));
        // Layers are found by their Num index.
        OpenRs->setIndex(QStringLiteral("Num"));
        OpenRs->Seek(QStringLiteral("="), Value(Index));
        return CStr(OpenRs->Fields(QStringLiteral("Title")));
    });
}

void clsDB::SaveLayer(int16_t Index, const QString& Title)
{
    Labelled("SaveLayer", [&] {
        OpenDB();
        OpenRSByName(QStringLiteral("Layers"));
        OpenRs->setIndex(QStringLiteral("Num"));
        OpenRs->Seek(QStringLiteral("="), Value(Index));
        OpenRs->Edit();
        OpenRs->SetField(QStringLiteral("Title"), Value(Title));
        OpenRs->Update();
    });
}

void clsDB::ExecuteSQL(const QString& SQLCommand)
{
    Labelled("ExecuteSQL", [&] {
        OpenDB();
        DbConnection->Execute(SQLCommand);
    });
}

QString clsDB::NewIDCode()
{
    const double fraction = QRandomGenerator::global()->generateDouble();
    // A fraction in [0, 1) times 100000 and rounded gives 0 to 100000, zero-padded to six digits:
    // 0.123456 gives "012346".
    return QStringLiteral("%1").arg(std::lround(fraction * 100000), 6, 10, QLatin1Char('0'));
}

void clsDB::AddNewRecord(const Value&)
{
    OpenRS();
    QString id;
    // Draws again until the IDCode index has no such key.
    do {
        id = NewIDCode();
        OpenRs->Seek(QStringLiteral("="), Value(id));
    } while (!OpenRs->NoMatch());
    // The new row holds only its IDCode, so its other columns read as Null and therefore as
    // fallbacks.
    OpenRs->AddNew();
    OpenRs->SetField(QStringLiteral("IDCode"), Value(id));
    OpenRs->Update();
    // Seeking makes the new row current, so SaveRecord's CurrentIDCode reads its id.
    SeekRecord(id);
}

void clsDB::DeleteRecord(const QString& IDCode)
{
    OpenRS();
    OpenRs->Seek(QStringLiteral("="), Value(IDCode));
    // An IDCode that is not there is ignored.
    if (!OpenRs->NoMatch())
        OpenRs->Delete();
}

void clsDB::SaveRecord(clsEventProperties& RecordData)
{
    // An empty IDCode marks a new event: it gets a fresh row, and the new id is written back into
    // the caller's object.
    if (RecordData.IDCode().isEmpty()) {
        AddNewRecord();
        RecordData.setIDCode(CurrentIDCode());
    }
    WriteEventToFile(RecordData);
}

void clsDB::WriteEventToFile(const clsEventProperties& r)
{
    OpenRS();
    // Raises 23002 if the row is gone; otherwise every property is written between Edit and
    // Update.
    SeekRecord(r.IDCode());
    OpenRs->Edit();
    const auto set = [&](const char* name, const Value& v) {
        OpenRs->SetField(QString::fromLatin1(name), v);
    };
    set("DaysWarning", r.DaysWarning());
    set("Desc", r.Desc());
    set("DueDate", r.DueDate());
    set("DueTime", r.DueTime());
    set("AlarmTime", r.AlarmTime());
    set("IDCode", r.IDCode());
    set("MinutesWarning", r.MinutesWarning());
    set("NextDueDate", r.NextDueDate());
    set("RecurrenceType", r.RecurrenceType());
    set("Recurring", r.Recurring());
    set("AlarmSet", r.AlarmSet());
    set("DayNumber", r.Daynumber());
    set("DayOfMonth", r.DayOfMonth());
    set("DayOfWeek", r.DayOfWeek());
    set("MonthNumber", r.MonthNumber());
    set("Period", r.Period());
    set("StartDate", r.StartDate());
    set("WeekDays", r.WeekDays());
    set("DaysLeft", r.DaysLeft());
    set("Layer", r.Layer());
    set("Owner", r.Owner());
    OpenRs->Update();
}
