#pragma once

#include "file_name_edit.h"
#include "ini_settings.h"
#include "recovery_inputs.h"
#include "stop_token.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace vd {

class TssMemoDialog;
class UserInterface;

// The recovery tool's window: the archive, the path of RAR's console program and the password,
// and the commands that verify, repair or damage the archive. The fields (but never the password)
// and the window's position are kept in Ruvelin.ini beside the archiver's settings; the command
// line (-rarexe, -origarchive, -pw) fills the fields over the remembered values. Dropping a file
// on the window makes it the archive.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs its start-up with args: the program, then its arguments. Every
    // message, question and error report goes through ui, which must outlive the window.
    TForm1(UserInterface& ui, const std::vector<std::string>& args, QWidget* parent = nullptr);
    // Shut-down: saves the fields and the window's position.
    ~TForm1() override;

    TIniSettings IniSettings1;
    // The CRC errors counted by the current ZIP test.
    int NumCRCErrors = 0;

private:
    // The controls carry their member's name as object name: tests find them by it.
    QLabel* Label1;
    FileNameEdit* archiveed;
    QLabel* Label7;
    FileNameEdit* rarexeed;
    QLabel* Label8;
    QLineEdit* pwed;
    QToolButton* sSpeedButton1;
    QPushButton* damagarchiveebtn;
    QPushButton* damageparbtn;
    QPushButton* verifybtn;
    QPushButton* repairbtn;
    // Shown while a command runs: what it does, and a busy bar (the tools give no progress).
    QLabel* busylabel;
    QProgressBar* busybar;
    // Shows a RAR repair's report.
    TssMemoDialog* memodlg;

public slots:
    void archiveedChange();
    void sSpeedButton1MouseDown();
    void sSpeedButton1MouseUp();
    void verifybtnClick();
    void repairbtnClick();
    void damagarchiveebtnClick();
    void damageparbtnClick();
    // The first of the dropped files becomes the archive.
    void DropFileTarget1Drop(const QStringList& files);

protected:
    // Fits the window on the screen, now that its frame is known.
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // While Verify or Repair runs, asks whether to cancel it and closes once it has stopped;
    // refused, with a message, while another command runs.
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void FormCreate(const std::vector<std::string>& args);
    void FormDestroy();
    // The fields as the commands take them: unchanged, whether or not a field is enabled.
    RecoveryInputs inputs() const;
    // Runs a command with the fields and buttons disabled and the busy bar showing what runs,
    // since the window handles events while the tools work; an error that ends the command is
    // reported to the user. A command that can be stopped passes the button that started it:
    // that button becomes its Cancel meanwhile.
    void runCommand(const QString& doing, const std::function<void()>& command,
                    QPushButton* cancelButton = nullptr);
    // Asks the running Verify or Repair to stop; nothing else runs long enough to need it.
    void cancelCommand();
    // Asks before a damage command changes the file on purpose; No is the default answer.
    bool confirmDamage(const std::string& caption, const std::string& file);
    // Shows a tool's report read-only in the notes window, sized as for RAR's repair report.
    void showReport(const std::string& title, const std::string& text);

    UserInterface& ui_;
    bool commandRunning_ = false;
    // Requested by the Cancel that the running command's button becomes, by Escape, or by
    // closing the window.
    StopToken stop_;
    QPushButton* cancelButton_ = nullptr;
    bool closeAfterCommand_ = false;
    // The command line's values, each empty when not given.
    std::string commandLineRarExe_;
    std::string commandLineArchive_;
    std::string commandLinePassword_;
};

} // namespace vd
