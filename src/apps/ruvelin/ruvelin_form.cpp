/*
 * Builds a fixed-size window for checking, repairing and deliberately damaging an archive, and
 * keeps it responsive while a command works. Start-up makes the controls, then fills them from the
 * saved settings and after that from the command line and the environment, so the later sources
 * win. The command buttons go through runCommand, which calls the work directly and relies on the
 * window's events being handled meanwhile. Cancelling and closing therefore just leave marks in
 * stop_ and closeAfterCommand_, which the work and runCommand act on later. Shut-down saves the
 * settings while the controls still exist.
 */
#include "ruvelin_form.h"

#include "arg_parser.h"
#include "control_settings.h"
#include "damage_tools.h"
#include "file_name_edit.h"
#include "file_utils.h"
#include "form_placement.h"
#include "message_boxes.h"
#include "par2_tool.h"
#include "password_handoff.h"
#include "qt_user_interface.h"
#include "repair.h"
#include "ss_memo_dialog.h"
#include "user_interface.h"
#include "verify.h"
#include "verify_zip.h"
#include "window_settings.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace vd {

namespace {

// The window was laid out at 120 pixels per inch; Qt's pixels are 1/96 inch, so every measure is
// scaled by 96/120 and the window keeps its size on the screen at any scale factor.
int scaled(int designPixels) {
    // Adding 2 before the division by 5 rounds to the nearest pixel for the non-negative measures
    // used here: 26 gives 106 / 5 = 21, where plain truncation of 20.8 would give 20.
    return (designPixels * 4 + 2) / 5;
}

QRect designRect(int left, int top, int width, int height) {
    // Each measure is rounded on its own, so edges that meet in the design can end a pixel apart:
    // 658 + 93 gives 526 + 74 = 600, while 50 + 701 gives 40 + 561 = 601.
    return {scaled(left), scaled(top), scaled(width), scaled(height)};
}

// A font given by its pixel height at 120 pixels per inch.
QFont designFont(const char* family, int designPixels) {
    QFont font{QString::fromLatin1(family)};
    // One inch is 72 points, so a height of 15 becomes 9 points and one of 16 becomes 9.6; the
    // fraction is why the size is set as a floating-point value.
    font.setPointSizeF(designPixels * 72.0 / 120.0);
    return font;
}

// The width a push button needs to show its caption whole with a character's room on either side
// (the style's own size hint asks for a minimum width as well, which the design does not keep).
int captionWidth(const QPushButton& button) {
    // Measures with the button's present font, so the font must be in place before this is called.
    const QFontMetrics metrics = button.fontMetrics();
    return metrics.horizontalAdvance(button.text()) + 2 * metrics.averageCharWidth() +
           2 * button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
}

// The same list serves loading and saving, so what FormDestroy writes is what the next FormCreate
// looks for.
const std::vector<std::string> controlProperties{"text", "checked"};

QStringList droppedFiles(const QMimeData* mime) {
    // Keeps the order of the drag and leaves out addresses that are not local files. Missing data
    // gives an empty list, which acceptFileDrag takes as nothing to accept.
    QStringList files;
    if (mime)
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

// Takes a drag of local files that may be copied or linked, as a copy where it can.
bool acceptFileDrag(QDropEvent* event) {
    // Enter, move and drop events all derive from QDropEvent, so one test serves all three
    // handlers and they cannot disagree about what the window takes.
    const Qt::DropActions usable = event->possibleActions() & (Qt::CopyAction | Qt::LinkAction);
    if (!usable || droppedFiles(event->mimeData()).isEmpty())
        return false;
    // A source that offers move and copy but proposes move leaves only copy in usable, so the
    // proposal is overridden. Accepting it as it stands could let the source delete the user's
    // file after the drop.
    if (usable & event->proposedAction())
        event->acceptProposedAction();
    else {
        event->setDropAction(usable & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
        event->accept();
    }
    return true;
}

} // namespace

TForm1::TForm1(UserInterface& ui, const std::vector<std::string>& args, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui_(ui) {
    // The order matters: FormCreate clears and fills the controls that createControls makes, and
    // the notes window needs ui_, which is already bound by then.
    createControls();
    FormCreate(args);
}

TForm1::~TForm1() {
    // Runs in the destructor's body because QWidget's own destructor deletes the child controls
    // afterwards, and their texts are still to be saved.
    FormDestroy();
}

// Every control is made with this window as its parent, so Qt deletes them with it and the member
// pointers own nothing.
void TForm1::createControls() {
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(scaled(794), scaled(355));
    // Set before any control is made: the labels size themselves and the buttons measure their
    // captions with the font they inherit from the window.
    setFont(designFont("Segoe UI", 15));

    auto label = [this](const char* name, const char* text, int left, int top) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        l->move(scaled(left), scaled(top));
        l->adjustSize();
        return l;
    };
    // The fields are black on white whatever the desktop's colours, and take no drops: a file
    // dropped on them goes to the window like one dropped anywhere else.
    auto field = [](QLineEdit* edit, const char* name, const QRect& place) {
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(place);
        edit->setFont(designFont("Tahoma", 15));
        QPalette colours = edit->palette();
        colours.setColor(QPalette::Text, Qt::black);
        colours.setColor(QPalette::Base, Qt::white);
        edit->setPalette(colours);
        edit->setAcceptDrops(false);
    };
    // A button widens to the right when the desktop's font would cut its caption.
    auto button = [this](const char* name, const char* text, const QRect& place) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(place);
        // Widening happens to the right only, so the left edges keep to the design; a caption that
        // fits leaves the design width unchanged.
        b->resize(std::max(place.width(), captionWidth(*b)), place.height());
        b->setAutoDefault(false);
        return b;
    };

    Label1 = label("Label1", "Archive file (.ZIP or .RAR):", 50, 25);
    archiveed = new FileNameEdit(this);
    field(archiveed, "archiveed", designRect(50, 49, 701, 26));
    archiveed->setMaxLength(MaxPathLength);
    // The slot uses rarexeed, which is made further down, so the archive's text must not change
    // before that. The first change can come from FormCreate.
    connect(archiveed, &QLineEdit::textChanged, this, &TForm1::archiveedChange);

    Label7 = label("Label7", "Path to RAR.EXE (only if archive is a .RAR file):", 50, 101);
    rarexeed = new FileNameEdit(this);
    field(rarexeed, "rarexeed", designRect(50, 125, 701, 30));
    rarexeed->setMaxLength(MaxPathLength);
    rarexeed->setFilter(QStringLiteral("RAR.EXE (rar RAR.EXE rar.exe);;All files (*)"));

    Label8 = label("Label8", "Password:", 50, 185);
    pwed = new QLineEdit(this);
    field(pwed, "pwed", designRect(50, 209, 701, 28));
    pwed->setEchoMode(QLineEdit::Password);
    // The property takes a character code, and 42 is the asterisk.
    pwed->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("Show"));
    sSpeedButton1->setToolTip(QStringLiteral("Click to show password"));
    sSpeedButton1->setGeometry(designRect(690, 239, 61, 25));
    // Without focus of its own, the button leaves the cursor in the password field while the
    // password is looked at.
    sSpeedButton1->setFocusPolicy(Qt::NoFocus);
    // Pressed and released are used instead of clicked, so the password can be read just while the
    // button is held down.
    connect(sSpeedButton1, &QToolButton::pressed, this, &TForm1::sSpeedButton1MouseDown);
    connect(sSpeedButton1, &QToolButton::released, this, &TForm1::sSpeedButton1MouseUp);

