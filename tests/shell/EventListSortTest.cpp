// The main list's text sort stopped part way and taken up again, as a click takes up the job that
// ranks the descriptions after a refill: the outcome is that of a sort run through.
#include "shell/EventListSort.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <vector>

namespace {

std::u16string Folded(const QString& text)
{
    std::u16string units;
    for (const QChar c : text)
        units += c.unicode() < 0x80 ? char16_t(c.toLower().unicode()) : QChar::toCaseFolded(c.unicode());
    return units;
}

// Texts of a few beginnings and words, so that most rows tie for several rounds of the sort, and
// some with a unit that folds beyond a byte, so that the sort starts over with two bytes a unit.
std::vector<QString> Texts(int count, bool wide)
{
    const QString beginnings[] = {"Pay the electricity bill for ", "PAY THE ELECTRICITY BILL FOR ",
                                  "Call the insurance company about the ", "Zoë ", ""};
    const QString words[] = {"May", "may", "Zoë", "zoe", "ZOË", "the flat", "straße", "STRASSE", ""};
    std::mt19937 random(5);
    std::vector<QString> texts;
    for (int i = 0; i < count; ++i) {
        QString text = beginnings[random() % 5];
        for (int k = int(random() % 6); k > 0; --k)
            text += words[random() % 9] + QLatin1Char(' ');
        if (wide && i == count / 2)
            text += QChar(0x212A); // Kelvin sign, folded to k
        texts.push_back(text);
    }
    return texts;
}

// Stops the sort once it has read so many texts: the sort looks at the flag between rows and
// between the spans it sorts, so it stops in any round and at any step of one.
struct CountingText
{
    std::atomic<int>* reads;
    std::atomic<bool>* stop;
    int stopAfter;
    QStringView operator()(const QString& text) const
    {
        if (reads->fetch_add(1) + 1 >= stopAfter)
            stop->store(true);
        return text;
    }
};

// The window's keys of thirty-one units, and the ranking job's of fifteen, which take more rounds.
template <typename Key> class TextSortWithKeys : public ::testing::Test
{
};
using KeyWidths = ::testing::Types<EventListSort::TextKey<4>, EventListSort::TextKey<2>>;
TYPED_TEST_SUITE(TextSortWithKeys, KeyWidths);

TYPED_TEST(TextSortWithKeys, ASortStoppedAnywhereGoesOnToTheOrderOfOneRunThrough)
{
    for (const bool wide : {false, true}) {
        for (const bool descending : {false, true}) {
            // Enough rows for several threads and for the large runs to be split.
            const std::vector<QString> texts = Texts(80000, wide);
            std::vector<int> order(texts.size());
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), std::mt19937(3));
            std::vector<int> expected = order;
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const std::u16string x = Folded(texts[size_t(a)]), y = Folded(texts[size_t(b)]);
                return descending ? y < x : x < y;
            });
            for (const int stopAfter : {1, 5000, 79999, 120000, 200000, 400000}) {
                std::atomic<int> reads{0};
                std::atomic<bool> stop{false};
                EventListSort::TextSortState<TypeParam> state =
                    EventListSort::TextSortOf<TypeParam>(order, descending, 4);
                const EventListSort::Sorted stopped =
                    EventListSort::SortedByText(state, texts, CountingText{&reads, &stop, stopAfter}, &stop);
                if (!stopped.order.empty()) {
                    // The sort read fewer texts than that, or stopped only once it was through.
                    EXPECT_EQ(stopped.order, expected) << stopAfter;
                    continue;
                }
                EXPECT_TRUE(stop.load()) << stopAfter;
                const EventListSort::Sorted sorted = EventListSort::SortedByText(
                    state, texts, [](const QString& text) { return QStringView(text); });
                ASSERT_EQ(sorted.order, expected) << "stopped after " << stopAfter << " reads, wide " << wide
                                                  << ", descending " << descending;
                // A run starts where the folded text differs from the row's before.
                for (size_t i = 1; i < sorted.order.size(); ++i)
                    ASSERT_EQ(sorted.starts[i], Folded(texts[size_t(sorted.order[i])]) !=
                                                    Folded(texts[size_t(sorted.order[i - 1])]))
                        << i;
            }
        }
    }
}

} // namespace
