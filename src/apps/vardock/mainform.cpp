/*
 * Runs the archiver's main window, from the stored settings through the job to the saving at the
 * end. The constructor fills in missing services, builds the controls and calls FormCreate, which
 * loads the last profile, lays the command line over it and creates job_. A job button leads to
 * createincrembtnClick, which runs the job while the window goes on handling events; cancelling
 * and closing therefore only set flags and stop_, and take effect once Run returns. The
 * loadedProfile_ and loadedFields_ members tell whether the fields were edited, and
 * loadingProfile_ keeps changes made by code from loading a profile. Closing ends in FormDestroy,
 * which saves.
 */
#include "mainform.h"

#include "about_form.h"
#include "app_icons.h"
#include "archiver_text.h"
#include "command_options.h"
#include "desktop_folder.h"
#include "exclude_directories_form.h"
#include "file_name_edit.h"
#include "file_utils.h"
#include "form_placement.h"
#include "par2_step.h"
#include "par2_tool.h"
#include "password_handoff.h"
#include "password_source.h"
#include "process_runner.h"
#include "qt_user_interface.h"
#include "restore_form.h"
#include "shell_open.h"
#include "ss_help_dialog.h"
#include "vardock_help.h"
#include "window_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>
#include <exception>

namespace vd {

namespace {

constexpr char outputNameHint[] =
    "Leave blank to have the filename generated automatically, based on current date";

// The window's user interface: everything goes to the given one, and the window sees the
// status texts and the progress bar's showing as the job sets them.
class WindowUserInterface : public UserInterface {
public:
    // The inner interface is held by reference and must outlive this object. In Tmainform it is
    // the one from the services or else ownUi_, and both callbacks act on the same window.
    WindowUserInterface(UserInterface& inner, std::function<void(const std::string&)> statusShown,
                        std::function<void(bool)> progressShown)
        : inner_(inner), statusShown_(std::move(statusShown)),
          progressShown_(std::move(progressShown)) {}

