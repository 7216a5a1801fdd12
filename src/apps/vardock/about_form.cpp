/*
 * Fills a small dialog with fixed texts about the program and its licence, the program's version,
 * and a list of what it is built with. The library versions are asked for when the text is made,
 * and the outside programs are listed without one. The constructor makes the labels first and then
 * places them in a grid, which sets their sizes.
 */
#include "about_form.h"

#include "app_icons.h"
#include "program_info.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QtGlobal>

#include <nettle/version.h>
#include <zip.h>
#include <zlib.h>

namespace vd {

QString AboutCredits() {
    // The calls report the libraries loaded at run time, which may be newer than the headers
    // compiled against. The first arg() fills %1 to %3 together; each later one fills the lowest
    // marker left, so major must come before minor.
    return QString("Built with:\n"
                   "  Qt %1 (GNU LGPL v3)\n"
                   "  libzip %2 (BSD 3-clause licence)\n"
                   "  zlib %3 (zlib licence)\n"
                   "  Nettle %4.%5 (GNU LGPL v3 or GNU GPL v2)\n"
                   "Runs as outside programs:\n"
                   "  par2cmdline, for PAR2 recovery files (GNU GPL v2)\n"
                   "  RAR's console program, for RAR archives, when you give its path")
        .arg(qVersion(), zip_libzip_version(), zlibVersion())
        .arg(nettle_version_major())
        .arg(nettle_version_minor());
}

Taboutform::Taboutform(QWidget* parent) : QDialog(parent) {
    setObjectName("aboutform");
    setWindowTitle("About Vardock");
    // Replaces the flags as a whole, so the title bar is asked for a title and a close button and
    // nothing more.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(VardockIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);

    programlabel = new QLabel("Vardock", this);
    programlabel->setObjectName("programlabel");
    QFont big = programlabel->font();
    // Relative to the desktop's font, so a 10 point font gives a heading of 18 points.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    programlabel->setFont(big);

    // The length is passed with the data, so the version text need not end in a null character.
    versionlabel = new QLabel(
        QString::fromUtf8(VardockProgramInfo().version.data(), VardockProgramInfo().version.size()),
        this);
    versionlabel->setObjectName("versionlabel");

    descriptionlabel = new QLabel("Backs up a folder into a base archive (ZIP or RAR), then into "
                                  "small dated incremental archives that hold only the files "
                                  "that are new or changed since the base.",
                                  this);
    descriptionlabel->setObjectName("descriptionlabel");

    licencelabel = new QLabel("Free software under the MIT License (the file LICENSE), "
                              "provided as is, without warranty of any kind. The libraries and "
                              "programs below come under their own licences.",
                              this);
    licencelabel->setObjectName("licencelabel");

    creditslabel = new QLabel(AboutCredits(), this);
    creditslabel->setObjectName("creditslabel");
    // Lets the user copy the versions.
    creditslabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The credits bring their own line breaks and are left unwrapped.
    for (QLabel* label : {descriptionlabel, licencelabel})
        label->setWordWrap(true);

    okbutton = new QPushButton("OK", this);
    okbutton->setObjectName("okbutton");
    okbutton->setDefault(true);
    auto* buttons = new QDialogButtonBox(this);
    // The accept role is what makes the box emit accepted, which closes the dialog; the box also
    // becomes the button's parent.
    buttons->addButton(okbutton, QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    // The icon spans the five text rows in column 0, and the buttons take row 5 across both
    // columns.
    grid->addWidget(icon, 0, 0, 5, 1);
    grid->addWidget(programlabel, 0, 1);
    grid->addWidget(versionlabel, 1, 1);
    grid->addWidget(descriptionlabel, 2, 1);
    grid->addWidget(licencelabel, 3, 1);
    grid->addWidget(creditslabel, 4, 1);
    grid->addWidget(buttons, 5, 0, 1, 2);
    // Extra width goes to the texts, not to the icon.
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(16);
    setMinimumWidth(460);
}

} // namespace vd
