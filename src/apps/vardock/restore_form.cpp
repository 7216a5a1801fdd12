/*
 * Lets the user pick a backup set, a point in time and part of its tree, and runs the restore from
 * one dialog. Loading a set fills set_ and the list of points; selecting a point rebuilds the
 * tree, and the tree's check marks become the names handed to RestorePointTo. That call is made
 * inside the button's handler and returns when the run is over, so busy_ tells the handlers
 * reached meanwhile to ask for a stop through stop_ instead of acting as usual. Messages, status
 * and progress go through ui(), either the caller's interface or one built on the dialog's own
 * status and progress bars.
 */
#include "restore_form.h"

#include "archiver_text.h"
#include "file_name_edit.h"
#include "name_text.h"
#include "qt_user_interface.h"
#include "restore_command.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <unordered_map>

namespace vd {

namespace {

// Where each tree item keeps its relative name, as bytes: names need not be UTF-8.
constexpr int PathRole = Qt::UserRole;
// Has the same number as PathRole without a clash: this one is used on the items of the points
// list, the other on those of the file tree.
constexpr int PointRole = Qt::UserRole;

// The overwrite box's entries, in order.
constexpr OverwriteRule overwriteRules[] = {OverwriteRule::Ask, OverwriteRule::Skip,
                                            OverwriteRule::Replace};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string pathOf(const QTreeWidgetItem* item) {
    return item->data(0, PathRole).toByteArray().toStdString();
}

// Items start checked, so an untouched tree means a full restore. With the auto-tristate flag a
// folder that has children takes its state from them, and checking or unchecking it passes down to
// them.
QTreeWidgetItem* makeItem(const std::string& path, const std::string& name, bool folder) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, qs(DisplayName(name)));
    item->setData(0, PathRole, QByteArray::fromStdString(path));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (folder)
        flags |= Qt::ItemIsAutoTristate;
    item->setFlags(flags);
    item->setCheckState(0, Qt::Checked);
    return item;
}

// Gathers the shortest list of names that covers the check marks. A checked folder stands for all
// below it: with x and y both checked in folder a the list gets "a", with x alone it gets "a/x".
// Unchecked branches add nothing.
void collect(const QTreeWidgetItem* item, std::vector<std::string>& names) {
    switch (item->checkState(0)) {
    case Qt::Checked:
        names.push_back(pathOf(item));
        break;
    case Qt::PartiallyChecked:
        for (int i = 0; i < item->childCount(); ++i)
            collect(item->child(i), names);
        break;
    default:
        break;
    }
}

// Shows the items whose name holds the filter text, with the folders above them; a folder that
// matches shows all below it. Returns whether the item stays visible.
bool applyFilter(QTreeWidgetItem* item, const QString& filter, bool parentMatches) {
    // A match is passed down, so everything below a matching folder counts as matching too.
    const bool matches =
        parentMatches || filter.isEmpty() || item->text(0).contains(filter, Qt::CaseInsensitive);
    bool visible = matches;
    // The recursive call stands left of the "or" on purpose. The other way round, the first
    // visible child would end the evaluation and leave its later siblings hidden or shown as the
    // previous filter had them.
    for (int i = 0; i < item->childCount(); ++i)
        visible = applyFilter(item->child(i), filter, matches) || visible;
    item->setHidden(!visible);
    // Opens a folder that is shown only for something below it: with the filter "rep", a folder
    // "docs" holding "report.txt" is expanded so that the match can be seen.
    if (!filter.isEmpty() && visible && !matches)
        item->setExpanded(true);
    return visible;
}

} // namespace

// The controls must exist first, because the dialog's own interface is built on restoresb and
// restorepb.
Trestoreform::Trestoreform(UserInterface* ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    buildControls();
    if (!ui_)
        ownUi_ = std::make_unique<QtUserInterface>(restoresb, restorepb);
}

// Defined here, where the type held by ownUi_ is complete and can be deleted.
Trestoreform::~Trestoreform() = default;

// ownUi_ exists exactly when no interface was given, so one of the two is there once the
// constructor has finished.
UserInterface& Trestoreform::ui() {
    return ui_ ? *ui_ : *ownUi_;
}

