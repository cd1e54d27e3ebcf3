/*
 * Shows the 21 category names of a clsLayers in a dialog with one box each, lets the user edit
 * them, and stores them back. The constructor builds the labels, boxes and buttons and then calls
 * Form_Load, which fills each box with its layer's name, trimmed. eventFilter watches the boxes so
 * that a click selects a whole name. Accept checks every box with clsLayers::NameProblem before
 * setting any layer, then sets all 21 and saves them once; Cancel only closes the dialog.
 */
#include "frmEditLayers.h"

#include "clsLayers.h"
#include "foundation/Trap.h"
#include "foundation/cSharedText.h"
#include "platform/Prompter.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const char* kModule = "frmEditLayers";

// Gives the widgets object names such as "txtDesc(4)" for arrayName("txtDesc", 4).
QString arrayName(const char* name, int index)
{
    return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

// The shared and all-categories layers get words; any other index is shown as its number, so 7
// becomes "7:".
QString labelCaption(int index)
{
    if (index == clsLayers::SharedLayer)
        return QStringLiteral("Shared:");
    if (index == clsLayers::AllLayers)
        return QStringLiteral("All Categories:");
    return QString::number(index) + QLatin1Char(':');
}
} // namespace

frmEditLayers::frmEditLayers(clsLayers& layers, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      layers_(layers)
{
    setObjectName(QStringLiteral("frmEditLayers"));
    setWindowTitle(QStringLiteral("Category Names"));

    // The form was laid out in twips.
    auto px = [this](int twips) { return Twips::ToPixelsX(*this, twips); };

    for (int i = 0; i < clsLayers::LayerCount; ++i) {
        Label1[i] = new QLabel(labelCaption(i), this);
        Label1[i]->setObjectName(arrayName("Label1", i));
        Label1[i]->setTextFormat(Qt::PlainText);
        Label1[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        txtDesc[i] = new QLineEdit(this);
        txtDesc[i]->setObjectName(arrayName("txtDesc", i));
        txtDesc[i]->setMinimumSize(px(1215), px(315));
        // Sends the box's events through eventFilter first, which is how a click into it selects
        // its text.
        txtDesc[i]->installEventFilter(this);
        Label1[i]->setBuddy(txtDesc[i]);
    }
    cmdAbort = new QPushButton(QStringLiteral("Cancel"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    cmdAccept = new QPushButton(QStringLiteral("Accept"), this);
    cmdAccept->setObjectName(QStringLiteral("cmdAccept"));
    for (QPushButton* button : {cmdAbort, cmdAccept})
        button->setMinimumSize(px(1215), px(495));

    // Shared and 1 to 9 on the left, 10 to 19 on the right, All Categories below between them.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(px(105));
    for (int i = 0; i < 10; ++i) {
        grid->addWidget(Label1[i], i, 0);
        grid->addWidget(txtDesc[i], i, 1);
        grid->addWidget(Label1[i + 10], i, 2);
        grid->addWidget(txtDesc[i + 10], i, 3);
    }
    // Row 10 is below the ten paired rows 0 to 9; the label spans columns 0 and 1 and the box
    // spans columns 2 and 3.
    grid->addWidget(Label1[clsLayers::AllLayers], 10, 0, 1, 2);
    grid->addWidget(txtDesc[clsLayers::AllLayers], 10, 2, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAbort);
    buttons->addStretch(1);
    buttons->addWidget(cmdAccept);

    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addStretch(1);
    main->addLayout(buttons);

    // Puts the two buttons after the all-categories box when tabbing.
    setTabOrder(txtDesc[clsLayers::AllLayers], cmdAbort);
    setTabOrder(cmdAbort, cmdAccept);
    resize(px(4848), px(5544));

    connect(cmdAccept, &QPushButton::clicked, this, &frmEditLayers::cmdAccept_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmEditLayers::cmdAbort_Click);

    // Runs last because it writes into the txtDesc boxes created above.
    Form_Load();
}

void frmEditLayers::Form_Load()
{
    // The program's icon; the shell hands it to the application before any window opens.
    Trap("Form_Load", kModule, [&] { setWindowIcon(QApplication::windowIcon()); });
    // Each name is read inside its own Trap, so the loop still reaches the boxes after one that
    // fails.
    for (int i = 0; i < clsLayers::LayerCount; ++i)
        Trap("Form_Load", kModule, [&] { txtDesc[i]->setText(Text().TrimcTrim(layers_.Layer(i))); });
}

bool frmEditLayers::eventFilter(QObject* watched, QEvent* event)
{
    // Clicking into a box selects its whole name, ready to be typed over.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (QLineEdit* box : txtDesc)
            if (box == watched) {
                // After the box has handled the release itself, which would place the cursor.
                QTimer::singleShot(0, box, [box] { Text().HighlightText(box); });
                break;
            }
    }
    // The base result is returned, so the release still reaches the box as usual.
    return QDialog::eventFilter(watched, event);
}

void frmEditLayers::cmdAccept_Click()
{
    // A name that cannot be stored as typed keeps the dialog open on its box; nothing is stored.
    for (int i = 0; i < clsLayers::LayerCount; ++i)
        if (const QString problem = clsLayers::NameProblem(i, txtDesc[i]->text()); !problem.isEmpty()) {
            Prompter::Instance().MsgBox(problem);
            txtDesc[i]->setFocus();
            txtDesc[i]->selectAll();
            return;
        }
    for (int i = 0; i < clsLayers::LayerCount; ++i)
        Trap("cmdAccept_Click", kModule, [&] { layers_.setLayer(i, txtDesc[i]->text()); });
    // Saved once, after all 21 names are set.
    Trap("cmdAccept_Click", kModule, [&] { layers_.SaveLayers(); });
    accept();
    // Lets the event loop handle pending events before the click handler returns.
    QCoreApplication::processEvents();
}

void frmEditLayers::cmdAbort_Click()
{
    // Leaves clsLayers untouched, so the typed names are dropped.
    reject();
    QCoreApplication::processEvents();
}
