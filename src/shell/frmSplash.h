#pragma once
#include <QWidget>

class QLabel;

// The start-up picture with one status line.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    QLabel* Picture1 = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblInfo = nullptr;

    void setStatus(const QString& text);

private:
    void Form_Load();
};
