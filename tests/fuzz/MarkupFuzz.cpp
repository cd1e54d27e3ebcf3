// The markup helpers: tagged fields, entities, percent encoding and the plain-text clean-up.
// The input is split at byte 1 into a text, an opening tag and a closing tag.
#include "FuzzSupport.h"
#include "foundation/cSharedHTML.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"

#include <functional>

namespace {

// Swallows RuntimeError so that a thrown error counts as a handled input; any other exception or
// crash still ends the run.
void run(const std::function<void()>& step)
{
    try {
        step();
    } catch (const RuntimeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    // Split at byte 1, with the Desc tags as defaults: input without byte 1 is all text, while
    // "a", byte 1, "<b>" gives text "a", open "<b>" and close "</Desc>".
    const QStringList parts = Cp1252::Decode(Fuzz::Bytes(data, size)).split(QChar(1));
    const QString text = parts.value(0);
    const QString open = parts.value(1, QStringLiteral("<Desc>"));
    const QString close = parts.value(2, QStringLiteral("</Desc>"));
    const cSharedHTML html;
    for (auto alter :
         {&cSharedHTML::StripHtml, &cSharedHTML::HtmlToChar, &cSharedHTML::CharToHtml,
          &cSharedHTML::HTMLConstToChar, &cSharedHTML::CutOffNull, &cSharedHTML::TrimHeadTags,
          &cSharedHTML::ConvertToQVOLFormatting, &cSharedHTML::ConvertBR, &cSharedHTML::RemoveExtraSpaces,
          &cSharedHTML::HtmlToQVOLText, &cSharedHTML::HtmlToPlainText}) {
        // Each in-place helper gets its own copy, so every one sees the unaltered input rather
        // than the previous helper's result.
        QString copy = text;
        run([&] { (html.*alter)(copy); });
    }
    // A round trip through encoding first, then decoding of the raw text, which may hold malformed
    // entities.
    run([&] { (void)html.HtmlDecode(html.HtmlEncode(text)); });
    run([&] { (void)html.HtmlDecode(text); });
    run([&] { (void)html.CleanWord(text); });
    run([&] { (void)html.CalcWordCount(text); });
    // The undecoded input bytes, so the conversion sees byte values that Cp1252 decoding would
    // already have mapped.
    run([&] { (void)html.ByteArrayToString(Fuzz::Bytes(data, size)); });
    run([&] { (void)html.ReplaceUsingC(text, open, close); });
    run([&] {
        QString copy = text;
        html.MyReplace(copy, open, close, false);
        html.RemoveChar(copy, open);
    });
    run([&] { (void)html.ExtractBetweenTags(text, open, close); });
    run([&] { (void)html.ExtractInt(text, open, close); });
    run([&] { (void)html.ExtractFloat(text, open, close); });
    run([&] { (void)html.ExtractDate(text, open, close); });
    run([&] { (void)html.ExtractWithTags(text, open, close); });
    run([&] { (void)html.ReplaceBetweenTags(text, open, close, QStringLiteral("x")); });
    run([&] {
        QStringList elements;
        html.ExtractXMLArray(text, open, close, close, elements);
    });
    return 0;
}