    damagarchiveebtn =
        button("damagarchiveebtn", "Damage Archive file", designRect(50, 294, 161, 41));
    damagarchiveebtn->setToolTip(
        QStringLiteral("For trying Repair: changes bytes of the archive on purpose, after asking"));
    damageparbtn = button("damageparbtn", "Damage PAR2 file", designRect(240, 294, 161, 41));
    damageparbtn->setToolTip(QStringLiteral(
        "For trying Repair: changes bytes of the archive's PAR2 file on purpose, after asking"));
    verifybtn = button("verifybtn", "Verify", designRect(540, 294, 94, 41));
    verifybtn->setToolTip(QStringLiteral("Verify an archive"));
    repairbtn = button("repairbtn", "Repair", designRect(658, 294, 93, 41));
    repairbtn->setToolTip(QStringLiteral("Repair a damaged archive"));
    connect(damagarchiveebtn, &QPushButton::clicked, this, &TForm1::damagarchiveebtnClick);
    connect(damageparbtn, &QPushButton::clicked, this, &TForm1::damageparbtnClick);
    connect(verifybtn, &QPushButton::clicked, this, &TForm1::verifybtnClick);
    connect(repairbtn, &QPushButton::clicked, this, &TForm1::repairbtnClick);

    busylabel = new QLabel(this);
    busylabel->setObjectName(QStringLiteral("busylabel"));
    busylabel->setGeometry(designRect(50, 252, 200, 24));
    busylabel->hide();
    busybar = new QProgressBar(this);
    busybar->setObjectName(QStringLiteral("busybar"));
    busybar->setGeometry(designRect(250, 254, 420, 20));
    // An equal minimum and maximum of 0 puts the bar into Qt's busy mode, which moves without a
    // percentage.
    busybar->setRange(0, 0);
    busybar->setTextVisible(false);
    busybar->hide();

