/*
 * Runs the dialog that edits a list of folders, with the list widget itself as the only store of
 * the entries. The caller fills it with setEntries, opens it and reads entries back; showing the
 * dialog selects the first row and copies it to the folder field. Add and Replace put the field's
 * text through the same two checks before touching the list. Row changes made by the code run
 * under selectingInCode_, so that only the user's own selection copies a row into the field.
 */
#include "exclude_directories_form.h"

#include "desktop_folder.h"
#include "file_name_edit.h"
#include "file_utils.h"
#include "text_case.h"
#include "user_interface.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vd {

namespace {

// The empty text is turned down before QFileInfo sees it, so a blank field counts as no folder.
bool folderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

Texcludedirectoriesform::Texcludedirectoriesform(UserInterface& ui, QWidget* parent)
    : QDialog(parent), ui_(ui) {
    setObjectName("excludedirectoriesform");
    setWindowTitle("Excluded Directories");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    dirlabel = new QLabel("Directory:", this);
    dirlabel->setObjectName("dirlabel");
    diredit = new FileNameEdit(this);
    diredit->setObjectName("diredit");
    diredit->setKind(FileNameEdit::Kind::Folder);
    diredit->setMaxLength(MaxPathLength);
    // The lambda reads defaultsearchdir when it is called, so a folder set after construction
    // still counts.
    diredit->setStartFolder([this] { return pickerStartFolder(); });
    dirlabel->setBuddy(diredit);

    addbutton = new QPushButton("&Add", this);
    addbutton->setObjectName("addbutton");
    replacebtn = new QPushButton("&Replace", this);
    replacebtn->setObjectName("replacebtn");
    deletebutton = new QPushButton("&Delete", this);
    deletebutton->setObjectName("deletebutton");
    Okbtn = new QPushButton("&Ok", this);
    Okbtn->setObjectName("Okbtn");
    cancelbtn = new QPushButton("&Cancel", this);
    cancelbtn->setObjectName("cancelbtn");
    // Push buttons in a dialog are auto-default, and Enter would press whichever has the focus.
    // With that off, Enter goes to Ok.
    for (QPushButton* b : {addbutton, replacebtn, deletebutton, cancelbtn})
        b->setAutoDefault(false);
    Okbtn->setDefault(true);

    auto* editButtons = new QVBoxLayout;
    editButtons->addWidget(addbutton);
    editButtons->addWidget(replacebtn);
    editButtons->addWidget(deletebutton);
    editButtons->addStretch(1);

    // The box turns clicks on its buttons into accepted and rejected by their roles, so Ok and
    // Cancel need no click handlers of their own.
    auto* closeButtons = new QDialogButtonBox(this);
    closeButtons->addButton(Okbtn, QDialogButtonBox::AcceptRole);
    closeButtons->addButton(cancelbtn, QDialogButtonBox::RejectRole);

    auto* grid = new QGridLayout(this);
    grid->addWidget(ListBox1, 0, 0);
    grid->addLayout(editButtons, 0, 1);
    grid->addWidget(dirlabel, 1, 0, 1, 2);
    grid->addWidget(diredit, 2, 0);
    grid->addWidget(closeButtons, 3, 0, 1, 2);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    connect(addbutton, &QPushButton::clicked, this, &Texcludedirectoriesform::addbuttonClick);
    connect(replacebtn, &QPushButton::clicked, this, &Texcludedirectoriesform::replacebtnClick);
    connect(deletebutton, &QPushButton::clicked, this, &Texcludedirectoriesform::deletebuttonClick);
    // This signal also fires when code changes the selection; the flag keeps those changes from
    // overwriting the folder field.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        if (!selectingInCode_)
            Listbox1Click();
    });
    connect(closeButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(closeButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // 835 x 477 at 120 pixels per inch.
    resize(668, 382);
}

// Takes the entries as they are, without the folder and duplicate checks of Add. The folder field
// is not touched here; FormShow fills it when the dialog opens.
void Texcludedirectoriesform::setEntries(const std::vector<std::string>& entries) {
    ListBox1->clear();
    for (const std::string& entry : entries)
        ListBox1->addItem(QString::fromStdString(entry));
    selectRow(-1);
}

// Gives the rows from top to bottom, so the order in the list is the order the caller gets.
std::vector<std::string> Texcludedirectoriesform::entries() const {
    std::vector<std::string> result;
    for (int i = 0; i < ListBox1->count(); ++i)
        result.push_back(ListBox1->item(i)->text().toStdString());
    return result;
}

QString Texcludedirectoriesform::pickerStartFolder() const {
    return defaultsearchdir.isEmpty() ? DesktopFolder() : defaultsearchdir;
}

// A list widget can have a current row that is not selected, so both are tested; otherwise Replace
// and Delete could act on a row the user does not see marked.
int Texcludedirectoriesform::selectedRow() const {
    const int row = ListBox1->currentRow();
    return row >= 0 && ListBox1->item(row)->isSelected() ? row : -1;
}

// The selection signal is delivered inside setCurrentRow, which is why raising the flag just
// around these calls is enough.
void Texcludedirectoriesform::selectRow(int row) {
    selectingInCode_ = true;
    ListBox1->setCurrentRow(row);
    if (row < 0)
        ListBox1->clearSelection();
    selectingInCode_ = false;
}

// Compares without regard to case, so "/Data" is found when "/data" is listed. The folder is
// compared as given; callers trim it first.
bool Texcludedirectoriesform::listHolds(const QString& folder) const {
    const std::string wanted = folder.toStdString();
    for (int i = 0; i < ListBox1->count(); ++i)
        if (SameTextIgnoringCase(ListBox1->item(i)->text().toStdString(), wanted))
            return true;
    return false;
}

// A spontaneous show comes from the window system, for example after minimising; resetting the
// selection then would lose what the user was typing.
void Texcludedirectoriesform::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Texcludedirectoriesform::FormShow() {
    if (ListBox1->count() == 0) {
        ListBox1->clear();
        diredit->clear();
    } else {
        selectRow(0);
        diredit->setText(ListBox1->item(0)->text());
    }
}

// When a check fails, the message is shown and both the list and the field stay, so the text can
// be corrected and added again.
void Texcludedirectoriesform::addbuttonClick() {
    const QString folder = diredit->text().trimmed();
    if (!folderExists(folder)) {
        ui_.MessageOK("Directory not found", "");
        return;
    }
    if (listHolds(folder)) {
        ui_.MessageOK("Folder is already in the list", "");
        return;
    }
    ListBox1->addItem(folder);
    selectRow(ListBox1->count() - 1);
}

void Texcludedirectoriesform::replacebtnClick() {
    const int row = selectedRow();
    if (row < 0)
        return;
    const QString folder = diredit->text().trimmed();
    if (!folderExists(folder)) {
        ui_.MessageOK("Directory not found", "");
        return;
    }
    if (listHolds(folder)) {
        ui_.MessageOK("Folder is already in the list", "");
        return;
    }
    ListBox1->item(row)->setText(diredit->text());
    selectRow(row);
}

// Deletes the selected entry and moves the selection to a neighbour, so that repeated clicks
// remove one entry after another. Without a selection it only clears the field.
void Texcludedirectoriesform::deletebuttonClick() {
    const int position = selectedRow();
    if (position >= 0) {
        // Taking an item out moves the selection by itself; the flag hides that step, since the
        // row to select is chosen below.
        selectingInCode_ = true;
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete ListBox1->takeItem(position);
        selectingInCode_ = false;
    }
    diredit->clear();
    // With three rows, deleting row 1 selects row 1 again, which now holds the former row 2.
    // Deleting row 2 leaves two rows, so row 1 is selected. Deleting the last remaining entry
    // gives -1, no selection.
    if (position < ListBox1->count())
        selectRow(position);
    else
        selectRow(ListBox1->count() - 1);
    const int now = selectedRow();
    if (now >= 0)
        diredit->setText(ListBox1->item(now)->text());
}

// Reached by the user's selection alone; a click that leaves nothing selected keeps the field's
// text.
void Texcludedirectoriesform::Listbox1Click() {
    const int row = selectedRow();
    if (row >= 0)
        diredit->setText(ListBox1->item(row)->text());
}

} // namespace vd