    void MessageOK(const std::string& title, const std::string& text,
                   const std::string& caption) override {
        inner_.MessageOK(title, text, caption);
    }
    bool QueryYesNo(const std::string& title, const std::string& text) override {
        return inner_.QueryYesNo(title, text);
    }
    bool Ask(Question question, const std::string& title, const std::string& text) override {
        return inner_.Ask(question, title, text);
    }
    int QueryYesNoCancel(const std::string& title, const std::string& text) override {
        return inner_.QueryYesNoCancel(title, text);
    }
    void ShowError(const std::string& message) override { inner_.ShowError(message); }
    // The callback comes second, so the window's own change to the progress bar is made on top of
    // whatever the inner interface did with the text.
    void setStatus(const std::string& text) override {
        inner_.setStatus(text);
        statusShown_(text);
    }
    // Same order as for the status: when the inner interface drives the window's bar too, the
    // window has the last word on it.
    void setProgressVisible(bool visible) override {
        inner_.setProgressVisible(visible);
        progressShown_(visible);
    }
    void setProgress(int percent) override { inner_.setProgress(percent); }
    void processEvents() override { inner_.processEvents(); }

private:
    UserInterface& inner_;
    std::function<void(const std::string&)> statusShown_;
    std::function<void(bool)> progressShown_;
};

// Only the test is trimmed, not the result: a name of blanks becomes UntitledProfileName, while "
// Work" keeps its leading blank and is a different text from "Work".
std::string profileShownAs(const std::string& profilename) {
    return Trim(profilename).empty() ? UntitledProfileName : profilename;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string text(const QLineEdit* field) {
    return field->text().toStdString();
}

QPushButton* makeButton(const QString& caption, const QString& name, QWidget* parent,
                        const QString& hint = {}) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* makeEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QLabel* makeLabel(const QString& caption, QWidget* parent, QWidget* buddy = nullptr) {
    auto* label = new QLabel(caption, parent);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QLabel* makePanel(const QString& text, const QString& name, QWidget* parent) {
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(name);
    panel->setWordWrap(true);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panel->setMargin(8);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return panel;
}

} // namespace

// The order matters. The controls come first because QtUserInterface takes the status bar and the
// progress bar; windowUi_ comes next because the exclude-directories form takes ui(); FormCreate
// is last because it fills the controls and reports its errors through ui(). Services that the
// caller set are kept, and only empty ones get a default.
Tmainform::Tmainform(MainformServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
    if (!services_.startProgram)
        services_.startProgram = StartDetached;
    if (!services_.shellOpen)
        services_.shellOpen = ShellOpen;
    if (!services_.jobServices)
        services_.jobServices = DefaultJobServices;
    if (!services_.quitApplication)
        services_.quitApplication = [] { QCoreApplication::quit(); };
    buildControls();
    if (!services_.ui)
        ownUi_ = std::make_unique<QtUserInterface>(sb, pb);
    // A caller's interface is wrapped in the same way as the window's own, so statusShown and
    // progressShown are called in both cases.
    windowUi_ = std::make_unique<WindowUserInterface>(
        services_.ui ? *services_.ui : *ownUi_,
        [this](const std::string& text) { statusShown(text); },
        [this](bool visible) { progressShown(visible); });
    excludedirectoriesform = new Texcludedirectoriesform(ui(), this);
    FormCreate();
}

// Saves nothing: the settings are written by FormDestroy, which closeEvent calls. A window
// destroyed without having been closed leaves the stored settings as they were.
Tmainform::~Tmainform() = default;

UserInterface& Tmainform::ui() {
    return *windowUi_;
}

// Creates the widgets, lays them out and connects them; no settings are read here. Each widget is
// owned by its Qt parent, so none is deleted by hand. The connections come last, so the initial
// values set above them run none of this window's handlers.
void Tmainform::buildControls() {
    setObjectName("mainform");
    setWindowIcon(VardockIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* central = new QWidget(this);
    setCentralWidget(central);

    // The profile row.
    profilecombo = new QComboBox(central);
    profilecombo->setObjectName("profilecombo");
    profilecombo->setEditable(true);
    profilecombo->setInsertPolicy(QComboBox::NoInsert);
    // Typing loads a profile when the text matches a name; completion would load one early.
    profilecombo->setCompleter(nullptr);
    profilecombo->setMinimumContentsLength(28);
    profilecombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    saveprofilebtn = makeButton("Save", "saveprofilebtn", central, "Save profile");
    sSpeedButton2 = makeButton("Delete", "sSpeedButton2", central, "Delete profile");
    auto* profileRow = new QHBoxLayout;
    profileRow->addWidget(makeLabel("Profile name: ", central, profilecombo));
    profileRow->addWidget(profilecombo);
    profileRow->addWidget(saveprofilebtn);
    profileRow->addWidget(sSpeedButton2);
    profileRow->addStretch(1);

    // Basic settings.
    maingroupbox = new QGroupBox("Basic settings", central);
    maingroupbox->setObjectName("maingroupbox");
    origarchivefileed = new FileNameEdit(maingroupbox);
    origarchivefileed->setObjectName("origarchivefileed");
    origarchivefileed->setKind(FileNameEdit::Kind::SaveFile);
    origarchivefileed->setMaxLength(MaxPathLength);
    origarchivefileed->setFilter("RAR files (*.rar *.RAR);;ZIP files (*.zip *.ZIP);;All files (*)");
    origarchivelabel =
        makeLabel("Archive file (base file) (.RAR or .ZIP):", maingroupbox, origarchivefileed);
    origarchivelabel->setObjectName("origarchivelabel");
    origarchivelabel->setToolTip("The original or base archive");
    sSpeedButton3 = makeButton("Open folder", "sSpeedButton3", maingroupbox);
    pathed = new FileNameEdit(maingroupbox);
    pathed->setObjectName("pathed");
    pathed->setKind(FileNameEdit::Kind::Folder);
    pathed->setMaxLength(MaxPathLength);
    pathed->setStartFolder([this] { return FolderOrDesktop(pathed->text()); });
    pathlabel = makeLabel("Path to search for changed or new files:", maingroupbox, pathed);
    pathlabel->setObjectName("pathlabel");
    pathlabel->setToolTip("Path for files in both the base and incremental archives");
    incremarchivenameed = makeEdit("incremarchivenameed", maingroupbox);
    inclabel = makeLabel("Name of output Incremental Archive file (.RAR or .ZIP): [Can leave "
                         "blank]",
                         maingroupbox, incremarchivenameed);
    inclabel->setObjectName("inclabel");
    openfolderbtn = makeButton("Open folder", "openfolderbtn", maingroupbox);
    rarexeed = new FileNameEdit(maingroupbox);
    rarexeed->setObjectName("rarexeed");
    rarexeed->setMaxLength(MaxPathLength);
    rarexeed->setFilter("RAR.EXE (rar rar.exe RAR.EXE);;All files (*)");
    rarexelabel =
        makeLabel("Path to RAR.EXE archiving software (only if creating a RAR file):", maingroupbox,
                  rarexeed);
    rarexelabel->setObjectName("rarexelabel");
    auto* basic = new QGridLayout(maingroupbox);
    basic->addWidget(origarchivelabel, 0, 0, 1, 2);
    basic->addWidget(origarchivefileed, 1, 0);
    basic->addWidget(sSpeedButton3, 1, 1);
    basic->addWidget(pathlabel, 2, 0, 1, 2);
    basic->addWidget(pathed, 3, 0);
    basic->addWidget(inclabel, 4, 0, 1, 2);
    basic->addWidget(incremarchivenameed, 5, 0);
    basic->addWidget(openfolderbtn, 5, 1);
    basic->addWidget(rarexelabel, 6, 0, 1, 2);
    basic->addWidget(rarexeed, 7, 0);
    basic->setColumnStretch(0, 1);
    for (int row : {2, 4, 6})
        basic->setRowMinimumHeight(row, basic->rowMinimumHeight(row) + 6);

    // Additional settings.
    additionalgb = new QGroupBox("Additional settings", central);
    additionalgb->setObjectName("additionalgb");
    excludeextensionsed = makeEdit("excludeextensionsed", additionalgb);
    excludeextensionsed->setToolTip("e.g.  .MPG  .TMP");
    excludedirsed = makeEdit("excludedirsed", additionalgb);
    excludeddirsbtn =
        makeButton("...", "excludeddirsbtn", additionalgb, "Manage directories to exclude");
    pwed = makeEdit("pwed", additionalgb);
    pwed->setEchoMode(QLineEdit::Password);
    pwed->setStyleSheet("lineedit-password-character: 42");
    sSpeedButton1 =
        makeButton("Show", "sSpeedButton1", additionalgb, "Click and hold down to show password");
    onlinedriveedit = makeEdit("onlinedriveedit", additionalgb);
    visiturlbtn = makeButton("Visit URL", "visiturlbtn", additionalgb, "Browse to online drive");
    auto* additional = new QGridLayout(additionalgb);
    additional->addWidget(makeLabel("Exclude extensions:", additionalgb, excludeextensionsed), 0,
                          0);
    additional->addWidget(excludeextensionsed, 0, 1);
    additional->addWidget(
        makeLabel("Exclude directories (comma-separated):", additionalgb, excludedirsed), 1, 0);
    additional->addWidget(excludedirsed, 1, 1);
    additional->addWidget(excludeddirsbtn, 1, 2);
    additional->addWidget(makeLabel("Password:", additionalgb, pwed), 2, 0);
    additional->addWidget(pwed, 2, 1);
    additional->addWidget(sSpeedButton1, 2, 2);
    additional->addWidget(makeLabel("Online Drive:", additionalgb, onlinedriveedit), 3, 0);
    additional->addWidget(onlinedriveedit, 3, 1);
    additional->addWidget(visiturlbtn, 3, 2);
    additional->setColumnStretch(1, 1);

    // Archive options.
    archiveoptionsb = new QGroupBox("Archive Options ", central);
    archiveoptionsb->setObjectName("archiveoptionsb");
    recursivecb = new QCheckBox("Include subdirectories", archiveoptionsb);
    recursivecb->setObjectName("recursivecb");
    recursivecb->setToolTip("Include files within subdirectories of the path");
    readsharedcb = new QCheckBox("Read shared files", archiveoptionsb);
    readsharedcb->setObjectName("readsharedcb");
    readsharedcb->setToolTip("Allow reading of files that are in use");
    recoverycb = new QCheckBox("Recovery record", archiveoptionsb);
    recoverycb->setObjectName("recoverycb");
    recoverycb->setToolTip("Recovery record to help recover a damaged archive");
    recoverypercentcb = new QComboBox(archiveoptionsb);
    recoverypercentcb->setObjectName("recoverypercentcb");
    // The entries run from 1 to 10 in order, so an entry's index is its percentage less one.
    // FormCreate and recoverypercentcbClick both count on this.
    for (int i = 1; i <= 10; ++i)
        recoverypercentcb->addItem(QString::number(i));
    percentlabel = new QLabel("%", archiveoptionsb);
    percentlabel->setObjectName("percentlabel");
    maxcompresscb = new QCheckBox("Maximum compression", archiveoptionsb);
    maxcompresscb->setObjectName("maxcompresscb");
    // Recovery starts checked, which agrees with the percentage box and its label starting
    // enabled; recoverycbClick is not connected yet and could not adjust them.
    for (QCheckBox* box : {recursivecb, readsharedcb, recoverycb, maxcompresscb})
        box->setChecked(true);
    auto* recoveryRow = new QHBoxLayout;
    recoveryRow->addWidget(recoverycb);
    recoveryRow->addWidget(recoverypercentcb);
    recoveryRow->addWidget(percentlabel);
    recoveryRow->addStretch(1);
    auto* options = new QGridLayout(archiveoptionsb);
    options->addWidget(recursivecb, 0, 0);
    options->addWidget(readsharedcb, 1, 0);
    options->addLayout(recoveryRow, 0, 1);
    options->addWidget(maxcompresscb, 1, 1);
    options->setColumnStretch(0, 1);
    options->setColumnStretch(1, 1);

    // The explanations and the job buttons.
    explanationpanel = makePanel(
        "Create a new RAR or ZIP file based on incremental changes to files that are in an "
        "original RAR or ZIP file, from within the specified search path.",
        "explanationpanel", central);
    basefirstpanel = makePanel(
        "First make a base archive with the \"Create Base Archive\" button: it creates an "
        "archive from the files in the search path. Incremental archives then hold only what is "
        "new or changed since.",
        "basefirstpanel", central);
    resultpanel = makePanel({}, "resultpanel", central);
    // The panel shows file names. As plain text, a name with angle brackets in it is shown as it
    // is and not taken for markup.
    resultpanel->setTextFormat(Qt::PlainText);
    resultpanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultpanel->hide();
    createincrembtn = makeButton("&Create Incremental Archive", "createincrembtn", central);
    createbasebtn = makeButton("Create &Base Archive", "createbasebtn", central,
                               "Create a base archive, with name specified by \"Archive file "
                               "(base file)\"");
    // Alt+H is the Help menu's.
    helpbtn = makeButton("He&lp", "helpbtn", central);
    restoreformbtn = makeButton("&Restore...", "restoreformbtn", central,
                                "Restore files from the base archive and its incremental archives");
    // Half as high again as the style suggests: a hint of 24 pixels gives 36.
    for (QPushButton* b : {createincrembtn, createbasebtn, restoreformbtn, helpbtn})
        b->setMinimumHeight(b->sizeHint().height() * 3 / 2);

    auto* left = new QVBoxLayout;
    left->addWidget(maingroupbox);
    left->addWidget(additionalgb);
    left->addWidget(archiveoptionsb);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(explanationpanel);
    right->addWidget(basefirstpanel);
    right->addWidget(resultpanel);
    right->addStretch(1);
    right->addWidget(createincrembtn);
    right->addWidget(createbasebtn);
    right->addWidget(restoreformbtn);
    right->addWidget(helpbtn);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addSpacing(8);
    columns->addLayout(right, 2);

    pb = new QProgressBar(central);
    pb->setObjectName("pb");
    pb->setRange(0, 100);
    // The hidden bar keeps its place in the layout, so the controls above it do not jump when a
    // job shows or hides it.
    QSizePolicy keepPlace = pb->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    pb->setSizePolicy(keepPlace);
    pb->setVisible(false);

    auto* outer = new QVBoxLayout(central);
    outer->addLayout(profileRow);
    outer->addLayout(columns, 1);
    outer->addWidget(pb);

    sb = statusBar();
    sb->setObjectName("sb");

    QMenu* fileMenu = menuBar()->addMenu("&File");
    fileMenu->setObjectName("filemenu");
    restoremenuitem = fileMenu->addAction("&Restore...");
    restoremenuitem->setObjectName("restoremenuitem");
    fileMenu->addSeparator();
    quitmenuitem = fileMenu->addAction("&Quit");
    quitmenuitem->setObjectName("quitmenuitem");
    quitmenuitem->setShortcut(QKeySequence::Quit);

    QMenu* helpMenu = menuBar()->addMenu("&Help");
    helpMenu->setObjectName("helpmenu");
    // Qt menus do not show the tool tips of their actions unless told to, and the warning about
    // the Damage buttons is given in one.
    helpMenu->setToolTipsVisible(true);
    recoverybtn = helpMenu->addAction("Damaged Ruvelin");
    recoverybtn->setObjectName("recoverybtn");
    // Ruvelin opens on the real base archive; its damage commands are for trying a repair.
    const QString recoveryHint =
        "Opens Ruvelin on the base archive to verify or repair it. Its Damage buttons change "
        "the archive on purpose: use them only on a copy.";
    recoverybtn->setToolTip(recoveryHint);
    recoverybtn->setStatusTip(recoveryHint);
    helpMenu->addSeparator();
    helpmenuitem = helpMenu->addAction("Help");
    helpmenuitem->setObjectName("helpmenuitem");
    helpmenuitem->setShortcut(QKeySequence::HelpContents);
    aboutbtn = helpMenu->addAction("About");
    aboutbtn->setObjectName("aboutbtn");

    // Starts an unattended job a moment after the window is first shown: showEvent starts the
    // timer, and 300 ms later the event loop calls cmdlineruntimerTimer. Being single-shot, it
    // fires once for each start.
    cmdlineruntimer = new QTimer(this);
    cmdlineruntimer->setObjectName("cmdlineruntimer");
    cmdlineruntimer->setInterval(300);
    cmdlineruntimer->setSingleShot(true);

    // The job button is the first stop of the tab order.
    QWidget::setTabOrder(createincrembtn, createbasebtn);
    QWidget::setTabOrder(createbasebtn, restoreformbtn);
    QWidget::setTabOrder(restoreformbtn, helpbtn);
    QWidget::setTabOrder(helpbtn, profilecombo);

    // The handler is told which button was pressed, since the button decides both the kind of job
    // and whether the click means Cancel.
    connect(createincrembtn, &QPushButton::clicked, this,
            [this] { createincrembtnClick(createincrembtn); });
    connect(createbasebtn, &QPushButton::clicked, this,
            [this] { createincrembtnClick(createbasebtn); });
    connect(helpbtn, &QPushButton::clicked, this, &Tmainform::helpbtnClick);
    connect(sSpeedButton3, &QPushButton::clicked, this, &Tmainform::sSpeedButton3Click);
    connect(openfolderbtn, &QPushButton::clicked, this, &Tmainform::openfolderbtnClick);
    connect(visiturlbtn, &QPushButton::clicked, this, &Tmainform::googledrivebtnClick);
    connect(sSpeedButton1, &QPushButton::pressed, this, &Tmainform::sSpeedButton1MouseDown);
    connect(sSpeedButton1, &QPushButton::released, this, &Tmainform::sSpeedButton1MouseUp);
    connect(recoverycb, &QCheckBox::toggled, this, &Tmainform::recoverycbClick);
    // This signal comes only from the user's choice, so setting the index in FormCreate does not
    // call the handler.
    connect(recoverypercentcb, &QComboBox::activated, this, &Tmainform::recoverypercentcbClick);
    connect(saveprofilebtn, &QPushButton::clicked, this, &Tmainform::saveprofilebtnClick);
    connect(sSpeedButton2, &QPushButton::clicked, this, &Tmainform::sSpeedButton2Click);
    // One choice from the list can send both of these signals, so profilecomboChange has to bear a
    // second call; by then the profile is the loaded one and the call returns early. The second
    // signal also comes when the chosen entry's text was in the box already.
    connect(profilecombo, &QComboBox::editTextChanged, this, &Tmainform::profilecomboChange);
    connect(profilecombo, &QComboBox::textActivated, this, &Tmainform::profilecomboChange);
    connect(excludeddirsbtn, &QPushButton::clicked, this, &Tmainform::excludeddirsbtnClick);
    connect(recoverybtn, &QAction::triggered, this, &Tmainform::recoverybtnClick);
    connect(restoremenuitem, &QAction::triggered, this, &Tmainform::restoremenuitemClick);
    connect(restoreformbtn, &QPushButton::clicked, this, &Tmainform::restoremenuitemClick);
    connect(helpmenuitem, &QAction::triggered, this, &Tmainform::helpbtnClick);
    connect(quitmenuitem, &QAction::triggered, this, &QWidget::close);
    // Escape cancels a running job, as its Cancel button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { cancelJob(); });
    connect(aboutbtn, &QAction::triggered, this, &Tmainform::aboutbtnClick);
    connect(cmdlineruntimer, &QTimer::timeout, this, &Tmainform::cmdlineruntimerTimer);
}

// Brings the window to its starting state: empty fields, then the last profile used, then a
// profile named by -profile, then the other options of the command line, each step replacing
// values of the one before. Only at the end is job_ created. An error while reading the settings
// is reported and the window still opens, with the fields it has by then.
void Tmainform::FormCreate() {
    setWindowTitle("Vardock");
    // The application's title, which message boxes show as their caption. Not the display name:
    // Qt would append that to the title of every other window.
    QCoreApplication::setApplicationName("Vardock");
    cmdlineruntimer->stop();
    profilecombo->clear();
    setProfileText(UntitledProfileName);
    inclabel->setToolTip(outputNameHint);
    incremarchivenameed->setToolTip(outputNameHint);
    for (QLineEdit* field :
         std::initializer_list<QLineEdit*>{rarexeed, origarchivefileed, pathed, incremarchivenameed,
                                           excludeextensionsed, excludedirsed, pwed})
        field->clear();
    // The designed client area, 1349 x 824 at 120 pixels per inch, or what the controls need.
    resize(sizeHint().expandedTo(QSize(1080, 600)));
    CenterFormOnScreen(this);
    FitFormOnScreen(this);
    SetAppPath();
    JobServices jobServices = services_.jobServices();
    // The job and the window share this token: createincrembtnClick resets it before a run and
    // cancelJob requests the stop. It has to be set before jobServices is moved into the job
    // below.
    jobServices.stop = &stop_;
    // Kept apart because jobServices is moved away at the end; showJobResult needs the same clock
    // for the finishing time.
    clock_ = jobServices.clock;
    IniSettings1.setIniFileName("");
    IniSettings1.setProductName("Vardock");
    automation_ = Automation{};
    reportErrors([this] { LoadIni(); });
    // The box has the indexes 0 to 9, so the percentage must be from 1 to 10 before one is taken
    // off: 3 selects index 2. The box is set here because setFields changes only the recovpercent
    // member.
    recovpercent = ClampRecoveryPercent(recovpercent);
    recoverypercentcb->setCurrentIndex(recovpercent - 1);
    // The first argument is the program itself, so a size of 1 means that no options were given
    // and the loaded profile stays.
    if (services_.args.size() > 1) {
        const CommandOptions options = ParseCommandOptions(services_.args);
        // -profile loads a stored profile that the other options then change field by field.
        const std::string profile = options.Value("profile");
        const int stored = IndexOfProfile(profileList(), profile);
        if (options.Has("profile") && stored < 0)
            ui().MessageOK("No stored profile has the name \"" + profile + "\"",
                           "The command line's options are used on their own.");
        if (stored >= 0) {
            ReadProfile(profileList()[static_cast<size_t>(stored)]);
            keepStoredProfile_ = true;
        } else {
            // The fields are the command line's now, no stored profile's.
            setProfileText("");
            shownProfileText_.clear();
            loadedProfile_.clear();
        }
        ProfileFields f = fields();
        // Takes the job's clock when there is one, so that the command line and the job go by the
        // same time. The date is the local one.
        const std::time_t now = jobServices.clock ? jobServices.clock() : std::time(nullptr);
        std::tm today{};
        localtime_r(&now, &today);
        automation_ = ApplyCommandLine(options, today, f, stored >= 0);
        const PasswordChoice password = ChoosePassword(options, std::nullopt);
        if (!password.error.empty()) {
            // Without the password asked for, a deferred run would write the files unencrypted.
            automation_.run = false;
            ui().MessageOK(password.error, "The job is not started.");
        }
        if (password.password)
            f.pw = *password.password;
        setFields(f);
        // Without a stored profile the command line's values are the starting point, and leaving
        // them for a profile asks nothing. With one, loadedFields_ still holds the stored values
        // from ReadProfile, so fields that the options changed count as edits, and switching to
        // another profile asks first.
        if (stored < 0)
            loadedFields_ = fields();
    }
    // Decided after the profile and the options are in place, since the field's present text is
    // one of the three sources that OnlineDriveAddress is given.
    reportErrors([this] {
        onlinedriveedit->setText(qs(OnlineDriveAddress(automation_, text(onlinedriveedit),
                                                       ReadDefaultOnlineDriveURL(IniSettings1))));
    });
    // The default address that fills a profile without one is no edit of it.
    if (loadedFields_.onlinedrive.empty())
        loadedFields_.onlinedrive = text(onlinedriveedit);
    // Until this line job_ is null, which is why cancelJob and mayCloseDuringJob test it before
    // asking whether a job runs.
    job_ = std::make_unique<ArchiveJob>(std::move(jobServices));
}

// Wraps the work of the handlers, because an exception must not pass through Qt's event loop. The
// rest of the handler is skipped after a throw, so steps placed after a risky call run only when
// it succeeded.
void Tmainform::reportErrors(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ui().ShowError(e.what());
    }
}

// Profiles.

std::vector<std::string> Tmainform::profileList() const {
    // The combo box itself is the list of profiles. The order is kept, so a position in this list
    // is also the row in the box; DeleteProfile relies on that.
    std::vector<std::string> list;
    for (int i = 0; i < profilecombo->count(); ++i)
        list.push_back(profilecombo->itemText(i).toStdString());
    return list;
}

ProfileFields Tmainform::fields() const {
    ProfileFields f;
    f.rarexe = text(rarexeed);
    f.origarchive = text(origarchivefileed);
    f.path = text(pathed);
    f.incremarchivename = text(incremarchivenameed);
    f.excludeext = text(excludeextensionsed);
    f.excludedirs = text(excludedirsed);
    f.pw = text(pwed);
    f.onlinedrive = text(onlinedriveedit);
    f.recursive = recursivecb->isChecked();
    f.readshared = readsharedcb->isChecked();
    f.recovery = recoverycb->isChecked();
    f.maxcompress = maxcompresscb->isChecked();
    // Taken from the member and not from the box. The box changes the member only when the user
    // picks an entry.
    f.recovpercent = recovpercent;
    return f;
}

// Writes the controls but does not touch loadedFields_: a caller for whom the new values are the
// unedited state takes fields() afterwards. When the recovery check box changes here, its signal
// runs recoverycbClick, which enables or disables the percentage.
void Tmainform::setFields(const ProfileFields& f) {
    rarexeed->setText(qs(f.rarexe));
    origarchivefileed->setText(qs(f.origarchive));
    pathed->setText(qs(f.path));
    incremarchivenameed->setText(qs(f.incremarchivename));
    excludeextensionsed->setText(qs(f.excludeext));
    pwed->setText(qs(f.pw));
    onlinedriveedit->setText(qs(f.onlinedrive));
    recursivecb->setChecked(f.recursive);
    readsharedcb->setChecked(f.readshared);
    recoverycb->setChecked(f.recovery);
    recovpercent = f.recovpercent;
    maxcompresscb->setChecked(f.maxcompress);
    excludedirsed->setText(qs(f.excludedirs));
}

void Tmainform::setProfileText(const std::string& text) {
    // The old value is put back, not simply false, so that a call made while an outer step is
    // loading does not end that step's protection. Without the flag, setting the text to a stored
    // name would make profilecomboChange load that profile.
    const bool wasLoading = loadingProfile_;
    loadingProfile_ = true;
    profilecombo->setEditText(qs(text));
    loadingProfile_ = wasLoading;
}

void Tmainform::LoadIni() {
    // The first item added to an empty box also becomes its text, which would count as choosing
    // that profile. The flag covers only the filling; ReadProfile then loads the last one used by
    // name.
    const bool wasLoading = loadingProfile_;
    loadingProfile_ = true;
    for (const std::string& name : ReadProfileList(IniSettings1))
        profilecombo->addItem(qs(name));
    loadingProfile_ = wasLoading;
    ReadProfile(ReadLastProfileName(IniSettings1));
    // The stored position may come from a larger or another screen, so the window is fitted again
    // after it is applied.
    readwindowpos(IniSettings1, this, "mainform", false);
    FitFormOnScreen(this);
}

void Tmainform::SaveIni() {
    // Written before the test below, so the window's position is kept even when the profile is
    // left alone.
    writewindowpos(IniSettings1, this, "mainform");
    // A stored profile run from the command line stays as it is stored, unless saved by hand.
    if (keepStoredProfile_ &&
        IndexOfProfile({loadedProfile_}, profilecombo->currentText().toStdString()) == 0)
        return;
    SaveProfile(profilecombo->currentText().toStdString());
}

// Loads a stored profile and makes it the unedited state. The job result on show goes too, since
// it belongs to the fields that were there before. The vd:: prefix reaches the function that reads
// the settings; without it the call would name this method.
void Tmainform::ReadProfile(const std::string& profilename) {
    setProfileText(profilename);
    shownProfileText_ = qs(profilename);
    setFields(vd::ReadProfile(IniSettings1, profilename));
    loadedProfile_ = profilename;
    // Read back from the controls, not taken from the stored values: a control may alter what it
    // is given, for example cut a path at its maximum length, and that must not count as an edit
    // by the user.
    loadedFields_ = fields();
    clearJobResult();
}

// Used when the settings are saved at the end. Unlike saveFieldsAs it adds nothing to the list in
// the box and does not renew loadedFields_.
void Tmainform::SaveProfile(const std::string& profilename) {
    if (Trim(profilename).empty())
        setProfileText(UntitledProfileName);
    vd::SaveProfile(IniSettings1, profileList(), profilename, fields());
}

void Tmainform::DeleteProfile(const std::string& profilename) {
    std::vector<std::string> list = profileList();
    // The row is looked up before the settings are changed. When nothing was deleted the method
    // returns and the box keeps its entry, so the list and the settings go on agreeing.
    const int index = IndexOfProfile(list, profilename);
    if (!vd::DeleteProfile(IniSettings1, list, profilename))
        return;
    // Removing the current entry makes the box show a neighbouring one, which would load that
    // profile; the flag stays set until the text is cleared.
    const bool wasLoading = loadingProfile_;
    loadingProfile_ = true;
    profilecombo->removeItem(index);
    profilecombo->setEditText("");
    loadingProfile_ = wasLoading;
}

// Saves the fields under a name and makes them the unedited state. The Save button uses it, and so
// does switching profiles; in the second case the box already shows the next profile's name, so
// the text found in the box is put back after adding an entry.
void Tmainform::saveFieldsAs(const std::string& profilename) {
    const std::string name = profileShownAs(profilename);
    if (IndexOfProfile(profileList(), name) < 0) {
        // Adding the first item would put it into the box's text.
        const QString shown = profilecombo->currentText();
        const bool wasLoading = loadingProfile_;
        loadingProfile_ = true;
        profilecombo->addItem(qs(name));
        profilecombo->setEditText(shown);
        loadingProfile_ = wasLoading;
    }
    // The list is read again here, after a new name has been added, so the saved list holds it.
    vd::SaveProfile(IniSettings1, profileList(), name, fields());
    // Reached only when the save did not throw. After a failed save the fields still count as
    // edited, and the next switch asks again.
    loadedProfile_ = name;
    loadedFields_ = fields();
    ui().setStatus("Profile \"" + name + "\" saved");
}

bool Tmainform::fieldsEdited() const {
    // The percentage is one setting for every profile, not an edit of this one.
    ProfileFields now = fields();
    // Loaded with 3 and now at 5, the copy gets 3 as well, so a change of the percentage alone
    // gives false, while a changed path gives true.
    now.recovpercent = loadedFields_.recovpercent;
    return now != loadedFields_;
}

void Tmainform::saveprofilebtnClick() {
    reportErrors([this] {
        // A blank name is saved, and listed, as "Untitled": an empty entry would be no profile.
        const std::string name = profileShownAs(profilecombo->currentText().toStdString());
        setProfileText(name);
        shownProfileText_ = qs(name);
        saveFieldsAs(name);
    });
}

void Tmainform::sSpeedButton2Click() {
    reportErrors([this] {
        const std::string name = profilecombo->currentText().toStdString();
        // Only a stored name can be deleted. Some other text in the box ends here without a
        // question.
        if (IndexOfProfile(profileList(), name) < 0)
            return;
        if (!ui().QueryYesNo("Delete profile \"" + name + "\"?",
                             "Its settings are removed, and the fields return to their defaults."))
            return;
        DeleteProfile(name);
        // The fields start over from a fresh ProfileFields, except for two values that belong to
        // no single profile: the recovery percentage and the default online address.
        ProfileFields defaults;
        defaults.recovpercent = recovpercent;
        defaults.onlinedrive = ReadDefaultOnlineDriveURL(IniSettings1);
        setFields(defaults);
        // DeleteProfile has emptied the box, so the remembered text is emptied to match, and no
        // profile counts as loaded. Taking fields() as the unedited state lets the next profile
        // load without a question.
        shownProfileText_.clear();
        loadedProfile_.clear();
        loadedFields_ = fields();
        clearJobResult();
        ui().setStatus("Profile \"" + name + "\" deleted");
    });
}

// Called for each change of the box's text. It loads a profile as soon as the text is a stored
// name other than the loaded one, and asks first when the fields were edited. Changes made by
// code, and those before the window is shown, are ignored.
void Tmainform::profilecomboChange() {
    if (loadingProfile_ || !isVisible())
        return;
    // The text to return to on Cancel, which need not be a profile's name. When "Home" is typed,
    // the call for "Hom" stores that text and finds no profile; the call for "Home" then has "Hom"
    // in before.
    const QString before = shownProfileText_;
    shownProfileText_ = profilecombo->currentText();
    const std::string name = shownProfileText_.toStdString();
    const std::vector<std::string> list = profileList();
    const int index = IndexOfProfile(list, name);
    // Not a stored name, or the profile shown already (opening the list, picking the same
    // entry): nothing to load, and the edits stay.
    if (index < 0 || index == IndexOfProfile(list, loadedProfile_))
        return;
    reportErrors([&] {
        if (fieldsEdited()) {
            const std::string from = profileShownAs(loadedProfile_);
            switch (ui().QueryYesNoCancel("Save the changes to profile \"" + from + "\"?",
                                          "The fields were changed since \"" + from +
                                              "\" was loaded or saved. Switching to \"" + name +
                                              "\" without saving loses the changes.")) {
            case mrYes:
                // Saved under the loaded profile's name, since the box already shows the new one.
                // If the save throws, ReadProfile below is not reached, so the edits stay in the
                // fields.
                saveFieldsAs(loadedProfile_);
                break;
            case mrNo:
                break;
            default:
                // Goes through setProfileText, so returning to the old text is not itself taken
                // for a choice of profile.
                setProfileText(before.toStdString());
                shownProfileText_ = before;
                return;
            }
        }
        ReadProfile(name);
    });
}

// Showing and closing.

void Tmainform::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. Only showings asked for by the program go on from here.
    if (event->spontaneous())
        return;
    // The frame is known only now; the window fits on the screen with it.
    FitFormOnScreen(this);
    if (deferredRunStarted_)
        return;
    // Only the first showing starts the deferred run; showing the window again never repeats it.
    deferredRunStarted_ = true;
    createincrembtn->setFocus();
    if (automation_.run)
        cmdlineruntimer->start();
}

// Returns whether closing may go on. Yes and No both let it, and Yes saves first; any other answer
// keeps the window open.
bool Tmainform::FormCloseQuery() {
    const QString name = profilecombo->currentText();
    // A blank name is saved as "Untitled" without a question: it is no new profile.
    if (name.trimmed().isEmpty())
        return true;
    // The names are compared exactly, so a text that differs only in its blanks or its letter case
    // is asked about as new.
    for (int i = 0; i < profilecombo->count(); ++i)
        if (profilecombo->itemText(i) == name)
            return true;
    switch (ui().QueryYesNoCancel("New profile name has been detected",
                                  "  \"" + name.toStdString() +
                                      "\"\n\nDo you want to save this profile?")) {
    case mrYes:
        saveprofilebtnClick();
        return true;
    case mrNo:
        return true;
    default:
        return false;
    }
}

// Returns false whenever a job runs, even after Yes: the job is still on the call stack and uses
// this window. Yes only sets closeAfterJob_ and asks the job to stop, and createincrembtnClick
// closes the window once Run has returned.
bool Tmainform::mayCloseDuringJob() {
    if (!job_ || !job_->IsRunning())
        return true;
    if (ui().QueryYesNo("The archive job is still running",
                        "Cancel the job and close Vardock? A new archive it is writing is "
                        "removed; an archive it is updating stays as it was.")) {
        closeAfterJob_ = true;
        cancelJob();
    }
    return false;
}

// Only leaves the request in stop_. The job ends when it notices, so the button still reads Cancel
// after this returns. Without a running job it does nothing, and Escape is harmless then.
void Tmainform::cancelJob() {
    if (!job_ || !job_->IsRunning())
        return;
    stop_.Request();
    ui().setStatus(" Cancelling . . .");
}

void Tmainform::closeEvent(QCloseEvent* event) {
    // The window never goes while its job goes on.
    if (!mayCloseDuringJob()) {
        event->ignore();
        return;
    }
    // The question about a new profile name is left out when an unattended run ends the program,
    // as nobody may be there to answer it, and when the window has been shut down already.
    if (!destroyed_ && !unattendedEnd_ && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormDestroy();
    event->accept();
}

void Tmainform::FormDestroy() {
    if (destroyed_)
        return;
    // Set before the steps below, because closing the help and quitting the application can bring
    // another close event here; the saving and the quitting must happen once.
    destroyed_ = true;
    cmdlineruntimer->stop();
    // An error in saving is shown, but the shutdown goes on with the steps after it.
    reportErrors([this] { SaveIni(); });
    if (ssHelpDialog1 && ssHelpDialog1->Dialog())
        ssHelpDialog1->Dialog()->close();
    services_.quitApplication();
}

// The job and the commands around it.

void Tmainform::createincrembtnClick(QObject* sender) {
    // The running job's button is its Cancel.
    if (job_->IsRunning() && sender == runningJobButton_) {
        cancelJob();
        return;
    }
    // Runs the whole job inside this call. The job handles window events meanwhile, so this method
    // can be entered again by a click while an outer call is still waiting in Run.
    reportErrors([&] {
        const JobMode mode = sender == createbasebtn ? JobMode::Base : JobMode::Incremental;
        // The settings are copied out of the fields once, before the job starts; what the user
        // edits during the run does not reach this job.
        const JobSettings settings = JobSettingsOf(fields(), automation_.run, automation_.quit);
        if (!job_->IsRunning()) {
            // The last job's outcome goes with its result, or a job refused at its first
            // question would seem to have ended as that one did.
            clearJobResult();
            ui().setStatus("");
        }
        auto* button = qobject_cast<QPushButton*>(sender);
        // False when the other job button is clicked during a run. That inner call must not reset
        // stop_, which would lose a cancel request, nor change the captions that belong to the
        // outer call; it leaves the answer to Run.
        const bool starts = !job_->IsRunning() && button;
        if (starts) {
            // Clears a request left by a cancelled job; otherwise the new one would start already
            // stopped.
            stop_.Reset();
            runningJobButton_ = button;
            runningJobCaption_ = button->text();
            button->setText("&Cancel");
        }
        const JobResult result = job_->Run(ui(), mode, settings);
        if (starts) {
            button->setText(runningJobCaption_);
            runningJobButton_ = nullptr;
        }
        // The user agreed to close while the job ran. The window goes now without showing the
        // result, and the flag is cleared first, so a close that the user then refuses is not
        // tried again after the next job.
        if (closeAfterJob_) {
            closeAfterJob_ = false;
            close();
            return;
        }
        // A refused job leaves the result panel alone; its outcome is not reported as that of a
        // job that ran.
        if (!result.refused)
            showJobResult(mode, settings, result);
        if (!result.acceptedOutputName.empty())
            incremarchivenameed->setText(qs(result.acceptedOutputName));
        if (result.quitProgram) {
            // Has to be set before close, as closeEvent runs inside that call and reads it to
            // leave out the question about the profile name.
            unattendedEnd_ = true;
            close();
        }
    });
}

// A range of 0 to 0 is Qt's way to show a busy bar without a percentage. The next status with
// another text finds the maximum 0 and brings back 0 to 100. The PAR2 step is known only by its
// exact text, so the job has to send Par2StepStatus unchanged.
void Tmainform::statusShown(const std::string& text) {
    // The PAR2 tool says nothing of its progress: the bar shows that work goes on.
    if (text == Par2StepStatus) {
        pb->setRange(0, 0);
        pb->setVisible(true);
    } else if (pb->maximum() == 0) {
        pb->setRange(0, 100);
    }
}

// Hiding the bar also ends the busy display, so the next job begins with a bar that counts to 100
// even if no other status followed the PAR2 step.
void Tmainform::progressShown(bool visible) {
    if (!visible)
        pb->setRange(0, 100);
    pb->setVisible(visible);
}

// Fills the result panel in one of three ways: a note that there was nothing to add, no panel when
// no archive was written, or a summary. The summary begins with the archive, file count and time,
// and adds a line for a shortfall only where the result reports one.
void Tmainform::showJobResult(JobMode mode, const JobSettings& settings, const JobResult& result) {
    if (result.nothingToAdd) {
        resultpanel->setText("No new or changed files to add: no archive was written, only the "
                             "state record a restore of this day needs.");
        resultpanel->show();
        return;
    }
    if (!result.archiveWritten || result.outputName.empty()) {
        clearJobResult();
        return;
    }
    // The written file's own extension decides, in any letter case, and not the base archive's. It
    // also chooses below between PAR2 files beside the archive and a recovery record inside it.
    const bool zip = UpperExtension(result.outputName) == ".ZIP";
    std::string text =
        std::string(mode == JobMode::Base ? "Base" : "Incremental") + " " + (zip ? "ZIP" : "RAR") +
        " archive written" + (result.partial() ? ", but incomplete" : "") + "\n" +
        result.outputName +
        "\n\nFiles added: " + FormatNumber(0, static_cast<double>(result.filesAdded)) + " (" +
        SizeText(result.bytesCollected) + ")";
    const std::time_t now = clock_ ? clock_() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The text takes 19 characters, as in "2024-05-06 07:08:09", and a closing zero, so 32 is
    // enough.
    char finished[32];
    std::strftime(finished, sizeof finished, "%Y-%m-%d %H:%M:%S", &local);
    text += "\nFinished: " + std::string(finished);
    if (settings.recovery && zip) {
        // The number comes from the set that ExistingPar2Set finds for this archive now. After a
        // failure it is not asked, so files it might still find are not reported as made.
        const size_t made =
            result.recoveryFilesFailed ? 0 : ExistingPar2Set(result.outputName).size();
        text += result.recoveryFilesFailed ? std::string("\nPAR2 recovery files: none made")
                                           : "\nPAR2 recovery files made: " + std::to_string(made);
    } else if (settings.recovery) {
        text += "\nRecovery record: " + std::to_string(settings.recovpercent) +
                "% inside the RAR archive";
    }
    if (result.pathsLeftOut > 0)
        text += "\nLeft out: " + FormatNumber(0, static_cast<double>(result.pathsLeftOut)) + " " +
                Plural(static_cast<int64_t>(result.pathsLeftOut), "file", "s") +
                " that could not be read";
    if (result.filesChangedWhileRead > 0)
        text += "\nChanged while read: " +
                FormatNumber(0, static_cast<double>(result.filesChangedWhileRead)) + " " +
                Plural(static_cast<int64_t>(result.filesChangedWhileRead), "file", "s");
    if (result.archiveIncomplete)
        text += "\nRAR left some files out";
    if (result.stateRecordFailed)
        text += "\nNo state record beside the archive";
    resultpanel->setText(qs(text));
    resultpanel->show();
}

// The panel is hidden as well as emptied, so that no empty frame is left beside the settings.
void Tmainform::clearJobResult() {
    resultpanel->clear();
    resultpanel->hide();
}

// Goes through the same handler as a click, with the button that belongs to the wanted mode, so an
// unattended job also gets a Cancel button and the same ending. The run flag may have been cleared
// by a password error in FormCreate.
void Tmainform::cmdlineruntimerTimer() {
    cmdlineruntimer->stop();
    if (automation_.run)
        createincrembtnClick(DeferredRunMode(automation_) == JobMode::Base ? createbasebtn
                                                                           : createincrembtn);
}

void Tmainform::openFolderOf(const QLineEdit* field) {
    const std::string name = text(field);
    if (Trim(name).empty())
        return;
    // The archive itself need not exist yet; only its folder is opened and has to be there.
    const std::string folder = ExtractFilePath(name);
    if (!IsExistingFolder(folder)) {
        ui().MessageOK("Folder not found:", folder);
        return;
    }
    std::string errorText;
    if (!services_.shellOpen(folder, errorText))
        ui().MessageOK("The folder cannot be opened:", folder + "\n\n" + errorText);
}

void Tmainform::sSpeedButton3Click() {
    openFolderOf(origarchivefileed);
}

void Tmainform::openfolderbtnClick() {
    openFolderOf(incremarchivenameed);
}

void Tmainform::googledrivebtnClick() {
    // The trimmed address is the one tested and opened, so a field of blanks does nothing.
    const std::string address = Trim(text(onlinedriveedit));
    if (address.empty())
        return;
    std::string errorText;
    if (!services_.shellOpen(address, errorText))
        ui().MessageOK("The address cannot be opened:", address + "\n\n" + errorText);
}

void Tmainform::sSpeedButton1MouseDown() {
    pwed->setEchoMode(QLineEdit::Normal);
}

void Tmainform::sSpeedButton1MouseUp() {
    pwed->setEchoMode(QLineEdit::Password);
}

// Runs for the user's clicks and also when setFields changes the box. The percentage is only
// disabled, not changed, so it is back when recovery is checked again.
void Tmainform::recoverycbClick() {
    const bool on = recoverycb->isChecked();
    recoverypercentcb->setEnabled(on);
    percentlabel->setEnabled(on);
}

void Tmainform::recoverypercentcbClick() {
    // The reverse of the step in FormCreate: the third entry has index 2 and means 3 percent.
    recovpercent = recoverypercentcb->currentIndex() + 1;
}

// Starts ruvelin from this program's own folder with the present fields, saved or not. Empty
// fields are left out of the command line, and ruvelin then keeps the value it last remembered for
// them.
void Tmainform::recoverybtnClick() {
    const std::string program = JoinPath(AppPath, "ruvelin");
    if (!IsExistingFile(program)) {
        ui().MessageOK("File not found:", program);
        return;
    }
    // Each option and value is an argument of its own, so a path with blanks in it needs no
    // quotes.
    std::vector<std::string> argv = {program};
    for (const auto& [option, field] : {std::pair<const char*, QLineEdit*>{"-rarexe", rarexeed},
                                        {"-origarchive", origarchivefileed}}) {
        if (!field->text().isEmpty()) {
            argv.push_back(option);
            argv.push_back(text(field));
        }
    }
    // The password goes in the environment, where other users cannot read it as they could a
    // -pw argument.
    std::vector<std::string> environment;
    if (!pwed->text().isEmpty())
        environment.push_back(RecoveryPasswordEntry(text(pwed)));
    std::string errorText;
    // A negative result means that the program did not start, and errorText then says why.
    if (services_.startProgram(argv, errorText, environment) < 0)
        ui().MessageOK("The recovery tool cannot be started:", program + "\n\n" + errorText);
}

void Tmainform::restoremenuitemClick() {
    // The form is created at the first use and kept, with this window as its owner. It gets the
    // interface from the services, which may be null, and not windowUi_, so what it reports there
    // does not pass through statusShown.
    if (!restoreform) {
        restoreform = new Trestoreform(services_.ui, this);
        // A job started from the main window during a restore would run inside its event loop.
        restoreform->setWindowModality(Qt::WindowModal);
    }
    restoreform->show();
    restoreform->raise();
    // Done at every opening, as the fields may have changed since the last one, and after showing
    // the form, so that an error in reading the backup set appears with the form already open.
    reportErrors(
        [this] { restoreform->setJob(text(origarchivefileed), text(pwed), text(rarexeed)); });
}

void Tmainform::helpbtnClick() {
    // Remembered so that FormDestroy can close the help along with the main window.
    ssHelpDialog1 = ShowVardockHelp(this, services_.ui);
}

void Tmainform::aboutbtnClick() {
    Taboutform about(this);
    about.exec();
}

void Tmainform::excludeddirsbtnClick() {
    // The form is reused, so its list is filled from the field each time; entries left from a
    // cancelled opening are replaced.
    excludedirectoriesform->setEntries(SplitText(text(excludedirsed), ","));
    if (IsExistingFolder(text(pathed)))
        excludedirectoriesform->defaultsearchdir = pathed->text();
    // The field changes only after OK. Cancel leaves its text exactly as typed.
    if (excludedirectoriesform->exec() == QDialog::Accepted)
        excludedirsed->setText(qs(JoinWithCommas(excludedirectoriesform->entries())));
}

} // namespace vd
