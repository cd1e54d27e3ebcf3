#pragma once
#include "foundation/UpdateSite.h"

#include <QDialog>
#include <array>

class QGroupBox;
class QLabel;
class QPushButton;

// The about box: the program's version, and links to the maker's other programs, novels and
// profiles. The main window creates it and shows it modally.
class fSHAREDAbout : public QDialog
{
    Q_OBJECT
public:
    // site: the maker's site (the setting UpdateSite), scheme and host without a trailing "/".
    explicit fSHAREDAbout(QWidget* parent = nullptr, QString site = UpdateSite::DefaultAddress());

    static constexpr int ProgramCount = 18;
    static constexpr int BookCount = 4;

    // "Zov2 version: 2.3.0", with " (text)" after it when the text is not empty.
    static QString VersionLine(int major, int minor, int revision, const QString& comments);
    // The maker's name and the year.
    static QString CaptionFor(int year);
    // The address a program icon opens: the maker's site, the icon's page and the program's name.
    QString ProgramAddress(int index) const;
    QString BookAddress(int index) const;
    QString WhyFreeAddress() const;
    static QString SocialAddress(int index);
    QString NewsAddress() const;
    // The darker red of the hover text (colour value 192).
    static QColor HoverColour();

    QGroupBox* Frame1 = nullptr;
    QLabel* lblversion = nullptr;
    QLabel* lblFolder = nullptr; // the user's folder
    QGroupBox* Frame2 = nullptr;
    std::array<QLabel*, ProgramCount> Image1{};
    QLabel* lblAbout = nullptr;
    QLabel* lblAdvert = nullptr;
    QLabel* Label5 = nullptr;
    QGroupBox* Frame3 = nullptr;
    std::array<QLabel*, BookCount> Image2{};
    QLabel* lblCovers = nullptr;
    QLabel* lblBooks = nullptr;
    QLabel* lblCatch = nullptr;
    std::array<QLabel*, 2> lblSocial{};
    QPushButton* cmdNewsSub = nullptr;
    QPushButton* cmdExit = nullptr;

public Q_SLOTS:
    void Image1_Click(int Index);
    void Image2_Click(int Index);
    void Label5_Click();
    void lblSocial_Click(int Index);
    void cmdNewsSub_Click();
    void cmdExit_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int px(int twips) const;
    void buildVersionFrame();
    void buildProgramsFrame();
    void buildBooksFrame();
    void buildButtons();
    void Form_Load();
    void PlaceProgramIcons();
    void Image1_MouseMove(int Index);
    void ClearHoverText();

    // The maker's site with a trailing "/".
    QString site_;
};
