/*
 * Builds a small modeless search window from Qt widgets in a grid and exposes what the user
 * entered through plain accessors. Nothing is cached: each read goes to the widget, so a handler
 * of FindNext gets the text and options as they stand at that moment.
 */
#include "help_find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vd {

THelpFindDialog::THelpFindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpFindDialog"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);

    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    findtext = new QLineEdit(this);
    findtext->setObjectName(QStringLiteral("findtext"));
    // The buddy makes Alt+N move the focus to the edit field, since a label cannot take it.
    label->setBuddy(findtext);
    matchcasecb = new QCheckBox(QStringLiteral("Match &case"), this);
    matchcasecb->setObjectName(QStringLiteral("matchcasecb"));
    wholewordcb = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    wholewordcb->setObjectName(QStringLiteral("wholewordcb"));
    findnextbtn = new QPushButton(QStringLiteral("&Find Next"), this);
    findnextbtn->setObjectName(QStringLiteral("findnextbtn"));
    // As the default button it also answers Enter in the edit field, so the keyboard reaches
    // FindNext too.
    findnextbtn->setDefault(true);
    cancelbtn = new QPushButton(QStringLiteral("Cancel"), this);
    cancelbtn->setObjectName(QStringLiteral("cancelbtn"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(findtext, 0, 1);
    grid->addWidget(findnextbtn, 0, 2);
    grid->addWidget(wholewordcb, 1, 0, 1, 2);
    grid->addWidget(cancelbtn, 1, 2);
    grid->addWidget(matchcasecb, 2, 0, 1, 2);

    connect(findnextbtn, &QPushButton::clicked, this, &THelpFindDialog::FindNext);
    // Closing only hides the dialog while WA_DeleteOnClose is unset, so the text and check marks
    // survive until it is shown again.
    connect(cancelbtn, &QPushButton::clicked, this, &QDialog::close);
}

QString THelpFindDialog::FindText() const {
    return findtext->text();
}

void THelpFindDialog::setFindText(const QString& text) {
    findtext->setText(text);
}

bool THelpFindDialog::MatchCase() const {
    return matchcasecb->isChecked();
}

bool THelpFindDialog::WholeWord() const {
    return wholewordcb->isChecked();
}

} // namespace vd