// Creates and arranges the controls and connects the signals last, so that setting initial values
// does not run handlers that reach for controls not yet made.
void Trestoreform::buildControls() {
    setObjectName("restoreform");
    setWindowTitle("Restore");
    setSizeGripEnabled(true);

    // The backup set.
    restorebaseed = new FileNameEdit(this);
    restorebaseed->setObjectName("restorebaseed");
    restorebaseed->setKind(FileNameEdit::Kind::OpenFile);
    restorebaseed->setFilter("Base archives (*.zip *.ZIP *.rar *.RAR);;All files (*)");
    restoreloadbtn = new QPushButton("&List points", this);
    restoreloadbtn->setObjectName("restoreloadbtn");
    // An auto-default button becomes the dialog's default while it has the focus; without this,
    // Enter there would no longer belong to restorebtn.
    restoreloadbtn->setAutoDefault(false);
    restorepwed = new QLineEdit(this);
    restorepwed->setObjectName("restorepwed");
    restorepwed->setEchoMode(QLineEdit::Password);
    auto* setRow = new QGridLayout;
    auto* baseLabel = new QLabel("&Base archive:", this);
    baseLabel->setBuddy(restorebaseed);
    auto* pwLabel = new QLabel("&Password:", this);
    pwLabel->setBuddy(restorepwed);
    setRow->addWidget(baseLabel, 0, 0);
    setRow->addWidget(restorebaseed, 0, 1);
    setRow->addWidget(restoreloadbtn, 0, 2);
    setRow->addWidget(pwLabel, 1, 0);
    setRow->addWidget(restorepwed, 1, 1);
    setRow->setColumnStretch(1, 1);

    // The points, newest first.
    restorepointslist = new QTreeWidget(this);
    restorepointslist->setObjectName("restorepointslist");
    restorepointslist->setHeaderLabels({"Date", "Time", "Files", "Size", "Archive"});
    restorepointslist->setRootIsDecorated(false);
    restorepointslist->setUniformRowHeights(true);
    restorepointslist->setSelectionMode(QAbstractItemView::SingleSelection);
    restorepointslist->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    restorepointslist->header()->setStretchLastSection(true);
    auto* pointsBox = new QGroupBox("Points in time", this);
    auto* pointsLayout = new QVBoxLayout(pointsBox);
    pointsLayout->addWidget(restorepointslist);

    // The chosen point's tree.
    restorefilteredit = new QLineEdit(this);
    restorefilteredit->setObjectName("restorefilteredit");
    restorefilteredit->setPlaceholderText("Filter: part of a name");
    restorefilteredit->setClearButtonEnabled(true);
    restoretree = new QTreeWidget(this);
    restoretree->setObjectName("restoretree");
    restoretree->setHeaderLabels({"Name", "Size", "Modified"});
    restoretree->setUniformRowHeights(true);
    restoretree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    restoretree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    restoretree->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    restoretree->header()->setStretchLastSection(false);
    auto* treeBox = new QGroupBox("Files and folders to restore", this);
    auto* treeLayout = new QVBoxLayout(treeBox);
    treeLayout->addWidget(restorefilteredit);
    treeLayout->addWidget(restoretree);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(pointsBox);
    splitter->addWidget(treeBox);
    // Room for the incremental archives' long dated names.
    splitter->setSizes({470, 530});
    splitter->setChildrenCollapsible(false);

    // Where to and how.
    restoreoriginalrb = new QRadioButton("&Original place (/)", this);
    restoreoriginalrb->setObjectName("restoreoriginalrb");
    restorefolderrb = new QRadioButton("&Into the folder:", this);
    restorefolderrb->setObjectName("restorefolderrb");
    // Matches the folder field, which starts enabled; the connection that keeps the two in step is
    // made further down.
    restorefolderrb->setChecked(true);
    restoretargeted = new FileNameEdit(this);
    restoretargeted->setObjectName("restoretargeted");
    restoretargeted->setKind(FileNameEdit::Kind::Folder);
    restoreoverwritecombo = new QComboBox(this);
    restoreoverwritecombo->setObjectName("restoreoverwritecombo");
    // The order must follow overwriteRules, since restorebtnClick uses the entry's index to look
    // up the rule.
    restoreoverwritecombo->addItems(
        {"Ask what to do", "Keep them (list them as skipped)", "Replace them"});
    auto* targetBox = new QGroupBox("Restore to", this);
    auto* target = new QGridLayout(targetBox);
    target->addWidget(restoreoriginalrb, 0, 0, 1, 2);
    target->addWidget(restorefolderrb, 1, 0);
    target->addWidget(restoretargeted, 1, 1);
    auto* overwriteLabel = new QLabel("Existing files that &differ:", targetBox);
    overwriteLabel->setBuddy(restoreoverwritecombo);
    target->addWidget(overwriteLabel, 2, 0);
    target->addWidget(restoreoverwritecombo, 2, 1, Qt::AlignLeft);
    target->setColumnStretch(1, 1);

    // The run and its summary.
    restorebtn = new QPushButton("&Restore", this);
    restorebtn->setObjectName("restorebtn");
    restorebtn->setDefault(true);
    restoreclosebtn = new QPushButton("Close", this);
    restoreclosebtn->setObjectName("restoreclosebtn");
    restoreclosebtn->setAutoDefault(false);
    restorepb = new QProgressBar(this);
    restorepb->setObjectName("restorepb");
    restorepb->setRange(0, 100);
    // The bar is hidden between runs; keeping its space stops the buttons beside it from shifting
    // when it comes and goes.
    QSizePolicy keepPlace = restorepb->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    restorepb->setSizePolicy(keepPlace);
    restorepb->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(restorepb, 1);
    buttons->addWidget(restorebtn);
    buttons->addWidget(restoreclosebtn);
    restoresummarylabel = new QLabel(this);
    restoresummarylabel->setObjectName("restoresummarylabel");
    restoresummarylabel->setWordWrap(true);
    restoresummarylist = new QListWidget(this);
    restoresummarylist->setObjectName("restoresummarylist");
    restoresummarylist->setMaximumHeight(restoresummarylist->sizeHintForRow(0) * 6 + 120);
    restoresb = new QStatusBar(this);
    restoresb->setObjectName("restoresb");
    // The dialog has a size grip of its own, so the status bar's is turned off.
    restoresb->setSizeGripEnabled(false);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(setRow);
    outer->addWidget(splitter, 1);
    outer->addWidget(targetBox);
    outer->addLayout(buttons);
    outer->addWidget(restoresummarylabel);
    outer->addWidget(restoresummarylist);
    outer->addWidget(restoresb);
    resize(QSize(1000, 720).expandedTo(sizeHint()));

    // One connection is enough: the two radio buttons exclude each other, so choosing either
    // toggles restorefolderrb. setBusy applies the same rule when it enables the controls again.
    auto targetChoice = [this] { restoretargeted->setEnabled(restorefolderrb->isChecked()); };
    connect(restorefolderrb, &QRadioButton::toggled, this, targetChoice);
    connect(restoreloadbtn, &QPushButton::clicked, this, &Trestoreform::loadPoints);
    connect(restorebaseed, &QLineEdit::returnPressed, this, &Trestoreform::loadPoints);
    // The tree is filled through this signal alone; loadPoints relies on it when it selects the
    // newest point.
    connect(restorepointslist, &QTreeWidget::itemSelectionChanged, this,
            &Trestoreform::pointChanged);
    connect(restorefilteredit, &QLineEdit::textChanged, this, &Trestoreform::filterChanged);
    connect(restorebtn, &QPushButton::clicked, this, &Trestoreform::restorebtnClick);
    connect(restoreclosebtn, &QPushButton::clicked, this, &Trestoreform::reject);
}

