#pragma once
#include <QLocale>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

struct UCollator;

// The order of the task list: text as the user's locale orders it, without regard to letter case
// (accents still count). A locale without an order of its own ("C") takes the common one of
// Unicode, so that "Éclair" still comes before "zebra".
class TaskOrder
{
public:
    explicit TaskOrder(const QLocale& locale);
    ~TaskOrder();
    TaskOrder(const TaskOrder&) = delete;
    TaskOrder& operator=(const TaskOrder&) = delete;

    // The order of the user's locale, made once.
    static std::shared_ptr<const TaskOrder> User();

    bool Less(QStringView a, QStringView b) const;
    // The positions of the texts in sorted order, equal texts in their given order. A short prefix
    // of each text's sort key is made once, so most comparisons are two integer compares.
    std::vector<qsizetype> StableOrder(const QStringList& texts) const;

private:
    struct KeyPrefix;
    int compare(QStringView a, QStringView b) const;
    void sortRun(const QStringList& texts, KeyPrefix* first, KeyPrefix* last) const;

    UCollator* collator_ = nullptr; // none when the locale's order could not be opened
};
