// The task list window: shows the to-do list and forwards its buttons.
#include "frmTasks.h"

#include "ProgramIcon.h"
#include "events/AppContext.h"
#include "foundation/Trap.h"
#include "foundation/cSharedLogging.h"
#include "platform/Prompter.h"
#include "platform/Twips.h"
#include "runtime/Clock.h"
#include "ui_services/cSharedPrinter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The module name given to Trap and to the trail for every procedure in this file.
const char* kModule = "frmTasks";

QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // With autoDefault off, a focused button does not become the default, so Enter does not
    // trigger whichever button last had focus.
    b->setAutoDefault(false);
    return b;
}
} // namespace

frmTasks::frmTasks(AppContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      context_(context)
{
    setObjectName(QStringLiteral("frmTasks"));
    setWindowTitle(QStringLiteral("Task List"));
    lst_tasks = new QListWidget(this);
    lst_tasks->setObjectName(QStringLiteral("lst_tasks"));
    // One line a task: rows of one height, so a long list is laid out without measuring each.
    lst_tasks->setUniformItemSizes(true);
    Cmd_exit = button(this, "Cmd_exit", "&Exit");
    cmd_print = button(this, "cmd_print", "&Print list");
    cmd_delete = button(this, "cmd_delete", "Delete Task");
    cmd_change = button(this, "cmd_change", "&Change Task");
    cmd_add = button(this, "cmd_add", "&Add Task");

    auto* row = new QHBoxLayout;
    for (QPushButton* b : {Cmd_exit, cmd_print, cmd_delete, cmd_change, cmd_add})
        row->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lst_tasks, 1);
    layout->addLayout(row);

    // The window was designed 6420 x 3972 twips.
    resize(Twips::ToPixelsX(*this, 6420), Twips::ToPixelsX(*this, 3972));

    connect(cmd_add, &QPushButton::clicked, this, &frmTasks::cmd_add_Click);
    connect(cmd_change, &QPushButton::clicked, this, &frmTasks::cmd_change_Click);
    connect(cmd_delete, &QPushButton::clicked, this, &frmTasks::cmd_delete_Click);
    connect(cmd_print, &QPushButton::clicked, this, &frmTasks::cmd_print_Click);
    connect(Cmd_exit, &QPushButton::clicked, this, &frmTasks::Cmd_exit_Click);
    Form_Load();
}

void frmTasks::Form_Load()
{
    Trap("Form_Load", kModule, [&] {
        setWindowIcon(ProgramIcon());
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    });
    // Called outside the Trap above, so a failure while setting the icon or position does not stop
    // the tasks from loading.
    LoadTasks();
}

void frmTasks::LoadTasks()
{
    Trap("LoadTasks", kModule, [&] {
        const TaskFiles::Loaded loaded = TaskFiles::Load(context_.DataFolder());
        tasks_ = TaskList(loaded.tasks);
        // selectFirst picks row 0; otherwise no row is selected.
        showTasks(loaded.selectFirst ? 0 : -1);
        if (!loaded.refusal.isEmpty()) {
            // The file was not read, so nothing may be saved over it.
            for (QPushButton* b : {cmd_add, cmd_change, cmd_delete})
                b->setEnabled(false);
            Log().LogEvent(loaded.refusal);
            Prompter::Instance().MsgBox(loaded.refusal, Prompter::Buttons::OK, Prompter::Icon::Exclamation);
        }
    });
}

void frmTasks::SaveTasks()
{
    // Read once, so the error message names the same folder that Save was given.
    const QString folder = context_.DataFolder();
    try {
        TaskFiles::Save(folder, tasks_.Tasks());
    } catch (const std::exception& e) {
        const RuntimeError error = AsRuntimeError(e);
        AddTrailEntry(error, "SaveTasks", kModule);
        Prompter::Instance().MsgBox(QStringLiteral("The task list could not be saved to ") +
                                        TaskFiles::XmlPath(folder) + QStringLiteral(": ") +
                                        error.Description(),
                                    Prompter::Buttons::OK, Prompter::Icon::Exclamation);
    }
}

