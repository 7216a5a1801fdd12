#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vd {

// A modeless find dialog: the search text, "Match case", Find Next and Cancel. It always
// searches downward and offers no whole-word choice. Find Next raises find().
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* parent = nullptr);

    QString findText() const;
    void setFindText(const QString& text);
    bool matchCase() const;
    void setMatchCase(bool on);

    QLineEdit* findEdit;
    QCheckBox* matchCaseCheck;
    QPushButton* findNextButton;
    QPushButton* cancelButton;

signals:
    void find();
};

} // namespace vd
