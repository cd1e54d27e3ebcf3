#include "clsSounds.h"

#include "AppContext.h"
#include "clsReminder.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedText.h"

namespace {
constexpr const char* kModule = "clsSounds";
const QString kLineEnd = QStringLiteral("\r\n");
} // namespace

clsSounds::clsSounds(AppContext& context) : context_(context) {}

QString clsSounds::EventWavsFilename() const
{
    return Files().AddSlashIfMissing(context_.DataFolder()) + QStringLiteral("EventWavs.ini");
}

void clsSounds::Initialise()
{
    read_ = true;
    lines_.clear();
    Trap("Initialise", kModule, [&] {
        filename_ = EventWavsFilename();
        QString text;
        Files().LoadTextFile(filename_, text);
        if (text.isEmpty())
            return;
        lines_ = text.split(kLineEnd);
        // A file ends with its last line's CR LF; what follows it is no line. A last line without
        // its line end is still an entry, so a hand-edited file does not lose its final sound.
        if (lines_.last().isEmpty())
            lines_.removeLast();
    });
}

void clsSounds::ensureRead()
{
    if (!read_)
        Initialise();
}

qsizetype clsSounds::IDCodePresent(const QString& IDCode)
{
    qsizetype found = -1;
    Trap("IDCodePresent", kModule, [&] {
        ensureRead();
        // A line with nothing before its comma belongs to no event.
        if (Text().TrimcTrim(IDCode).isEmpty())
            return;
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            const qsizetype comma = lines_[i].indexOf(QLatin1Char(','));
            if (comma >= 0 && Text().StringsEqual(lines_[i].left(comma), IDCode)) {
                found = i;
                return;
            }
        }
    });
    return found;
}

bool clsSounds::IsListed(const QString& IDCode)
{
    return IDCodePresent(IDCode) >= 0;
}

QString clsSounds::defaultSound() const
{
    return modFilenames::DefaultWavFile(context_);
}

QString clsSounds::GetWavName(const QString& IDCode)
{
    QString result = defaultSound();
    Trap("GetWavName", kModule, [&] {
        const qsizetype at = IDCodePresent(IDCode);
        if (at < 0)
            return;
        // The writer puts the path after the ID's comma as it stands, so a comma inside the path
        // belongs to the path.
        const QString& line = lines_[at];
        result = line.mid(line.indexOf(QLatin1Char(',')) + 1);
    });
    return result;
}

void clsSounds::AddorChange(const QString& IDCode, const QString& WavFile)
{
    Trap("AddorChange", kModule, [&] {
        const QString line = IDCode + QLatin1Char(',') + WavFile;
        const qsizetype at = IDCodePresent(IDCode);
        if (at >= 0)
            lines_[at] = line;
        else
            lines_.append(line);
        // The whole list is rewritten rather than appended to, so a last line that lacked its
        // line end cannot run into the new one.
        Save();
    });
}

void clsSounds::Delete(const QString& IDCode)
{
    Trap("Delete", kModule, [&] {
        const qsizetype at = IDCodePresent(IDCode);
        if (at < 0)
            return;
        lines_[at].clear();
        Save();
    });
}

// A failed write leaves the old file whole and has its own trail entry.
void clsSounds::Save()
{
    QString text;
    for (const QString& line : std::as_const(lines_))
        text += line + kLineEnd;
    Files().WriteTextFile(filename_, text);
}
