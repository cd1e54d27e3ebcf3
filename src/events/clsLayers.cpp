#include "clsLayers.h"

#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedText.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <algorithm>
#include <utility>

namespace {
const char* kModule = "clsLayers";

QString settingName(int index)
{
    return QStringLiteral("Layer") + QString::number(index);
}

// The settings file reads the words True and False as flags, so a category of that name comes
// back as a number; give it its word again instead of "-1".
QString nameFromSetting(const Value& value)
{
    if (value.type() == Value::Type::Integer) {
        const double n = value.asDouble();
        if (n == -1.0 || n == 0.0)
            return CStr(Value(CBool(value)));
    }
    return CStr(value);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ');
}
} // namespace

clsLayers::clsLayers(QString settingsFilePath, cSHAREDSettings& settings)
    : settings_(&settings), settingsFilePath_(std::move(settingsFilePath))
{
}

clsLayers::clsLayers(QString settingsFilePath) : clsLayers(std::move(settingsFilePath), Settings()) {}

QString clsLayers::NameProblem(int Index, const QString& Name)
{
    const QString field =
        QStringLiteral("The name of category ") + (Index == SharedLayer ? SharedName()
                                                   : Index == AllLayers ? AllCategoriesName()
                                                                        : QString::number(Index));
    // A "<" or ">" would be read back from the event files as marks of the file itself.
    if (Name.contains(QLatin1Char('<')) || Name.contains(QLatin1Char('>')))
        return field + QStringLiteral(" cannot contain \"<\" or \">\". Please choose another.");
    return Cp1252::UnstorableMessage(field, Name);
}

QString clsLayers::CleanLayerName(const QString& Layername)
{
    QString cleaned;
    cleaned.reserve(Layername.size());
    // Names are compared cut at their first NUL, so the name stored is cut there as well.
    for (QChar c : Text().TrimNull(Layername))
        if (c.category() != QChar::Other_Control && c != QLatin1Char('<') && c != QLatin1Char('>'))
            cleaned += c;
    qsizetype from = 0;
    qsizetype to = cleaned.size();
    while (from < to && isBlank(cleaned.at(from)))
        ++from;
    while (to > from && isBlank(cleaned.at(to - 1)))
        --to;
    qsizetype length = std::min(to - from, MaxLayerNameLength);
    // Never leave half of a surrogate pair at the cut.
    if (length < to - from && length > 0 && cleaned.at(from + length - 1).isHighSurrogate())
        --length;
    while (length > 0 && isBlank(cleaned.at(from + length - 1)))
        --length;
    return cleaned.mid(from, length);
}

int clsLayers::checkedIndex(int Index)
{
    if (Index < 0 || Index >= LayerCount)
        throw RuntimeError(rterr::SubscriptOutOfRange);
    return Index;
}

QString clsLayers::Layer(int Index) const
{
    return layers_[std::size_t(checkedIndex(Index))];
}

void clsLayers::setLayer(int Index, const QString& Name)
{
    layers_[std::size_t(checkedIndex(Index))] = Name;
}

bool clsLayers::SaveLayers()
{
    // Categories 0 and 20 are written too, although only their fixed names are ever used.
    for (int i = 0; i < LayerCount; ++i)
        Trap("SaveLayers", kModule, [&] { settings_->sSet(settingName(i), Value(layers_[std::size_t(i)])); });
    bool saved = false;
    Trap("SaveLayers", kModule, [&] { saved = settings_->SaveSettings(settingsFilePath_); });
    return saved;
}

void clsLayers::LoadLayers()
{
    for (int i = 1; i < AllLayers; ++i)
        Trap("LoadLayers", kModule, [&] {
            layers_[std::size_t(i)] = nameFromSetting(settings_->sGet(settingName(i), Value(DefaultName(i))));
        });
    layers_[SharedLayer] = SharedName();
    layers_[AllLayers] = AllCategoriesName();
}

int16_t clsLayers::SeekLayerIndex(const QString& Layername)
{
    const cSharedText& text = Text();
    const QString name = CleanLayerName(Layername);
    // "All Categories" is a filter, never an event's category, and an empty name says nothing.
    if (name.isEmpty() || text.StringsEqual(name, AllCategoriesName()))
        return -1;
    if (text.StringsEqual(name, SharedName()))
        return SharedLayer;
    for (int i = 1; i < AllLayers; ++i)
        if (text.StringsEqual(layers_[std::size_t(i)], name))
            return int16_t(i);
    // Each category is free only under its own default name, so a user's "Layer 19" on 18 stays.
    for (int i = AllLayers - 1; i >= 1; --i) {
        if (layers_[std::size_t(i)] == DefaultName(i)) {
            layers_[std::size_t(i)] = name;
            SaveLayers();
            return int16_t(i);
        }
    }
    return -1;
}
