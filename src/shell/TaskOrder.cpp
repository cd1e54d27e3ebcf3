// The task list's locale order, through the collation of ICU that Qt itself uses.
#include "TaskOrder.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <unicode/ucol.h>
#include <unicode/uiter.h>

namespace {

const UChar* utf16(QStringView s)
{
    return reinterpret_cast<const UChar*>(s.utf16());
}

} // namespace

// The first 16 bytes of a text's sort key as two numbers that compare as the bytes do.
struct TaskOrder::KeyPrefix
{
    quint64 high = 0;
    quint64 low = 0;
    bool whole = false; // the key ends within the prefix, so equal prefixes mean equal texts
    quint32 index = 0;
};

TaskOrder::TaskOrder(const QLocale& locale)
{
    const QByteArray name = locale.language() == QLocale::C ? QByteArray() : locale.name().toLatin1();
    UErrorCode error = U_ZERO_ERROR;
    collator_ = ucol_open(name.constData(), &error);
    if (U_FAILURE(error)) {
        collator_ = nullptr;
        return;
    }
    // Secondary strength: base letters and accents count, letter case does not.
    ucol_setStrength(collator_, UCOL_SECONDARY);
}

TaskOrder::~TaskOrder()
{
    if (collator_)
        ucol_close(collator_);
}

std::shared_ptr<const TaskOrder> TaskOrder::User()
{
    static const std::shared_ptr<const TaskOrder> user =
        std::make_shared<const TaskOrder>(QLocale::system().collation());
    return user;
}

int TaskOrder::compare(QStringView a, QStringView b) const
{
    if (!collator_)
        return a.compare(b, Qt::CaseInsensitive);
    return int(ucol_strcoll(collator_, utf16(a), int32_t(a.size()), utf16(b), int32_t(b.size())));
}

bool TaskOrder::Less(QStringView a, QStringView b) const
{
    return compare(a, b) < 0;
}

// Sorts a run of texts whose key prefixes are equal by their whole sort keys, each made once.
void TaskOrder::sortRun(const QStringList& texts, KeyPrefix* first, KeyPrefix* last) const
{
    QByteArray keys;
    std::vector<std::pair<qsizetype, qsizetype>> spans; // offset and length of each whole key
    spans.reserve(size_t(last - first));
    uint8_t buffer[256];
    for (KeyPrefix* k = first; k != last; ++k) {
        const QString& text = texts[k->index];
        const int32_t needed =
            ucol_getSortKey(collator_, utf16(text), int32_t(text.size()), buffer, sizeof buffer);
        const qsizetype at = keys.size();
        if (needed <= int32_t(sizeof buffer)) {
            keys.append(reinterpret_cast<const char*>(buffer), needed);
        } else {
            keys.resize(at + needed);
            ucol_getSortKey(collator_, utf16(text), int32_t(text.size()),
                            reinterpret_cast<uint8_t*>(keys.data() + at), needed);
        }
        spans.emplace_back(at, needed);
    }
    std::vector<qsizetype> members(spans.size());
    for (size_t i = 0; i < members.size(); ++i)
        members[i] = qsizetype(i);
    const char* base = keys.constData();
    std::sort(members.begin(), members.end(), [&](qsizetype a, qsizetype b) {
        const auto& [atA, lengthA] = spans[size_t(a)];
        const auto& [atB, lengthB] = spans[size_t(b)];
        const int order = std::memcmp(base + atA, base + atB, size_t(std::min(lengthA, lengthB)));
        if (order != 0)
            return order < 0;
        return lengthA != lengthB ? lengthA < lengthB : first[a].index < first[b].index;
    });
    std::vector<KeyPrefix> sorted;
    sorted.reserve(members.size());
    for (const qsizetype m : members)
        sorted.push_back(first[m]);
    std::copy(sorted.begin(), sorted.end(), first);
}

std::vector<qsizetype> TaskOrder::StableOrder(const QStringList& texts) const
{
    std::vector<KeyPrefix> keys(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        KeyPrefix& key = keys[size_t(i)];
        key.index = quint32(i);
        if (!collator_)
            continue;
        UCharIterator it;
        uiter_setString(&it, utf16(texts[i]), int32_t(texts[i].size()));
        uint32_t state[2] = {0, 0};
        uint8_t bytes[16] = {};
        UErrorCode error = U_ZERO_ERROR;
        const int32_t got = ucol_nextSortKeyPart(collator_, &it, state, bytes, sizeof bytes, &error);
        key.whole = U_SUCCESS(error) && got < int32_t(sizeof bytes);
        quint64 high, low;
        std::memcpy(&high, bytes, 8);
        std::memcpy(&low, bytes + 8, 8);
        key.high = qFromBigEndian(high);
        key.low = qFromBigEndian(low);
    }
    std::sort(keys.begin(), keys.end(), [](const KeyPrefix& a, const KeyPrefix& b) {
        if (a.high != b.high)
            return a.high < b.high;
        return a.low != b.low ? a.low < b.low : a.index < b.index;
    });
    // Texts whose keys go on past the prefix are ordered among their equals by their whole keys;
    // without a collator every text is such a text.
    for (auto run = keys.begin(); run != keys.end();) {
        auto end = std::find_if(run, keys.end(),
                                [&](const KeyPrefix& k) { return k.high != run->high || k.low != run->low; });
        const bool whole = std::all_of(run, end, [](const KeyPrefix& k) { return k.whole; });
        if (end - run > 1 && !whole) {
            if (collator_)
                sortRun(texts, &*run, &*run + (end - run));
            else
                std::stable_sort(run, end, [&](const KeyPrefix& a, const KeyPrefix& b) {
                    return Less(texts[a.index], texts[b.index]);
                });
        }
        run = end;
    }
    std::vector<qsizetype> order(keys.size());
    std::transform(keys.begin(), keys.end(), order.begin(),
                   [](const KeyPrefix& k) { return qsizetype(k.index); });
    return order;
}
