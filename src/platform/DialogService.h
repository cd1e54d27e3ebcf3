#pragma once
#include <QColor>
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <array>

class QWidget;

// The common dialogs: file, folder, colour, font, print and page setup. Every one the program
// shows goes through the program-wide instance, so tests answer them without a screen.
class DialogService
{
public:
    enum class Outcome { Accepted, Cancelled, Failed };
    // The reason given for a dialog that could not be shown (the older platform's "dialog
    // failure" code); a cancel has no reason, 0.
    static constexpr int DialogFailure = 0xFFFF;

    struct FileFilter
    {
        QString description;
        QString pattern; // one or more wildcards separated by ";"
    };

    struct FileRequest
    {
        enum class Kind { Open, Save };
        Kind kind = Kind::Open;
        QWidget* owner = nullptr;
        QString title;    // empty: the toolkit's own caption
        QString folder;   // empty: the folder used last in this run
        QString fileName; // offered in the name box; a full path opens in its folder
        QList<FileFilter> filters;
        int filterIndex = 0;   // 0-based, the filter shown first
        QString defaultSuffix; // added to a typed name without an extension
        bool fileMustExist = false;
        bool multiSelect = false;
        bool overwritePrompt = false;
        bool readOnlyChecked = false;
        bool hideReadOnly = false;
    };
    struct FileAnswer
    {
        Outcome outcome = Outcome::Cancelled;
        int failureCode = 0;
        QStringList files;   // full paths; several only with multiSelect, all in one folder
        int filterIndex = 0; // 0-based, the filter in use when the dialog closed
        bool readOnly = false;
    };

    struct FolderRequest
    {
        QWidget* owner = nullptr;
        QString title;
        QString folder; // empty: the folder used last in this run
    };
    struct FolderAnswer
    {
        Outcome outcome = Outcome::Cancelled;
        int failureCode = 0;
        QString folder;
    };

    static constexpr int CustomColorCount = 16;
    using CustomColors = std::array<QColor, CustomColorCount>;

    struct ColorRequest
    {
        QWidget* owner = nullptr;
        QColor colour; // invalid: none preselected
        CustomColors customColors;
        bool anyColor = false;
        bool fullOpen = false;
        bool preventFullOpen = false;
    };
    struct ColorAnswer
    {
        Outcome outcome = Outcome::Cancelled;
        int failureCode = 0;
        QColor colour;
        CustomColors customColors; // as the user left them
    };

    struct FontRequest
    {
        QWidget* owner = nullptr;
        QFont font;
        QColor colour; // the text colour, offered only with effects
        bool effects = false;
        bool printerFonts = false;
        bool screenFonts = true;
        int minSize = 0; // points; both 0: no limit
        int maxSize = 0;
    };
    struct FontAnswer
    {
        Outcome outcome = Outcome::Cancelled;
        int failureCode = 0;
        QFont font;
        QColor colour;
    };

    // A printer and the settings a print or page-setup dialog chooses for it.
    struct PrinterSettings
    {
        QString printerName;    // empty: output to a PDF file
        QString outputFileName; // the PDF file
        int copies = 1;
        bool collate = false;
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        QPageSize pageSize = QPageSize(QPageSize::A4);
        int resolution = 0; // dots per inch; 0 leaves the printer's own
        QPrinter::DuplexMode duplex = QPrinter::DuplexNone;

        bool ToFile() const { return printerName.isEmpty(); }
        static PrinterSettings Of(const QPrinter& printer);
        // Copies, collation, orientation, paper, resolution and duplex; not the device.
        void ApplyPageSettingsTo(QPrinter& printer) const;
    };

    enum class PrintRange { All, Pages, Selection };
    struct PrintRequest
    {
        QWidget* owner = nullptr;
        QString title;
        PrinterSettings printer; // the printer the dialog opens on
        PrintRange range = PrintRange::All;
        int fromPage = 0; // 0: no range given
        int toPage = 0;
        int minPage = 1;
        int maxPage = 4095;
        bool pageNumbers = false; // a page range can be chosen
        bool selection = false;   // "selection" can be chosen
        bool printToFileShown = true;
        bool printToFileEnabled = true;
        bool collate = false;
    };
    struct PrintAnswer
    {
        Outcome outcome = Outcome::Cancelled;
        int failureCode = 0;
        PrinterSettings printer;
        PrintRange range = PrintRange::All;
        int fromPage = 0;
        int toPage = 0;
    };

    struct PageSetupRequest
    {
        QWidget* owner = nullptr;
        PrinterSettings printer;
        QPageLayout::Unit units = QPageLayout::Millimeter;
        QMarginsF margins;
        QMarginsF minMargins;
        bool marginsEnabled = true;
        bool orientationEnabled = true;
        bool paperEnabled = true;
        bool printerEnabled = true;
    };
    struct PageSetupAnswer
    {
        Outcome outcome = Outcome::Cancelled;
        int failureCode = 0;
        PrinterSettings printer;
        QMarginsF margins; // in the request's units
    };

    virtual ~DialogService() = default;

    // An empty folder in a file or folder request becomes the folder of the last choice made
    // in this run; the process's current folder is never read or changed.
    FileAnswer FileDialog(FileRequest request);
    FolderAnswer FolderDialog(FolderRequest request);
    ColorAnswer ColorDialog(const ColorRequest& request) { return ShowColor(request); }
    FontAnswer FontDialog(const FontRequest& request) { return ShowFont(request); }
    PrintAnswer PrintDialog(const PrintRequest& request) { return ShowPrint(request); }
    PageSetupAnswer PageSetupDialog(const PageSetupRequest& request) { return ShowPageSetup(request); }

    // The folder of the last file or folder chosen through this service ("" before any).
    const QString& LastFolder() const { return lastFolder_; }

    // The program-wide service: the Qt one unless a test installed another (nullptr restores it).
    static DialogService& Instance();
    static void SetInstance(DialogService* service);
    static DialogService* Installed();

protected:
    virtual FileAnswer ShowFile(const FileRequest& request) = 0;
    virtual FolderAnswer ShowFolder(const FolderRequest& request) = 0;
    virtual ColorAnswer ShowColor(const ColorRequest& request) = 0;
    virtual FontAnswer ShowFont(const FontRequest& request) = 0;
    virtual PrintAnswer ShowPrint(const PrintRequest& request) = 0;
    virtual PageSetupAnswer ShowPageSetup(const PageSetupRequest& request) = 0;

private:
    QString lastFolder_;
};

// The program-wide dialog service.
inline DialogService& Dialogs()
{
    return DialogService::Instance();
}
