#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace vd {

class FileNameEdit;
class UserInterface;

// The exclude-directories editor: the folders of the main window's comma-separated field, one per
// line, to add, replace and delete with a folder picker. Made once by the main window and reused;
// the main window fills the list before each opening and reads it back after OK.
class Texcludedirectoriesform : public QDialog {
    Q_OBJECT
public:
    explicit Texcludedirectoriesform(UserInterface& ui, QWidget* parent = nullptr);

    void setEntries(const std::vector<std::string>& entries);
    std::vector<std::string> entries() const;

    // The folder the picker starts in; the main window sets it when its search path is a folder.
    QString defaultsearchdir;
    // Where the folder picker of diredit starts: defaultsearchdir, else the desktop.
    QString pickerStartFolder() const;

public slots:
    void addbuttonClick();
    void replacebtnClick();
    void deletebuttonClick();
    void Listbox1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    // The selected entry's row, or -1.
    int selectedRow() const;
    // Selects a row (-1: none) without it counting as the user's click.
    void selectRow(int row);
    bool listHolds(const QString& folder) const;

    // The controls carry their member's name as object name: tests find them by it.
    QListWidget* ListBox1;
    QLabel* dirlabel;
    FileNameEdit* diredit;
    QPushButton* addbutton;
    QPushButton* replacebtn;
    QPushButton* deletebutton;
    QPushButton* Okbtn;
    QPushButton* cancelbtn;

    UserInterface& ui_;
    bool selectingInCode_ = false;
};

} // namespace vd
