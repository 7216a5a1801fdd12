/*
 * Builds a small search dialog in code and gives its owner access to the search text and the case
 * option. The accessors read and write the widgets directly, so there is no second copy of the
 * values to keep in step.
 */
#include "find_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vd {

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("FindDialog1");
    setWindowTitle("Find");
    setModal(false);

    auto* label = new QLabel("Fi&nd what:", this);
    findEdit = new QLineEdit(this);
    findEdit->setObjectName("findEdit");
    // The buddy lets Alt+N, taken from the label's ampersand, move the focus to the field.
    label->setBuddy(findEdit);
    matchCaseCheck = new QCheckBox("Match &case", this);
    matchCaseCheck->setObjectName("matchCaseCheck");
    findNextButton = new QPushButton("&Find Next", this);
    findNextButton->setObjectName("findNextButton");
    // Enter in the text field then presses Find Next.
    findNextButton->setDefault(true);
    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("cancelButton");

    auto* left = new QVBoxLayout;
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(label);
    textRow->addWidget(findEdit);
    left->addLayout(textRow);
    left->addWidget(matchCaseCheck);
    left->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(findNextButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);

    connect(findNextButton, &QPushButton::clicked, this, &TFindDialog::find);
    // Closing only hides the dialog unless Qt::WA_DeleteOnClose is set, so the text and the option
    // are still there when it is shown again.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::close);
}

QString TFindDialog::findText() const {
    return findEdit->text();
}

void TFindDialog::setFindText(const QString& text) {
    findEdit->setText(text);
}

bool TFindDialog::matchCase() const {
    return matchCaseCheck->isChecked();
}

void TFindDialog::setMatchCase(bool on) {
    matchCaseCheck->setChecked(on);
}

} // namespace vd
