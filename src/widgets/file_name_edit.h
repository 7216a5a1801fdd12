#pragma once

#include <QLineEdit>
#include <QString>

class QAction;

namespace vd {

// A file-name field: a line edit whose browse button, at the field's right end, opens the file
// dialog in the folder of the name already typed and puts the chosen file's full path into the
// field (a change of text like any other).
class FileNameEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FileNameEdit(QWidget* parent = nullptr);

    // The dialog's filter in QFileDialog's form, e.g. "RAR (rar);;All files (*)"; empty for all
    // files.
    QString filter() const { return filter_; }
    void setFilter(const QString& filter) { filter_ = filter; }

    QAction* browseAction() const { return browseAction_; }

public slots:
    void browse();

private:
    QString filter_;
    QAction* browseAction_;
};

} // namespace vd
