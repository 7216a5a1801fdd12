#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vd {

// The help window's non-modal find dialog: the text to find, Match case and Whole word, and a
// Find Next button that raises FindNext. Searching itself is the help window's business.
class THelpFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit THelpFindDialog(QWidget* parent = nullptr);

    QString FindText() const;
    void setFindText(const QString& text);
    bool MatchCase() const;
    bool WholeWord() const;

    QLineEdit* findtext;
    QCheckBox* matchcasecb;
    QCheckBox* wholewordcb;
    QPushButton* findnextbtn;
    QPushButton* cancelbtn;

signals:
    void FindNext();
};

} // namespace vd