void frmTasks::showTasks(int selected)
{
    lst_tasks->clear();
    lst_tasks->addItems(tasks_.Tasks());
    lst_tasks->setCurrentRow(selected);
    // setCurrentRow(-1) alone can leave a selection behind; clearing it makes selectedRow report
    // -1.
    if (selected < 0)
        lst_tasks->clearSelection();
}

int frmTasks::selectedRow() const
{
    const QListWidgetItem* current = lst_tasks->currentItem();
    // A current row that is not also selected, as after showTasks(-1), counts as no selection.
    return current && current->isSelected() ? lst_tasks->currentRow() : -1;
}

int frmTasks::selectedRowOrAsk() const
{
    const int row = selectedRow();
    if (row < 0)
        Prompter::Instance().MsgBox(QStringLiteral("Please select a task first"));
    return row;
}

bool frmTasks::acceptable(const QString& task) const
{
    const std::optional<QString> refusal = TaskList::Refusal(task);
    if (refusal)
        Prompter::Instance().MsgBox(*refusal, Prompter::Buttons::OK, Prompter::Icon::Exclamation);
    return !refusal;
}

std::optional<QString> frmTasks::askTask(const QString& prompt, const QString& title,
                                         const QString& proposed) const
{
    std::optional<QString> task = proposed;
    // The first box shows `proposed`; after a refusal it shows the refused text so it can be
    // edited. Cancel returns nothing and ends the loop.
    do
        task = Prompter::Instance().InputBox(prompt, title, *task);
    while (task && !acceptable(*task));
    return task;
}

void frmTasks::cmd_add_Click()
{
    Trap("cmd_add_Click", kModule, [&] {
        const std::optional<QString> task =
            askTask(QStringLiteral("Enter a todo item:"), QStringLiteral("Enter a task"), QString());
        // A cancelled box adds nothing; an empty answer confirmed with OK is an empty task.
        if (!task)
            return;
        // Read before Add, because Add returns the index where the task went, which may be in
        // front of the selection.
        const int selected = selectedRow();
        const int added = tasks_.Add(*task);
        // The selection stays on the task it was on.
        showTasks(selected < 0 ? -1 : (selected >= added ? selected + 1 : selected));
        SaveTasks();
    });
}

void frmTasks::cmd_change_Click()
{
    Trap("cmd_change_Click", kModule, [&] {
        const int row = selectedRowOrAsk();
        if (row < 0)
            return;
        const std::optional<QString> task =
            askTask(QString(), QStringLiteral("Change Task"), tasks_.Tasks().at(row));
        // Unlike Add, an empty answer here leaves the task unchanged.
        if (!task || task->isEmpty())
            return;
        tasks_.Change(row, *task);
        showTasks(-1);
        SaveTasks();
    });
}

void frmTasks::cmd_delete_Click()
{
    Trap("cmd_delete_Click", kModule, [&] {
        const int row = selectedRowOrAsk();
        if (row < 0)
            return;
        // After a delete, the list is saved with no selection. Then the first remaining task is
        // selected, not the neighbour of the deleted one.
        tasks_.RemoveAt(row);
        showTasks(-1);
        SaveTasks();
        if (!tasks_.IsEmpty())
            showTasks(0);
    });
}

void frmTasks::cmd_print_Click()
{
    // A copy taken before the print choice, so the lambda prints the list as it was when Print was
    // clicked.
    const QStringList tasks = tasks_.Tasks();
    PrintWithChoice(this, QStringLiteral("Tasks"),
                    [&](PrinterObject& printer) { TaskList::Print(printer, tasks, Clock::Today()); });
}

void frmTasks::Cmd_exit_Click()
{
    // Hidden, and pending events processed, so the window is gone from the screen before done()
    // ends the dialog as Accepted.
    hide();
    QCoreApplication::processEvents();
    done(QDialog::Accepted);
}