    // The everyday commands come first; the damage commands, for trying Repair, last.
    // Ctrl+Q closes the window, as in the archiver (refused while a command runs).
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    // Goes through close() and so through closeEvent, where a running command is dealt with.
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    // Escape cancels a running Verify or Repair, as its Cancel button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TForm1::cancelCommand);

    // Every control in the list must exist by now. The Show button is absent because it takes no
    // focus.
    SetTabOrderWithBrowseButtons(
        {archiveed, rarexeed, pwed, verifybtn, repairbtn, damagarchiveebtn, damageparbtn});

    // One notes window serves all reports. The size, title and read-only state given here are
    // starting values that showReport replaces before each showing.
    memodlg = new TssMemoDialog(ui_, this);
    memodlg->setObjectName(QStringLiteral("memodlg"));
    memodlg->setTitle(QStringLiteral("Notes"));
    memodlg->setFormLeft(0);
    memodlg->setFormTop(0);
    memodlg->setFormWidth(458);
    memodlg->setFormHeight(352);
    memodlg->setPosition(TssMemoDialog::poScreenCenter);
    memodlg->setMaxLength(0);
    memodlg->setFont(designFont("Calibri", 16));
    memodlg->setReadOnly(false);
    memodlg->setModal(true);
    memodlg->setScaled(true);
    memodlg->setShowHint(false);
    memodlg->setAutoScroll(false);
    memodlg->setManualScale(false);
    memodlg->setScaleAmt(1.0);
    memodlg->setShowSearchPrompt(false);
    memodlg->setShowHelpButton(false);

    // Must come before FormCreate, which builds the path of the settings file from CompanyName().
    IniSettings1.setCompanyName("QuenfoldSoftware");
    IniSettings1.setProductName("ruvelin");
}

void TForm1::FormCreate(const std::vector<std::string>& args) {
    // The application's title, which message boxes show as their caption. Not the display name:
    // Qt would append that to the title of every other window, the notes window's too.
    QCoreApplication::setApplicationName(QStringLiteral("Ruvelin"));
    setWindowTitle(QStringLiteral("Ruvelin"));
    archiveed->clear();
    rarexeed->clear();
    pwed->clear();
    CenterFormOnScreen(this);
    SetAppPath();
    // The archiver's own settings folder, so that both programs keep their settings side by side.
    IniSettings1.setIniFileName(
        JoinPath(JoinPath(JoinPath(GetAppDataFolder(), IniSettings1.CompanyName()), "Vardock"),
                 "Ruvelin.ini"));
    readwindowpos(IniSettings1, this, "mainform", false);
    // Comes after the stored position is read, since that position may belong to a screen
    // arrangement that no longer exists.
    FitFormOnScreen(this);
    try {
        // A failure here is reported and start-up goes on, so the values of the command line still
        // reach the fields.
        LoadControls(IniSettings1, this, controlProperties, {});
    } catch (const std::exception& e) {
        ui_.ShowError(e.what());
    }

    commandLineRarExe_.clear();
    commandLineArchive_.clear();
    commandLinePassword_.clear();
    // The first entry is the program itself, so a list of one holds no arguments to parse.
    if (args.size() > 1) {
        const TCLArgParser parser(args);
        commandLineRarExe_ = parser.GetArg("rarexe");
        commandLineArchive_ = parser.GetArg("origarchive");
        commandLinePassword_ = parser.GetArg("pw");
    }
    // The archiver hands its password over in the environment; a -pw of the user's own wins.
    const std::string handedPassword = TakeRecoveryPassword();
    // The handed-over password is fetched in either case but used only when -pw gave nothing.
    if (commandLinePassword_.empty())
        commandLinePassword_ = handedPassword;
    // Empty values are skipped here and below, so an argument that was not given leaves the
    // remembered text in place.
    if (!commandLineRarExe_.empty())
        rarexeed->setText(QString::fromStdString(commandLineRarExe_));
    if (!commandLineArchive_.empty())
        archiveed->setText(QString::fromStdString(commandLineArchive_));
    if (!commandLinePassword_.empty())
        pwed->setText(QString::fromStdString(commandLinePassword_));
    setAcceptDrops(true);
}

