#pragma once
#include "TaskList.h"

#include <QDialog>

class AppContext;
class QListWidget;
class QPushButton;

// "Task List": the to-do window of the main window's toolbar. It shows the tasks and forwards
// the buttons; the list's rules and its file live in TaskList.
class frmTasks : public QDialog
{
    Q_OBJECT
public:
    explicit frmTasks(AppContext& context, QWidget* parent = nullptr);

    QListWidget* lst_tasks = nullptr;
    QPushButton* Cmd_exit = nullptr;
    QPushButton* cmd_print = nullptr;
    QPushButton* cmd_delete = nullptr;
    QPushButton* cmd_change = nullptr;
    QPushButton* cmd_add = nullptr;

    // Rewrites "tasklist.xml" from the list; a failure is logged and reported, and the list
    // keeps its change.
    void SaveTasks();

public Q_SLOTS:
    void cmd_add_Click();
    void cmd_change_Click();
    void cmd_delete_Click();
    void cmd_print_Click();
    void Cmd_exit_Click();

private:
    void Form_Load();
    void LoadTasks();
    // Shows the tasks and selects the row (-1 for none).
    void showTasks(int selected);
    // The selected row, or -1.
    int selectedRow() const;
    // The same, after asking the user to select a task when none is.
    int selectedRowOrAsk() const;
    // Whether the typed task can be kept; when not, the user is told why.
    bool acceptable(const QString& task) const;
    // Asks for a task until the answer can be kept or the box is cancelled (nothing): a refused
    // answer comes back in the box to be mended.
    std::optional<QString> askTask(const QString& prompt, const QString& title,
                                   const QString& proposed) const;

    AppContext& context_;
    TaskList tasks_;
};
