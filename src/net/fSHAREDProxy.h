/*
 * Declares the proxy dialog's widgets, its OK, Cancel and Help slots, and its private load and
 * option handling. All reading and storing goes through one ProxySetup member that the constructor
 * builds from the settings and the secret store.
 */
#pragma once
#include "ProxySetup.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Proxy Setup": how the program's transfers reach the internet. It only shows and forwards;
// ProxySetup reads and stores the choice.
class fSHAREDProxy : public QDialog
{
    Q_OBJECT
public:
    fSHAREDProxy(cSHAREDSettings& settings, SecretStore& secrets, QWidget* parent = nullptr);

    QRadioButton* optNamed = nullptr;
    QRadioButton* optDefault = nullptr;
    QRadioButton* optNoProxy = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtServer = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtPort = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtUser = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* txtPassword2 = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

public Q_SLOTS:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

private:
    void Form_Load();
    void option_Click();
    ProxyForm::Choice choice() const;

    // Built from the same settings and secret store passed to the constructor. It is the only path
    // to the stored proxy values.
    ProxySetup setup_;
};
