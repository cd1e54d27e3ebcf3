// The date entry's rules over typed keys and field texts, kept apart from its window.
#include "DateEntryRules.h"

#include "runtime/Clock.h"
#include "runtime/Value.h"

#include <QDate>

namespace {

bool isDigitKey(int keyAscii)
{
    return keyAscii >= '0' && keyAscii <= '9';
}

// A field's number when it holds one to four digits and nothing else.
bool fieldNumber(const QString& text, int& number)
{
    if (text.isEmpty() || text.size() > 4)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    number = text.toInt();
    return true;
}

} // namespace

DateEntryRules::DateEntryRules(DateOrder order)
{
    const bool dayFirst = order == DateOrder::DayFirst;
    formatString_ = dayFirst ? QStringLiteral("DD/MM") : QStringLiteral("MM/DD");
    monthField_ = dayFirst ? 1 : 0;
    dayField_ = dayFirst ? 0 : 1;
}

DateEntryRules::Move DateEntryRules::FieldKey(int index, const QString& text, int& keyAscii)
{
    switch (keyAscii) {
    case kBackspace:
        // Backspace in the empty second field goes back into the first without deleting.
        if (index == 1 && text.isEmpty()) {
            keyAscii = 0;
            return Move::Previous;
        }
        return Move::Stay;
    case '-':
    case '.':
    case '/':
        keyAscii = 0;
        return Move::Next;
    default:
        if (!isDigitKey(keyAscii))
            keyAscii = 0;
        return Move::Stay;
    }
}

DateEntryRules::Move DateEntryRules::YearKey(const QString& year, int& keyAscii)
{
    if (keyAscii == kBackspace && year.isEmpty()) {
        keyAscii = 0;
        return Move::Previous;
    }
    if (keyAscii != kBackspace && !isDigitKey(keyAscii))
        keyAscii = 0;
    return Move::Stay;
}

DateEntryRules::EnterStep DateEntryRules::OnEnter(const QString& first, const QString& second, QString& year)
{
    if (first.isEmpty())
        return EnterStep::FirstField;
    if (second.isEmpty())
        return EnterStep::SecondField;
    if (year.isEmpty())
        return EnterStep::Year;
    if (year.size() >= 4)
        return EnterStep::Accept;
    if (year.size() != 2)
        return EnterStep::YearLengthWrong;
    // Two digits are expanded here, so the user sees the century before accepting.
    year = QString::number(FullYear(int(Val(year))));
    return EnterStep::ExpandedYear;
}

int DateEntryRules::FullYear(int shortYear)
{
    // A reminder's dates lie mostly ahead; a birthday's year may lie a lifetime back.
    const int earliest = Clock::Today().Year() - 80;
    return earliest + ((shortYear - earliest) % 100 + 100) % 100;
}

QString DateEntryRules::PaddedOnLeaving(const QString& text)
{
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

bool DateEntryRules::HoldsFocus(int index, const QString& text) const
{
    return index == monthField_ && Val(text) > 12;
}

std::optional<OleDate> DateEntryRules::Parse(const QString& first, const QString& second,
                                             const QString& year) const
{
    const QString& monthText = monthField_ == 0 ? first : second;
    const QString& dayText = dayField_ == 0 ? first : second;
    int y = 0;
    int month = 0;
    int day = 0;
    if (!fieldNumber(year, y) || !fieldNumber(monthText, month) || !fieldNumber(dayText, day))
        return std::nullopt;
    if (y < 100)
        y = FullYear(y);
    if (!OleDate::IsValidYear(y) || month < 1 || month > 12 || day < 1 ||
        day > QDate(y, month, 1).daysInMonth())
        return std::nullopt;
    return OleDate::DateSerial(y, month, day);
}
