/*
 * Drives cSharedPrinter's printer choice through a scripted dialog service, and once through the
 * real offscreen QPrintDialog. Each test starts with a high-resolution QPrinter that writes
 * before.pdf and is installed as the current printer. An accepted answer is expected to copy its
 * file name, copies and orientation onto that printer and to make the file the device of the
 * PrinterObject instance. Cancelled or failed dialogs must raise rterr::PrintCancelled and leave
 * the printer as it was. A PDF target that is a link another account owns must be refused with a
 * prompt rather than written through.
 */
#include "../events/EventsTestBase.h"
#include "ErrorOf.h"
#include "WindowDriver.h"
#include "platform/RecordingPrinterObject.h"
#include "platform/RecordingPrompter.h"
#include "platform/ScriptedDialogService.h"
#include "ui_services/cSharedPrinter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QSpinBox>
#include <QTimer>
#include <optional>
#include <unistd.h>

namespace {
using Outcome = DialogService::Outcome;

// Returns a copy of the RuntimeError that f throws, or nothing if f returns normally; exceptions
// of other types pass on to the test.
std::optional<RuntimeError> raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (const RuntimeError& e) {
        return e;
    }
    return std::nullopt;
}

class PrinterChoiceTest : public EventsTestBase
{
protected:
    PrinterChoiceTest()
    {
        printer.setOutputFileName(folder.file("before.pdf"));
        SetCurrentPrinter(&printer);
    }
    ~PrinterChoiceTest() override
    {
        // Clears the PrinterObject instance and the current printer before the members are
        // destroyed, so no later test starts with this fixture's settings.
        PrinterObject::SetInstance(nullptr);
        SetCurrentPrinter(nullptr);
    }

    // Builds an accepted answer that prints to a PDF file with the given copies, always in
    // landscape, so a test can tell whether the orientation was copied.
    DialogService::PrintAnswer choosePdf(const QString& file, int copies)
    {
        DialogService::PrintAnswer answer;
        answer.outcome = Outcome::Accepted;
        answer.printer.outputFileName = file;
        answer.printer.copies = copies;
        answer.printer.orientation = QPageLayout::Landscape;
        return answer;
    }

    ScopedDialogs dialogs;
    QPrinter printer{QPrinter::HighResolution};
    cSharedPrinter choice;
};

TEST_F(PrinterChoiceTest, CancelRaises24000FromSelectPrinterAndChangesNothing)
{
    // With no answer queued, the choice counts as cancelled; the printer keeps before.pdf and
    // nothing is left pending in the log.
    const auto error = raised([&] { choice.SelectPrinter(nullptr, QStringLiteral("Tasks"), QString()); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Number(), rterr::PrintCancelled);
    EXPECT_EQ(error->Source(), "SelectPrinter");
    EXPECT_TRUE(error->Description().startsWith(QStringLiteral("Cancelled ")));
    EXPECT_EQ(printer.outputFileName(), folder.file("before.pdf"));
    EXPECT_EQ(log.PendingActions(), 0);
    // The printer that was current is remembered even so.
    EXPECT_TRUE(choice.SavedPrinter());
    EXPECT_EQ(choice.SavedPrinterName(), printer.printerName());
}

TEST_F(PrinterChoiceTest, TheChosenPrinterBecomesCurrentAndThePrintoutsDrawOnIt)
{
    // Portrait is set first, so the Landscape from the answer is seen to be applied rather than
    // already present.
    printer.setPageOrientation(QPageLayout::Portrait);
    const QString pdf = folder.file("month.pdf");
    dialogs->QueuePrint(choosePdf(pdf, 2));

    choice.SelectPrinter(nullptr, QStringLiteral("MonthView"), QString());

    // The request records what the dialog was opened with: the caption and the current printer's
    // settings from before the choice.
    const auto request = dialogs->RequestsOf<DialogService::PrintRequest>().back();
    EXPECT_EQ(request.title, "MonthView");
    EXPECT_EQ(request.printer.outputFileName, folder.file("before.pdf")); // opens on the current printer
    EXPECT_EQ(printer.outputFileName(), pdf);
    EXPECT_EQ(printer.copyCount(), 2);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(PrinterObject::Instance().DeviceName(), pdf);

    // The next choice opens on the printer chosen last.
    dialogs->QueuePrint(choosePdf(folder.file("second.pdf"), 1));
    choice.SelectPrinter(nullptr, QStringLiteral("Calendar"), QString());
    // Opening on pdf shows that the first choice stayed current between the two calls.
    EXPECT_EQ(dialogs->RequestsOf<DialogService::PrintRequest>().back().printer.outputFileName, pdf);
    EXPECT_EQ(PrinterObject::Instance().DeviceName(), folder.file("second.pdf"));
}

// A PDF goes to the named file whole, never through a link that another account put there: such a
// link in a folder that others can write could point the printout at one of the user's files.
TEST_F(PrinterChoiceTest, APrintoutToAFileNeverFollowsALinkAnotherAccountOwns)
{
    // Queues an accepting answer for pdf, selects it, then prints one line and ends the document,
    // returning any RuntimeError raised.
    const auto printTo = [&](const QString& pdf) {
        dialogs->QueuePrint(choosePdf(pdf, 1));
        choice.SelectPrinter(nullptr, QStringLiteral("MonthView"), QString());
        return raised([] {
            PrinterObject::Instance().Print(QStringLiteral("Dentist"));
            PrinterObject::Instance().EndDoc();
        });
    };
    EXPECT_FALSE(printTo(folder.file("month.pdf")).has_value());
    EXPECT_TRUE(folder.read("month.pdf").startsWith("%PDF"));
    EXPECT_EQ(PrinterObject::Instance().DeviceName(), folder.file("month.pdf"));

    // Making a link owned by another account needs lchown as root; without it, only the plain-file
    // part above runs.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another account";
    folder.write("bashrc", "the user's own file");
    ASSERT_TRUE(QFile::link(folder.file("bashrc"), folder.file("planted.pdf")));
    // lchown changes the owner of the link itself, not of the file it points at.
    ASSERT_EQ(::lchown(QFile::encodeName(folder.file("planted.pdf")).constData(), 65534, 65534), 0);
    ScopedPrompter prompts;
    dialogs->QueuePrint(choosePdf(folder.file("planted.pdf"), 1));
    // PrintWithChoice reports this failure by returning false and prompting once instead of
    // throwing, and the message names both the link and its target.
    EXPECT_FALSE(PrintWithChoice(nullptr, QStringLiteral("MonthView"),
                                 [](PrinterObject& p) {
                                     p.Print("Dentist");
                                     p.EndDoc();
                                 },
                                 {}));
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].prompt, "Unable to print. The file " + folder.file("planted.pdf") +
                                                 " could not be written: " + folder.file("planted.pdf") +
                                                 " is a link that another account owns, pointing at " +
                                                 folder.file("bashrc") + ".");
    // The target keeps its text, so the printout was not written through the link.
    EXPECT_EQ(folder.read("bashrc"), "the user's own file");
    EXPECT_EQ(printer.outputFileName(), folder.file("planted.pdf")) << "the printer keeps the name chosen";
}