void TForm1::FormDestroy() {
    setAcceptDrops(false);
    // The password is never written to the disk.
    try {
        // Catching the error matters twice: an exception leaving a destructor would end the
        // program, and the window's position is still to be written.
        SaveControls(IniSettings1, this, controlProperties, {"memodlg", "pwed"});
    } catch (const std::exception& e) {
        ui_.ShowError(e.what());
    }
    writewindowpos(IniSettings1, this, "mainform");
}

void TForm1::archiveedChange() {
    // The extension is compared in capitals, so "backup.rar" enables the field as "BACKUP.RAR"
    // does. Disabling keeps the text, which is there again when a RAR archive is chosen.
    rarexeed->setEnabled(UpperExtension(archiveed->text().toStdString()) == ".RAR");
}

void TForm1::sSpeedButton1MouseDown() {
    pwed->setEchoMode(QLineEdit::Normal);
}

void TForm1::sSpeedButton1MouseUp() {
    pwed->setEchoMode(QLineEdit::Password);
}

RecoveryInputs TForm1::inputs() const {
    // Returns copies, so a command goes on with the values it started with even if another file is
    // dropped on the window meanwhile; that file counts for the next command.
    return {archiveed->text().toStdString(), rarexeed->text().toStdString(),
            pwed->text().toStdString()};
}

void TForm1::runCommand(const QString& doing, const std::function<void()>& command,
                        QPushButton* cancelButton) {
    // Kept before setRunning overwrites it, as the button has to get its own caption back at the
    // end.
    const QString caption = cancelButton ? cancelButton->text() : QString();
    auto setRunning = [&](bool running) {
        // Without a cancel button the comparison matches no control, so everything is disabled.
        // With one, that single button stays usable.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 archiveed, rarexeed, pwed, damagarchiveebtn, damageparbtn, verifybtn, repairbtn})
            control->setEnabled(!running || control == cancelButton);
        if (cancelButton)
            cancelButton->setText(running ? QStringLiteral("&Cancel") : caption);
        // The loop has just enabled every field, so the rule that ties the RAR path to the
        // archive's extension has to be applied again.
        if (!running)
            archiveedChange();
        busylabel->setText(doing);
        busylabel->setVisible(running);
        busybar->setVisible(running);
        commandRunning_ = running;
        // commandRunning_ with a null cancelButton_ means a command that cannot be stopped;
        // closeEvent and cancelCommand tell the cases apart by this.
        cancelButton_ = running ? cancelButton : nullptr;
    };
    // The messages of the command open in front of this window, whatever the window manager
    // made active meanwhile.
    const MessageOwnerScope owner(this);
    // A request left over from an earlier command would otherwise stop this one at its start.
    stop_.Reset();
    setRunning(true);
    try {
        command();
    } catch (const Cancelled& e) {
        // Closing the window was the point of cancelling: no message holds it up.
        if (!closeAfterCommand_)
            ui_.MessageOK(e.what(), "The command was stopped before it ended; the archive is as "
                                    "it was.");
    } catch (const std::exception& e) {
        ui_.ShowError(e.what());
    }
    // Has to precede close(), because closeEvent refuses to close while commandRunning_ is true.
    setRunning(false);
    // Checked however the command ended, so a command that finished in spite of the request still
    // closes the window.
    if (closeAfterCommand_) {
        closeAfterCommand_ = false;
        close();
    }
}

void TForm1::cancelCommand() {
    // Does nothing when no command runs or when the running one cannot be stopped, so Escape may
    // be pressed at any time. The call returns at once and the controls come back when runCommand
    // ends.
    if (cancelButton_)
        stop_.Request();
}

