// The date entry's rules, typed into from the keyboard as its window would be. Bytes are keys: 27
// Esc, 13 Enter, 8 Backspace, 9 Tab, 1 F9, 2 F10, anything else the character of that Windows-1252
// code. Each input is typed once with the month first and once with the day first.
#include "FuzzSupport.h"
#include "runtime/Clock.h"
#include "runtime/Cp1252.h"
#include "ui_services/DateEntryRules.h"

#include <array>
#include <cstdlib>

namespace {

// The three fields as the window's line edits hold them: the two short fields and the year, the
// one with the focus, and whether its text is selected (focus selects it; typing replaces it). Tab
// goes round the three fields; the buttons are left out.
class Entry
{
public:
    explicit Entry(DateOrder order) : rules_(order) {}

    bool Open() const { return open_; }

    void Type(uint8_t byte)
    {
        switch (byte) {
        case 27:
        case 1:
            open_ = false; // Esc and F9 cancel.
            return;
        case 2:
            return Accept(); // F10
        case 9:
            return FocusOn((focus_ + 1) % 3);
        case 13:
            return Enter();
        default:
            return Key(byte == 8 ? DateEntryRules::kBackspace
                                 : Cp1252::Decode(QByteArray(1, char(byte))).at(0).unicode());
        }
    }

    // What OK does.
    void Accept()
    {
        const std::optional<OleDate> date = rules_.Parse(text_[0], text_[1], text_[2]);
        if (!date)
            return FocusOn(0);
        Check(*date);
        open_ = false;
    }

private:
    static constexpr std::array<qsizetype, 3> kLength{2, 2, 4};

    void Enter()
    {
        QString year = text_[2];
        switch (DateEntryRules::OnEnter(text_[0], text_[1], year)) {
        case DateEntryRules::EnterStep::FirstField:
            return FocusOn(0);
        case DateEntryRules::EnterStep::SecondField:
            return FocusOn(1);
        case DateEntryRules::EnterStep::ExpandedYear:
            if (year.size() != 4 || !standsFor(year.toInt(), text_[2].toInt()))
                std::abort();
            text_[2] = year;
            return FocusOn(2);
        case DateEntryRules::EnterStep::Year:
        case DateEntryRules::EnterStep::YearLengthWrong:
            return FocusOn(2);
        case DateEntryRules::EnterStep::Accept:
            return Accept();
        }
    }

    void Key(int keyAscii)
    {
        const DateEntryRules::Move move = focus_ == 2
                                              ? DateEntryRules::YearKey(text_[2], keyAscii)
                                              : DateEntryRules::FieldKey(focus_, text_[focus_], keyAscii);
        if (move == DateEntryRules::Move::Previous) {
            // The window puts the cursor at the end of the field it goes back to.
            const int previous = focus_ - 1;
            FocusOn(previous);
            if (focus_ == previous)
                selected_[previous] = false;
        } else if (move == DateEntryRules::Move::Next) {
            FocusOn(focus_ + 1);
        }
        if (keyAscii != 0)
            Edit(keyAscii);
    }

    void Edit(int keyAscii)
    {
        QString& text = text_[focus_];
        if (selected_[focus_]) {
            selected_[focus_] = false;
            text.clear();
            if (keyAscii == DateEntryRules::kBackspace)
                return;
        }
        if (keyAscii == DateEntryRules::kBackspace)
            text.chop(1);
        else if (text.size() < kLength[focus_])
            text.append(QChar(keyAscii));
    }

    void FocusOn(int index)
    {
        if (index == focus_)
            return;
        if (focus_ < 2) {
            text_[focus_] = DateEntryRules::PaddedOnLeaving(text_[focus_]);
            if (rules_.HoldsFocus(focus_, text_[focus_]))
                return;
        }
        focus_ = index;
        selected_[focus_] = true;
    }

    // Whether `year` is what the typed year stands for: itself, or for a year below 100 the one
    // ending in those digits from 80 years before this year to 19 after it.
    static bool standsFor(int year, int typed)
    {
        if (typed >= 100)
            return year == typed;
        const int thisYear = Clock::Today().Year();
        return year % 100 == typed && year >= thisYear - 80 && year <= thisYear + 19;
    }

    // An accepted date is the one the fields name.
    void Check(OleDate date) const
    {
        const int month = text_[rules_.MonthField()].toInt();
        const int day = text_[rules_.DayField()].toInt();
        if (!standsFor(date.Year(), text_[2].toInt()) || date.Month() != month || date.Day() != day)
            std::abort();
    }

    DateEntryRules rules_;
    std::array<QString, 3> text_;
    std::array<bool, 3> selected_{true, false, false};
    int focus_ = 0;
    bool open_ = true;
};

void typeInto(DateOrder order, const uint8_t* data, size_t size)
{
    Entry entry(order);
    for (size_t i = 0; i < size && entry.Open(); ++i)
        entry.Type(data[i]);
    if (entry.Open())
        entry.Accept();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    typeInto(DateOrder::MonthFirst, data, size);
    typeInto(DateOrder::DayFirst, data, size);
    return 0;
}
