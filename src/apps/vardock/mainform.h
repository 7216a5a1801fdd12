#pragma once

#include "archive_job.h"
#include "automation.h"
#include "ini_settings.h"
#include "job_services.h"
#include "profiles.h"

#include <QMainWindow>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

namespace vd {

class QtUserInterface;
class FileNameEdit;
class TssHelpDialog;
class Texcludedirectoriesform;
class Trestoreform;
class UserInterface;

// What the main window takes from outside; tests replace any of it.
struct MainformServices {
    // The program's arguments, the program itself first. Any argument after it makes a command
    // line that replaces the loaded profile.
    std::vector<std::string> args;
    // Messages, questions, status and progress; null: message boxes, the window's sb and pb.
    UserInterface* ui = nullptr;
    // Starts a program without waiting for it (the recovery tool), with "NAME=value" entries
    // added to its environment; -1 when it did not start.
    std::function<int(const std::vector<std::string>& argv, std::string& errorText,
                      const std::vector<std::string>& environment)>
        startProgram;
    // Hands a folder or an address to the desktop.
    std::function<bool(const std::string& file, std::string& errorText)> shellOpen;
    // The archive job's temp folder, clock, listers and writers.
    std::function<JobServices()> jobServices;
    // Ends the program after an unattended run (the window has closed by then).
    std::function<void()> quitApplication;
};

// The archiver's main window: the job's settings, the two job buttons, status and progress (the
// PAR2 step as a phase of its own with a busy bar), the last job's result, the profiles, the
// command line's automation and the Help menu. Edits of the fields belong to the profile last
// loaded or saved: switching to another profile asks before they are lost.
class Tmainform : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmainform(MainformServices services = {}, QWidget* parent = nullptr);
    ~Tmainform() override;

    // Profiles and the settings file.
    void LoadIni();
    void SaveIni();
    void ReadProfile(const std::string& profilename);
    void SaveProfile(const std::string& profilename);
    void DeleteProfile(const std::string& profilename);

    // The profile box's list, in order.
    std::vector<std::string> profileList() const;
    // The fields and check boxes as a profile holds them, and back.
    ProfileFields fields() const;
    void setFields(const ProfileFields& fields);

    const Automation& automation() const { return automation_; }

public slots:
    // Both job buttons: the base job for createbasebtn, the incremental job otherwise.
    void createincrembtnClick(QObject* sender);
    void sSpeedButton3Click();
    void openfolderbtnClick();
    void googledrivebtnClick();
    void sSpeedButton1MouseDown();
    void sSpeedButton1MouseUp();
    void recoverycbClick();
    void recoverypercentcbClick();
    void recoverybtnClick();
    // Opens the restore window for the base archive, password and RAR program of the fields.
    void restoremenuitemClick();
    void helpbtnClick();
    void aboutbtnClick();
    void saveprofilebtnClick();
    void sSpeedButton2Click();
    void profilecomboChange();
    void excludeddirsbtnClick();
    void cmdlineruntimerTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    bool FormCloseQuery();
    // While a job runs the window stays: closing asks whether to cancel the job, and closes
    // once it has stopped. Returns whether the close may go on now.
    bool mayCloseDuringJob();
    void cancelJob();
    // Saves the fields under the name (a blank one as "Untitled"), listing a new name, and says
    // so in the status bar; the profile box keeps its text.
    void saveFieldsAs(const std::string& profilename);
    // Whether the fields differ from the profile as last loaded or saved.
    bool fieldsEdited() const;
    // The job's status texts and the progress bar's showing, as the engine sets them.
    void statusShown(const std::string& text);
    void progressShown(bool visible);
    void showJobResult(JobMode mode, const JobSettings& settings, const JobResult& result);
    void clearJobResult();
    void FormDestroy();
    void applyCommandLine();
    void setProfileText(const std::string& text);
    void openFolderOf(const QLineEdit* field);
    // Runs a handler, showing an error no one expected as the message of the error.
    void reportErrors(const std::function<void()>& handler);
    UserInterface& ui();

    // The recovery-record percentage, 1 to 10 in use.
    int recovpercent = 5;
    TIniSettings IniSettings1;
    QTimer* cmdlineruntimer;
    Texcludedirectoriesform* excludedirectoriesform;
    // Made at its first opening.
    Trestoreform* restoreform = nullptr;
    TssHelpDialog* ssHelpDialog1 = nullptr;

    // The controls carry their member's name as object name: tests find them by it.
    QComboBox* profilecombo;
    QPushButton* saveprofilebtn;
    QPushButton* sSpeedButton2;
    QGroupBox* maingroupbox;
    QLabel* origarchivelabel;
    FileNameEdit* origarchivefileed;
    QPushButton* sSpeedButton3;
    QLabel* pathlabel;
    FileNameEdit* pathed;
    QLabel* inclabel;
    QLineEdit* incremarchivenameed;
    QPushButton* openfolderbtn;
    QLabel* rarexelabel;
    FileNameEdit* rarexeed;
    QGroupBox* additionalgb;
    QLineEdit* excludeextensionsed;
    QLineEdit* excludedirsed;
    QPushButton* excludeddirsbtn;
    QLineEdit* pwed;
    QPushButton* sSpeedButton1;
    QLineEdit* onlinedriveedit;
    QPushButton* visiturlbtn;
    QGroupBox* archiveoptionsb;
    QCheckBox* recursivecb;
    QCheckBox* readsharedcb;
    QCheckBox* recoverycb;
    QComboBox* recoverypercentcb;
    QLabel* percentlabel;
    QCheckBox* maxcompresscb;
    QLabel* explanationpanel;
    QLabel* basefirstpanel;
    // What the last job did: the archive, its kind, the files added, the PAR2 files, what was
    // left out. Hidden while empty; a new job or another profile clears it.
    QLabel* resultpanel;
    QPushButton* createincrembtn;
    QPushButton* createbasebtn;
    QPushButton* helpbtn;
    QPushButton* restoreformbtn;
    QProgressBar* pb;
    QStatusBar* sb;
    QAction* restoremenuitem;
    // Closes the window (Ctrl+Q), as the close box does.
    QAction* quitmenuitem;
    QAction* recoverybtn;
    QAction* helpmenuitem;
    QAction* aboutbtn;

    MainformServices services_;
    std::unique_ptr<QtUserInterface> ownUi_;
    // Passes everything to the given interface or ownUi_, and lets the window see the status.
    std::unique_ptr<UserInterface> windowUi_;
    std::function<std::time_t()> clock_;
    // The profile the fields were last loaded from or saved as, and the fields as they were then.
    std::string loadedProfile_;
    ProfileFields loadedFields_;
    // The profile box's text before its latest change, to put back when a switch is cancelled.
    QString shownProfileText_;
    std::unique_ptr<ArchiveJob> job_;
    // Requested by the Cancel that the running job's button becomes, by Escape, or by closing.
    StopToken stop_;
    QPushButton* runningJobButton_ = nullptr;
    QString runningJobCaption_;
    bool closeAfterJob_ = false;
    // Started with -profile NAME: closing leaves that stored profile as it is.
    bool keepStoredProfile_ = false;
    Automation automation_;
    bool loadingProfile_ = false;
    bool deferredRunStarted_ = false;
    bool unattendedEnd_ = false;
    bool destroyed_ = false;
};

} // namespace vd