// Prepares the dialog for a job and drops what the previous set left behind. The filter text, the
// target and the overwrite choice are not touched, so they carry over from one opening to the
// next.
void Trestoreform::setJob(const std::string& base, const std::string& password,
                          const std::string& rarProgram) {
    restorebaseed->setText(qs(base));
    restorepwed->setText(qs(password));
    rarProgram_ = rarProgram;
    set_ = RestoreSet{};
    restorepointslist->clear();
    restoretree->clear();
    restoresummarylabel->clear();
    restoresummarylist->clear();
    if (!base.empty())
        loadPoints();
}

void Trestoreform::loadPoints() {
    // Emptied before the list is cleared: clearing can report a changed selection, and
    // pointChanged must then find no point in range rather than read the old set again.
    set_ = RestoreSet{};
    restorepointslist->clear();
    restoretree->clear();
    const std::string base = restorebaseed->text().toStdString();
    if (base.empty())
        return;
    try {
        // When this throws, set_ stays empty, so the lists stay blank and a click on Restore only
        // asks for a point.
        set_ = FindRestorePoints(base);
    } catch (const std::exception& e) {
        ui().MessageOK("The backup set cannot be read.", e.what());
        return;
    }
    // Warnings do not stop the loading; the points that were found are still listed.
    for (const std::string& warning : set_.warnings)
        ui().MessageOK(warning, "");
    QTreeWidgetItem* newest = nullptr;
    // Walks backwards, as set_.points runs from oldest to newest and the list shows the newest on
    // top. The test comes before the decrement: three points give 2, 1, 0, and an empty set gives
    // no pass at all, without the unsigned index wrapping.
    for (size_t i = set_.points.size(); i-- > 0;) {
        const RestorePoint& point = set_.points[i];
        auto* item = new QTreeWidgetItem(restorepointslist);
        item->setText(0, qs(LocalDateText(point.jobTime)));
        item->setText(1, qs(LocalTimeText(point.jobTime)));
        item->setText(2, QString::number(point.files));
        item->setText(3, qs(SizeText(point.totalSize)));
        item->setText(4, qs(PointSourceName(point)));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        // The row number would be the wrong way round: with three points the top row stands for
        // index 2. Keeping the index in the item also makes it independent of the row order.
        item->setData(0, PointRole, static_cast<qulonglong>(i));
        if (!point.unusable.empty())
            item->setToolTip(0, qs("Cannot be restored: " + point.unusable));
        else if (!point.hasArchive)
            item->setToolTip(0, "Nothing new since the base: its files come from the base");
        else if (!point.hasRecord)
            item->setToolTip(0, "No state record: the tree is the base plus this archive");
        if (!newest)
            newest = item;
    }
    // Selecting the item triggers pointChanged, which loads its tree.
    if (newest)
        restorepointslist->setCurrentItem(newest);
}

