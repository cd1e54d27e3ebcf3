#pragma once
#include "runtime/OleDate.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>

class AppContext;
class clsDbXml;
class clsEvent;

// Benchmark events that look like a real day: every event repeats under one of the six rules,
// started up to 400 days back, with a description of 20 to 80 characters with accents, most of
// them starting with one of a few beginnings of 12 to 36 characters; about 11%
// are due today and 28% within their warning days, so the reminder windows get tens of thousands
// of lines; 13% are in the shared category 0, the user's own shared events, most of them naming
// the users they are shared with. Beside them: other owners, category names, sounds, files to
// open and e-mail addresses, each from a pool of a few dozen (a file to open from thousands).
// The same seed and day give the same events.
class RealisticEvents
{
public:
    static constexpr uint64_t kSeed = 20261215;

    explicit RealisticEvents(OleDate today, uint64_t seed = kSeed, QString owner = QStringLiteral("Bob"));

    // The next event; IDs count up from 000000.
    std::shared_ptr<clsEvent> Next();

    // Adds n events to the store's list as a load would (no ID checks).
    void AddTo(clsDbXml& store, int n);

    // Writes n events as the event file `file`, with the program's own writer on the context.
    static void WriteFile(AppContext& ctx, const QString& file, int n, OleDate today, uint64_t seed = kSeed);
    // The same with a context, settings and log of its own in the file's folder (its log removed
    // afterwards), for a benchmark that starts the program on the file.
    static void WriteFile(const QString& file, int n, OleDate today, uint64_t seed = kSeed);
    // Writes the events `fill` adds to a store as the event file `file`, on a context of its own
    // as above.
    static void WriteFile(const QString& file, const std::function<void(clsDbXml&)>& fill);

private:
    int uniform(int low, int high); // both ends included
    QString description();
    QString withBeginning(const QString& text);
    void setRule(clsEvent& e, OleDate due, OleDate start);
    void setTexts(clsEvent& e, bool shared);

    OleDate today_;
    QString owner_;
    std::mt19937_64 random_;
    std::mt19937_64 beginnings_;
    std::mt19937_64 sharing_;
    std::mt19937_64 texts_;
    int next_ = 0;
};