bool TForm1::confirmDamage(const std::string& caption, const std::string& file) {
    return QueryYesNoCaptioned(
        ui_, caption, "Damage \"" + file + "\" on purpose?",
        "Bytes of this file will be changed in place so that Verify and Repair can be tried. "
        "This cannot be undone: answer Yes only for a copy or a test archive.");
}

void TForm1::verifybtnClick() {
    // The running command's button is its Cancel.
    if (commandRunning_) {
        cancelCommand();
        return;
    }
    runCommand(
        QStringLiteral("Verifying . . ."),
        [this] {
            // The fields are read after runCommand has disabled them. One stop_ goes both to
            // Verify and to the ZIP test, so Cancel reaches whichever is at work, and the ZIP test
            // counts into NumCRCErrors.
            Verify(
                ui_, inputs(),
                [this](UserInterface& ui, const std::string& archive, const std::string& password) {
                    return VerifyZip(ui, archive, password, NumCRCErrors, &stop_);
                },
                [this](const std::string& title, const std::string& text) {
                    showReport(title, text);
                },
                &stop_);
        },
        verifybtn);
}

void TForm1::repairbtnClick() {
    if (commandRunning_) {
        cancelCommand();
        return;
    }
    runCommand(
        QStringLiteral("Repairing . . ."),
        [this] {
            const std::optional<std::string> report = Repair(ui_, inputs(), nullptr, &stop_);
            // An empty result means there is no report to show. The report opens inside the
            // command, so the busy state lasts until showReport returns.
            if (report)
                showReport(RarRepairNotesTitle, *report);
        },
        repairbtn);
}

void TForm1::showReport(const std::string& title, const std::string& text) {
    // Everything is set anew for each report, since the same window may have shown another one
    // before.
    memodlg->setFormWidth(RarRepairNotesWidth);
    memodlg->setFormHeight(RarRepairNotesHeight);
    memodlg->setTitle(QString::fromStdString(title));
    memodlg->setReadOnly(true);
    memodlg->setText(QString::fromStdString(text));
    memodlg->execute();
}

void TForm1::damagarchiveebtnClick() {
    // Copied before the question, so the file named in it is the one changed. The lambda may hold
    // a reference to it because runCommand returns only after the command has ended.
    const std::string archive = archiveed->text().toStdString();
    if (confirmDamage("Damage Archive file", archive))
        runCommand(QStringLiteral("Damaging . . ."),
                   [this, &archive] { DamageArchive(ui_, archive); });
}

void TForm1::damageparbtnClick() {
    const std::string archive = archiveed->text().toStdString();
    // The question names the PAR2 file, while DamagePar2 is given the archive's name.
    if (confirmDamage("Damage PAR2 file", Par2FileName(archive)))
        runCommand(QStringLiteral("Damaging . . ."),
                   [this, &archive] { DamagePar2(ui_, archive); });
}

void TForm1::DropFileTarget1Drop(const QStringList& files) {
    // Setting the text also runs archiveedChange, so the RAR path field follows the dropped file's
    // extension.
    if (!files.isEmpty())
        archiveed->setText(files.first());
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as after minimizing; fitting the window
    // then could move it from where the user put it.
    if (!event->spontaneous())
        FitFormOnScreen(this);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    acceptFileDrag(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    // Decided again on every move, because the proposed action can change with the keys held down.
    acceptFileDrag(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!commandRunning_) {
        QWidget::closeEvent(event);
        return;
    }
    // Ignored first, so the window stays open whatever is answered below; a later close() from
    // runCommand does the closing.
    event->ignore();
    if (!cancelButton_) {
        ui_.MessageOK("Ruvelin is still working",
                      "The window can be closed when the running command has finished.");
        return;
    }
    // Once the user has agreed, further attempts to close ask nothing more while the command winds
    // down.
    if (!closeAfterCommand_ &&
        ui_.QueryYesNo("Ruvelin is still working",
                       "Cancel the running command and close Ruvelin? An archive being repaired "
                       "is left as it was.")) {
        // This event arrives while the command is still being carried out further up the call
        // stack, so the closing is left to runCommand. The mark is set before the request so that
        // runCommand finds it when the command stops.
        closeAfterCommand_ = true;
        cancelCommand();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    if (acceptFileDrag(event))
        DropFileTarget1Drop(droppedFiles(event->mimeData()));
}

} // namespace vd
