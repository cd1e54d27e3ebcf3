/*
 * Paints the start-up picture in code and shows it in a frameless splash window. Two white,
 * centred, plain-text labels sit on top of the picture. Form_Load sizes the window to the picture,
 * puts lblInfo near the top and lblStatus near the bottom, and centres the window on the primary
 * screen. setStatus changes only the bottom line.
 */
#include "frmSplash.h"

#include "foundation/Trap.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace {
// The splash picture: the program's name on a calm gradient with a small bell.
QPixmap splashPicture()
{
    // Drawn at 329 x 152 pixels; Picture1 is resized to the same size, and Form_Load gives the
    // window that size.
    QPixmap pm(329, 152);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 152);
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    g.setColorAt(1, QColor(0x2e, 0x86, 0xab));
    p.fillRect(pm.rect(), g);
    p.setBrush(QColor(0xf6, 0xc3, 0x43));
    p.setPen(Qt::NoPen);
    // The bell is a dome ellipse, a rim rectangle below it and a small clapper circle under the
    // rim.
    p.drawEllipse(QPointF(48, 62), 22, 24);
    p.drawRect(QRectF(26, 66, 44, 14));
    p.drawEllipse(QPointF(48, 88), 6, 6);
    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPointSize(26);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(84, 30, 240, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Brevant 2"));
    QFont sub = p.font();
    sub.setPointSize(10);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRectF(86, 74, 240, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Kestrelon Software"));
    return pm;
}
} // namespace

frmSplash::frmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setPixmap(splashPicture());
    Picture1->resize(329, 152);
    lblStatus = new QLabel(Picture1);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblInfo = new QLabel(Picture1);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    for (QLabel* l : {lblStatus, lblInfo}) {
        l->setStyleSheet(QStringLiteral("color: white;"));
        l->setAlignment(Qt::AlignCenter);
        // Plain text, so a status string holding markup characters is shown exactly as given.
        l->setTextFormat(Qt::PlainText);
    }
    Form_Load();
}

void frmSplash::Form_Load()
{
    Trap("Form_Load", "frmSplash", [&] {
        // Form_Load must run after Picture1 has its size, since every position below is worked out
        // from the window's size.
        resize(Picture1->size());
        Picture1->move(0, 0);
        lblStatus->clear();
        lblInfo->clear();
        // With the 329-pixel width, each label is 309 wide and (329 - 309) / 2 = 10 pixels from
        // the left.
        lblInfo->resize(width() - 20, 18);
        lblInfo->move((width() - lblInfo->width()) / 2, 10);
        lblStatus->resize(width() - 20, 18);
        // 152 - 18 - 7 = 127: the status line sits 7 pixels above the bottom edge.
        lblStatus->move((width() - lblStatus->width()) / 2, height() - lblStatus->height() - 7);
        // primaryScreen can be null when there is no screen; the window then keeps its position.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    });
}

void frmSplash::setStatus(const QString& text)
{
    lblStatus->setText(text);
}