// Without a current item the result is the number of points, one past the last index. Callers
// compare with the size before they use it, which also covers an empty set.
size_t Trestoreform::chosenPoint() const {
    const QTreeWidgetItem* item = restorepointslist->currentItem();
    if (!item)
        return set_.points.size();
    return static_cast<size_t>(item->data(0, PointRole).toULongLong());
}

void Trestoreform::pointChanged() {
    // Cleared before anything can fail. If the list of files cannot be read the tree stays empty,
    // and restorebtnClick then refuses because nothing is checked.
    restoretree->clear();
    const size_t point = chosenPoint();
    if (point >= set_.points.size())
        return;
    try {
        fillTree(PointTree(set_, point));
    } catch (const std::exception& e) {
        ui().MessageOK("The backup's list of files cannot be read.", e.what());
    }
}

// Builds the tree from flat paths. The map from path to item finds each parent and keeps a folder
// from being made twice, whether it is first met as an entry or as part of a longer path.
void Trestoreform::fillTree(const std::vector<RestoreTreeEntry>& tree) {
    // Items are made detached and added at the end: the view would otherwise update for each.
    std::unordered_map<std::string, QTreeWidgetItem*> items;
    QList<QTreeWidgetItem*> topLevel;
    auto itemFor = [&](const std::string& path, bool folder) -> QTreeWidgetItem* {
        const auto found = items.find(path);
        if (found != items.end())
            return found->second;
        const size_t slash = path.rfind('/');
        // For a name without a slash, npos + 1 wraps to 0 and the whole path becomes the name.
        QTreeWidgetItem* item = makeItem(path, path.substr(slash + 1), folder);
        items.emplace(path, item);
        if (slash == std::string::npos)
            topLevel.append(item);
        else
            items.at(path.substr(0, slash))->addChild(item);
        return item;
    };
    for (const RestoreTreeEntry& entry : tree) {
        // The folders above the backed-up folder are no entries of their own.
        for (size_t slash = entry.path.find('/'); slash != std::string::npos;
             slash = entry.path.find('/', slash + 1)) {
            // Goes from the top down, because itemFor looks up the parent with at(), which throws
            // when it is missing. For "home/ann/a.txt" this makes "home", then "home/ann", and the
            // entry itself follows below.
            if (!items.contains(entry.path.substr(0, slash)))
                itemFor(entry.path.substr(0, slash), true);
        }
        // Returns the existing item when a deeper entry came first and already made this folder;
        // its date is then filled in here.
        QTreeWidgetItem* item = itemFor(entry.path, entry.type == StateEntryType::Folder);
        if (entry.type != StateEntryType::Folder) {
            item->setText(1, qs(SizeText(entry.size)));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
        if (entry.type == StateEntryType::Link)
            item->setToolTip(0, "Symbolic link");
        item->setText(
            2, qs(LocalDateText(entry.mtimeSeconds) + " " + LocalTimeText(entry.mtimeSeconds)));
    }
    // Must come before the expanding and filtering below, since both take effect only on items
    // that belong to a view.
    restoretree->addTopLevelItems(topLevel);
    // Down to the backed-up folder, where the user's own names begin.
    for (QTreeWidgetItem* item =
             restoretree->topLevelItemCount() == 1 ? restoretree->topLevelItem(0) : nullptr;
         item; item = item->childCount() == 1 ? item->child(0) : nullptr)
        item->setExpanded(true);
    // The filter outlives a change of point, so it is applied to the new items. Without a filter
    // they are all visible already.
    if (!restorefilteredit->text().isEmpty())
        filterChanged();
}

// Hiding does not touch the check marks, and selection() does not look at visibility: an item the
// filter hides is still restored while it is checked. An empty filter shows everything again but
// leaves opened folders open.
void Trestoreform::filterChanged() {
    const QString filter = restorefilteredit->text().trimmed();
    for (int i = 0; i < restoretree->topLevelItemCount(); ++i)
        applyFilter(restoretree->topLevelItem(i), filter, false);
}

// An empty result means the whole point, not nothing. A tree without items gives the same empty
// result, so nothingChecked must be asked first, as restorebtnClick does. With "home/docs" checked
// and "home/pics" not, the result is "home/docs" alone.
std::vector<std::string> Trestoreform::selection() const {
    std::vector<std::string> names;
    bool everything = true;
    for (int i = 0; i < restoretree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = restoretree->topLevelItem(i);
        everything = everything && item->checkState(0) == Qt::Checked;
        collect(item, names);
    }
    return everything ? std::vector<std::string>{} : names;
}

// A partly checked folder counts as checked, since something below it is. An empty tree gives
// true.
bool Trestoreform::nothingChecked() const {
    for (int i = 0; i < restoretree->topLevelItemCount(); ++i)
        if (restoretree->topLevelItem(i)->checkState(0) != Qt::Unchecked)
            return false;
    return true;
}

// Starts a restore after checking the point, the check marks and the target in turn. Each refusal
// returns before setBusy, so the dialog stays usable and nothing has to be undone.
void Trestoreform::restorebtnClick() {
    // While a restore runs the button is its Cancel.
    if (busy_) {
        stop_.Request();
        return;
    }
    const size_t point = chosenPoint();
    if (point >= set_.points.size()) {
        ui().MessageOK("Choose a point in time to restore.", "");
        return;
    }
    if (nothingChecked()) {
        ui().MessageOK("Nothing is checked to restore.", "");
        return;
    }
    RestoreOptions options;
    options.target = restoreoriginalrb->isChecked() ? "/" : restoretargeted->text().toStdString();
    if (options.target.empty()) {
        ui().MessageOK("Choose the folder to restore into.", "");
        return;
    }
    // Asked whenever the target is "/", whether it came from the radio button or was typed as the
    // folder.
    if (options.target == "/" &&
        !ui().QueryYesNo("Restore to the original place?",
                         "The files are written back where they were when the backup was made."))
        return;
    // A folder the user named is made, as the console does.
    std::error_code made;
    std::filesystem::create_directories(options.target, made);
    // The error code decides, not the return value: create_directories also returns false, without
    // an error, when the folder already exists.
    if (made) {
        ui().MessageOK("The folder to restore into cannot be made:",
                       options.target + "\n" + made.message());
        return;
    }
    options.only = selection();
    // A combo box with nothing chosen has index -1, which is raised to 0 and so means asking.
    options.overwrite = overwriteRules[std::max(0, restoreoverwritecombo->currentIndex())];
    options.password = restorepwed->text().toStdString();
    options.rarProgram = rarProgram_;
    // The token is reused from run to run, so a Cancel left from the last one is cleared before
    // the engine gets its address. The button, Escape and closing all make their requests on this
    // same object.
    stop_.Reset();
    options.stop = &stop_;

    restoresummarylabel->clear();
    restoresummarylist->clear();
    setBusy(true);
    try {
        // Both ways out of this call must reach setBusy(false). Otherwise the controls would stay
        // disabled, the button would stay a Cancel, and closeEvent would keep refusing to close.
        const RestoreResult result = RestorePointTo(ui(), set_, point, options);
        setBusy(false);
        showSummary(result);
    } catch (const std::exception& e) {
        setBusy(false);
        restoresummarylabel->setText("The restore stopped.");
        ui().ShowError(e.what());
    }
}

// Locks the inputs during a run, so that the set, the point and the check marks cannot be changed
// from the dialog under the engine. The restore button is left out because it serves as Cancel,
// and the folder field is handled apart because it also depends on the radio button.
void Trestoreform::setBusy(bool busy) {
    busy_ = busy;
    for (QWidget* control : std::initializer_list<QWidget*>{
             restorebaseed, restoreloadbtn, restorepwed, restorepointslist, restorefilteredit,
             restoretree, restoreoriginalrb, restorefolderrb, restoreoverwritecombo,
             restoreclosebtn})
        control->setEnabled(!busy);
    restorebtn->setText(busy ? "Cancel" : "&Restore");
    restoretargeted->setEnabled(!busy && restorefolderrb->isChecked());
    if (busy) {
        ui().setProgress(0);
        ui().setProgressVisible(true);
        ui().setStatus("Restoring...");
    } else {
        ui().setProgressVisible(false);
        ui().setStatus("");
    }
}

// Restored and unchanged files are only counted, while skipped and failed ones are also listed by
// name. A cancelled run shows its counts too, as far as it got.
void Trestoreform::showSummary(const RestoreResult& result) {
    QString summary = QString("Restored: %1, already in place: %2, skipped: %3, failed: %4.")
                          .arg(result.restored)
                          .arg(result.unchanged)
                          .arg(result.skipped.size())
                          .arg(result.failed.size());
    if (result.cancelled)
        summary.prepend("Cancelled. ");
    restoresummarylabel->setText(summary);
    for (const std::string& path : result.skipped)
        restoresummarylist->addItem("Skipped (exists and differs): " + qs(DisplayName(path)));
    for (const RestoreProblem& problem : result.failed)
        restoresummarylist->addItem("Failed: " + qs(DisplayName(problem.path)) + ": " +
                                    qs(DisplayName(problem.reason)));
}

void Trestoreform::closeEvent(QCloseEvent* event) {
    // The engine is still writing; the window goes only once the restore has stopped.
    if (busy_) {
        // Refused before the question is asked. Even after a yes the dialog stays open and shows
        // the summary once the run has stopped; closing it takes another click.
        event->ignore();
        if (ui().QueryYesNo("A restore is running", "Do you want to cancel it?"))
            stop_.Request();
        return;
    }
    // QDialog closes by calling reject(), which finds busy_ false here and hides the dialog.
    QDialog::closeEvent(event);
}

// The Close button ends up here as well, but it is disabled during a run. Unlike closing the
// window, Escape asks no question before it requests the stop.
void Trestoreform::reject() {
    // Escape while a restore runs cancels it.
    if (busy_)
        stop_.Request();
    else
        QDialog::reject();
}

} // namespace vd
