#pragma once
#include "foundation/cSharedDateSubs.h"
#include "runtime/OleDate.h"

#include <QString>
#include <optional>

// The date entry's rules over what is typed, without widgets: which keys a field takes, where
// Backspace, the separators and Enter move, and how the three fields become a date.
class DateEntryRules
{
public:
    static constexpr int kEnter = 13;
    static constexpr int kEscape = 27;
    static constexpr int kBackspace = 8;

    enum class Move { Stay, Previous, Next };
    // What Enter does: fill an empty field, correct the year (expanded or with a message), or accept.
    enum class EnterStep { FirstField, SecondField, Year, ExpandedYear, YearLengthWrong, Accept };

    // The short fields stand in the order the program shows dates in, so that what the user
    // types means what they will see.
    explicit DateEntryRules(DateOrder order = DateOrder::MonthFirst);
    int MonthField() const { return monthField_; }
    int DayField() const { return dayField_; }
    QString FormatString() const { return formatString_; }

    // A key typed into short field `index` (0 or 1) holding `text`: keyAscii becomes 0 when the
    // field must not take it; the move says where the focus goes.
    static Move FieldKey(int index, const QString& text, int& keyAscii);
    // The same for the year field.
    static Move YearKey(const QString& year, int& keyAscii);
    // Enter with the fields as they stand; for ExpandedYear, `year` becomes the four-digit year.
    static EnterStep OnEnter(const QString& first, const QString& second, QString& year);
    // The year a year below 100 stands for: the one ending in those digits from 80 years before
    // the clock's year to 19 after it. Enter and OK both take it, so neither can surprise.
    static int FullYear(int shortYear);
    // A single digit left behind in a short field gets a leading zero.
    static QString PaddedOnLeaving(const QString& text);
    // A month above 12 cannot be left.
    bool HoldsFocus(int index, const QString& text) const;
    // The date the fields name, or nothing when they name none.
    std::optional<OleDate> Parse(const QString& first, const QString& second, const QString& year) const;

private:
    QString formatString_;
    int monthField_;
    int dayField_;
};
