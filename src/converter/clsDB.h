#pragma once
#include "DaoEngine.h"
#include "clsEventProperties.h"
#include "runtime/Collection.h"
#include "runtime/Value.h"

#include <QString>
#include <memory>
#include <optional>

// An error's description as the user reads it: without the routines that clsDB adds on the error's
// way out ("LoadOption<-" before it, " <- 'clsDB.CreateEventTable'" after it), which the log keeps.
QString WithoutRoutineTrace(const QString& description);

// One version-1 database: its events, options and layer names, and the upgrade of its layout.
// Keeps at most one connection and one open (table-type) recordset.
class clsDB
{
public:
    explicit clsDB(dao::DBEngine& engine);
    ~clsDB();
    clsDB(const clsDB&) = delete;
    clsDB& operator=(const clsDB&) = delete;

    void SetDbName(const QString& NewName);
    void AddNewRecord(const Value& Layernum = {});
    void DeleteRecord(const QString& IDCode);
    void SaveRecord(clsEventProperties& RecordData);
    void SeekRecord(const QString& IDCode);
    clsEventProperties ReadEvent(const QString& IDCode);
    // Creates the database when it is missing and brings it up to the current layout.
    void CreateDB();
    Collection<clsEventProperties> LoadAllEvents();
    // The events of one layer (7: all), keyed by IDCode, in IDCode order.
    Collection<clsEventProperties> LoadEventsByLayer(const Value& Layer);
    void SaveLayer(int16_t Index, const QString& Title);
    QString LoadLayer(int16_t Index);
    void SaveOption(const QString& OptionTitle, const Value& NewValue);
    // The option's value ("" when there is no such row, Null when the row holds Null).
    Value LoadOption(const QString& OptionTitle);
    // Runs a statement made inside the program; never pass text from outside it.
    void ExecuteSQL(const QString& SQLCommand);

    // Event values that were Null in the database and read as a new record's value instead.
    qsizetype NullValuesRead() const { return nullValues_; }

private:
    QString DbName() const;
    bool DbOpen() const { return DbConnection.has_value(); }
    bool RsOpen() const { return OpenRs != nullptr; }
    void OpenDB();
    void CloseDB();
    void OpenRS();
    void OpenRSByName(const QString& name);
    void CloseRS();
    void SeekFirst();
    void SeekNext();
    clsEventProperties LoadFirst();
    clsEventProperties LoadNext();
    QString CurrentIDCode() const;
    static QString NewIDCode();
    void WriteEventToFile(const clsEventProperties& RecordData);

    // Reading one column of the current row into a property; a Null gives the default value.
    template <typename T, typename Convert> T Column(const QString& name, T fallback, Convert convert);

    // The schema routines (clsDBSchema.cpp).
    void CreateDatabase(const QString& name);
    void CreateEventTable();
    void CreateLayerTable();
    void CreateOptionsTable();
    void CreateField(dao::TableDef& table, const QString& name, const Value& type, const Value& size);
    void CreateIndex(dao::TableDef& table, const QString& indexName, const QString& fieldName, bool unique,
                     bool primary);
    static bool TablePresent(const dao::Database& db, const QString& name);
    static bool FieldPresent(const dao::Recordset& rs, const QString& name);
    // Opens the table (creating it with its first column when missing) and adds the fields and
    // the key index it lacks.
    dao::Database PrepareTable(const QString& table, const QString& firstColumn,
                               const std::vector<std::pair<QString, int>>& fields, const QString& key);

    dao::DBEngine& engine_;
    QString dbName_;
    std::optional<dao::Database> DbConnection;
    std::unique_ptr<dao::Recordset> OpenRs;
    QString OpenRsTable;
    qsizetype nullValues_ = 0;
};