TEST_F(PrinterChoiceTest, APrinterObjectInstalledByOthersStaysInPlace)
{
    // A recording PrinterObject is installed before the choice; selecting must change only the
    // QPrinter and leave that instance in place.
    ScopedPrinterObject recording;
    dialogs->QueuePrint(choosePdf(folder.file("tasks.pdf"), 1));
    choice.SelectPrinter(nullptr, QStringLiteral("Tasks"), QString());
    EXPECT_EQ(&PrinterObject::Instance(), &recording.Recorder());
    EXPECT_EQ(printer.outputFileName(), folder.file("tasks.pdf"));
}

TEST_F(PrinterChoiceTest, ADialogThatCannotBeShownIsLoggedAndRaised24000)
{
    // An answer that failed, rather than one that was cancelled, reaches the caller as the same
    // error and also leaves a log action naming where it failed.
    DialogService::PrintAnswer failed;
    failed.outcome = Outcome::Failed;
    failed.failureCode = DialogService::DialogFailure;
    dialogs->QueuePrint(failed);
    EXPECT_EQ(ErrorOf([&] { choice.SelectPrinter(nullptr, QStringLiteral("Tasks"), QString()); }),
              rterr::PrintCancelled);
    EXPECT_TRUE(log.CurrentAction().endsWith(QStringLiteral(" in VBPrintDlg of module clscDlgGC")))
        << log.CurrentAction().toStdString();
}

TEST_F(PrinterChoiceTest, APreferredPrinterIsTheFirstWhoseNameContainsTheText)
{
    const QStringList installed = {"Office Laser", "Home Inkjet", "Inkjet Photo"};
    // Matching ignores case and takes the first match in list order, so inkjet finds Home Inkjet
    // ahead of Inkjet Photo; no match and empty text both give an empty name.
    const std::pair<QString, QString> cases[] = {
        {"inkjet", "Home Inkjet"},
        {"LASER", "Office Laser"},
        {"Plotter", ""},
        {"", ""},
    };
    for (const auto& [text, found] : cases)
        EXPECT_EQ(cSharedPrinter::PreferredPrinter(installed, text), found) << text.toStdString();

    // A preferred printer that is not installed leaves the dialog on the current printer.
    EXPECT_EQ(
        ErrorOf([&] { choice.SelectPrinter(nullptr, QStringLiteral("Tasks"), QStringLiteral("No such")); }),
        rterr::PrintCancelled);
    // The request still carries before.pdf, so an unknown preferred name changes nothing; with no
    // answer queued, the call then raises.
    EXPECT_EQ(dialogs->RequestsOf<DialogService::PrintRequest>().back().printer.outputFileName,
              folder.file("before.pdf"));
}

// The real print dialog, offscreen: it carries the caption, and printing to a PDF file with two
// copies makes that the current printer.
TEST_F(PrinterChoiceTest, RealPrintDialogChoiceBecomesTheCurrentPrinter)
{
    // Without a scripted service the real QPrintDialog is shown; whenShown fills its file name and
    // copies boxes, found by object name, and accepts it.
    DialogService::SetInstance(nullptr);
    const QString pdf = folder.file("chosen.pdf");

    whenShown<QPrintDialog>([pdf](QPrintDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Tasks");
        if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
            file->setText(pdf);
        else
            ADD_FAILURE() << "no file name box";
        if (auto* copies = dialog.findChild<QSpinBox*>(QStringLiteral("copies")))
            copies->setValue(2);
        else
            ADD_FAILURE() << "no copies box";
        dialog.accept();
    });

    EXPECT_NO_THROW(choice.SelectPrinter(nullptr, QStringLiteral("Tasks"), QString()));
    // Restores the scripted service; EXPECT_NO_THROW catches any exception, so this line runs even
    // if the selection throws.
    DialogService::SetInstance(&dialogs.Script());

    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), pdf);
    EXPECT_EQ(printer.copyCount(), 2);
}
} // namespace
