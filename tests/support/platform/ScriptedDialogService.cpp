/*
 * Each Show method appends its request to one ordered list and takes the next answer from the
 * queue of its own kind. The shorthands build accepted answers for the file and folder queues.
 */
#include "ScriptedDialogService.h"

namespace {
// An empty queue yields a default-constructed Answer, which stands for a cancelled dialog;
// otherwise the front is moved out and popped.
template <typename Answer> Answer next(std::deque<Answer>& queue)
{
    if (queue.empty())
        return Answer{};
    Answer answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}
} // namespace

void ScriptedDialogService::QueueFiles(const QStringList& files, int filterIndex)
{
    FileAnswer answer;
    answer.outcome = Outcome::Accepted;
    answer.files = files;
    answer.filterIndex = filterIndex;
    QueueFile(std::move(answer));
}

void ScriptedDialogService::QueueFolderChoice(const QString& folder)
{
    FolderAnswer answer;
    answer.outcome = Outcome::Accepted;
    answer.folder = folder;
    QueueFolder(std::move(answer));
}

int ScriptedDialogService::PendingAnswers() const
{
    // Sums all six queues, so a test can check that every scripted dialog was asked for whatever
    // its kind.
    return int(files_.size() + folders_.size() + colours_.size() + fonts_.size() + prints_.size() +
               pageSetups_.size());
}

void ScriptedDialogService::Clear()
{
    files_.clear();
    folders_.clear();
    colours_.clear();
    fonts_.clear();
    prints_.clear();
    pageSetups_.clear();
    // Answers and recorded requests are emptied together.
    requests_.clear();
}

DialogService::FileAnswer ScriptedDialogService::ShowFile(const FileRequest& request)
{
    // The request is recorded before the answer is taken, so a dialog with no queued answer still
    // shows in Requests().
    requests_.emplace_back(request);
    return next(files_);
}

DialogService::FolderAnswer ScriptedDialogService::ShowFolder(const FolderRequest& request)
{
    requests_.emplace_back(request);
    return next(folders_);
}

DialogService::ColorAnswer ScriptedDialogService::ShowColor(const ColorRequest& request)
{
    requests_.emplace_back(request);
    return next(colours_);
}

DialogService::FontAnswer ScriptedDialogService::ShowFont(const FontRequest& request)
{
    requests_.emplace_back(request);
    return next(fonts_);
}

DialogService::PrintAnswer ScriptedDialogService::ShowPrint(const PrintRequest& request)
{
    requests_.emplace_back(request);
    return next(prints_);
}

DialogService::PageSetupAnswer ScriptedDialogService::ShowPageSetup(const PageSetupRequest& request)
{
    requests_.emplace_back(request);
    return next(pageSetups_);
}
