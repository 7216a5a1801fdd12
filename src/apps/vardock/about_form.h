#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace vd {

// The archiver's about window: program name, version, what it is for, its terms, and the
// libraries and outside programs it relies on, with their versions where the program can tell.
class Taboutform : public QDialog {
    Q_OBJECT
public:
    explicit Taboutform(QWidget* parent = nullptr);

private:
    // The controls carry their member's name as object name: tests find them by it.
    QLabel* programlabel;
    QLabel* versionlabel;
    QLabel* descriptionlabel;
    QLabel* licencelabel;
    QLabel* creditslabel;
    QPushButton* okbutton;
};

// The libraries built into the archiver and the outside programs it runs, one per line with its
// version (when known) and licence.
QString AboutCredits();

} // namespace vd
