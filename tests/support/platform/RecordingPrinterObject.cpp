/*
 * Records what the printer object draws as Items stamped with document, page, font and draw width
 * instead of producing output. beginDocument starts a document numbered from 1 at page 1,
 * beginPage advances the page, and the end and abort calls only mark the stream. Texts and
 * EndedDocuments filter that stream for tests.
 */
#include "RecordingPrinterObject.h"

#include "runtime/RuntimeError.h"

#include <algorithm>
#include <iterator>

void RecordingPrinterObject::SetPaper(double width, double height, double scaleWidth, double scaleHeight)
{
    width_ = width;
    height_ = height;
    scaleWidth_ = scaleWidth;
    scaleHeight_ = scaleHeight;
}

std::vector<RecordingPrinterObject::Item> RecordingPrinterObject::Texts() const
{
    std::vector<Item> texts;
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(texts),
                 [](const Item& i) { return i.kind == Kind::Text; });
    return texts;
}

int RecordingPrinterObject::EndedDocuments() const
{
    return int(
        std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.kind == Kind::EndDoc; }));
}

void RecordingPrinterObject::Clear()
{
    items_.clear();
    // document_ and page_ are kept, so document numbering continues across a Clear.
    failNumber_ = 0;
}

double RecordingPrinterObject::measureWidth(const QString& line) const
{
    // Width is characters times FontSize times 10: five characters at size 12 measure 600 twips.
    return double(line.size()) * FontSize() * 10;
}

RecordingPrinterObject::Item RecordingPrinterObject::item(Kind kind) const
{
    Item i;
    i.kind = kind;
    i.fontSize = FontSize();
    i.bold = FontBold();
    i.drawWidth = DrawWidth();
    i.document = document_;
    i.page = page_;
    return i;
}

void RecordingPrinterObject::beginDocument()
{
    // The failure is cleared before raising, so only the next document fails and the one after
    // starts normally.
    if (failNumber_ != 0) {
        const int number = failNumber_;
        failNumber_ = 0;
        throw RuntimeError(number,
                           RuntimeError::StandardDescription(number) + QStringLiteral(" - ") + deviceName_,
                           QStringLiteral("Printer"));
    }
    // A failed start records nothing and moves no counter, so document numbers count only started
    // documents.
    ++document_;
    page_ = 1;
    items_.push_back(item(Kind::BeginDoc));
}

void RecordingPrinterObject::drawText(double x, double y, const QString& line)
{
    Item i = item(Kind::Text);
    i.text = line;
    i.x = x;
    i.y = y;
    items_.push_back(std::move(i));
}

void RecordingPrinterObject::drawLine(double x1, double y1, double x2, double y2)
{
    Item i = item(Kind::Line);
    i.x = x1;
    i.y = y1;
    i.x2 = x2;
    i.y2 = y2;
    items_.push_back(std::move(i));
}

void RecordingPrinterObject::beginPage()
{
    ++page_;
    items_.push_back(item(Kind::NewPage));
}

void RecordingPrinterObject::endDocument()
{
    items_.push_back(item(Kind::EndDoc));
}

void RecordingPrinterObject::abortDocument()
{
    items_.push_back(item(Kind::KillDoc));
}
