#pragma once
#include "cSharedFileSubs.h"

#include <QPointer>
#include <QWidget>

// The copy status box: a picture box that shows the progress of a long copy as a bar with the
// source file's name.
class CopyStatusBox : public CopyStatus
{
public:
    explicit CopyStatusBox(QWidget* box) : box_(box) {}
    void Show(double copied, double total, const QString& source) override;

private:
    // The copy pumps messages, so the box may be destroyed while a copy runs.
    QPointer<QWidget> box_;
};
