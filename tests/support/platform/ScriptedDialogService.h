#pragma once
#include "platform/DialogService.h"

#include <deque>
#include <variant>
#include <vector>

// A dialog service for tests: records every request in order and answers from queues the test
// fills, one queue per kind of dialog. With an empty queue a dialog is cancelled.
class ScriptedDialogService : public DialogService
{
public:
    using Request =
        std::variant<FileRequest, FolderRequest, ColorRequest, FontRequest, PrintRequest, PageSetupRequest>;

    void QueueFile(FileAnswer answer) { files_.push_back(std::move(answer)); }
    void QueueFolder(FolderAnswer answer) { folders_.push_back(std::move(answer)); }
    void QueueColor(ColorAnswer answer) { colours_.push_back(std::move(answer)); }
    void QueueFont(FontAnswer answer) { fonts_.push_back(std::move(answer)); }
    void QueuePrint(PrintAnswer answer) { prints_.push_back(std::move(answer)); }
    void QueuePageSetup(PageSetupAnswer answer) { pageSetups_.push_back(std::move(answer)); }

    // Shorthands: the user picks these files (full paths) with this filter (0-based).
    void QueueFiles(const QStringList& files, int filterIndex = 0);
    void QueueFolderChoice(const QString& folder);

    // Every request, in the order the dialogs were asked for.
    const std::vector<Request>& Requests() const { return requests_; }
    // The requests of one kind, in order.
    template <typename R> std::vector<R> RequestsOf() const
    {
        std::vector<R> found;
        for (const Request& request : requests_)
            if (const R* r = std::get_if<R>(&request))
                found.push_back(*r);
        return found;
    }

    // Queued answers not asked for yet, over all kinds.
    int PendingAnswers() const;
    void Clear();

protected:
    FileAnswer ShowFile(const FileRequest& request) override;
    FolderAnswer ShowFolder(const FolderRequest& request) override;
    ColorAnswer ShowColor(const ColorRequest& request) override;
    FontAnswer ShowFont(const FontRequest& request) override;
    PrintAnswer ShowPrint(const PrintRequest& request) override;
    PageSetupAnswer ShowPageSetup(const PageSetupRequest& request) override;

private:
    std::deque<FileAnswer> files_;
    std::deque<FolderAnswer> folders_;
    std::deque<ColorAnswer> colours_;
    std::deque<FontAnswer> fonts_;
    std::deque<PrintAnswer> prints_;
    std::deque<PageSetupAnswer> pageSetups_;
    std::vector<Request> requests_;
};

// Installs a ScriptedDialogService as the program-wide dialog service for one scope and puts
// the previous one back afterwards.
class ScopedDialogs
{
public:
    ScopedDialogs() : previous_(DialogService::Installed()) { DialogService::SetInstance(&script_); }
    ~ScopedDialogs() { DialogService::SetInstance(previous_); }
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

    ScriptedDialogService& Script() { return script_; }
    ScriptedDialogService* operator->() { return &script_; }

private:
    ScriptedDialogService script_;
    DialogService* previous_;
};
