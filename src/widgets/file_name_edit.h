#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <vector>

class QAction;

namespace vd {

// A file-name field: a line edit whose browse button, at the field's right end, opens the file
// dialog (or the folder picker) in the folder of the name already typed and puts the chosen
// path into the field (a change of text like any other).
class FileNameEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Kind {
        OpenFile, // an existing file
        SaveFile, // an existing file or a new name: no question about replacing it
        Folder,   // a folder, with the folder picker
    };

    explicit FileNameEdit(QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);

    // The dialog's filter in QFileDialog's form, e.g. "RAR (rar);;All files (*)"; empty for all
    // files.
    QString filter() const { return filter_; }
    void setFilter(const QString& filter) { filter_ = filter; }

    // Where the dialog starts: by default the folder of the name typed (the dialog's own choice
    // when the field is empty); a function set here decides instead.
    void setStartFolder(std::function<QString()> startFolder) {
        startFolder_ = std::move(startFolder);
    }
    QString startFolder() const;

    QAction* browseAction() const { return browseAction_; }
    // The browse button itself ("browsebutton"), which Tab reaches right after the field.
    QWidget* browseButton() const { return browseButton_; }

public slots:
    void browse();

private:
    Kind kind_ = Kind::OpenFile;
    QString filter_;
    std::function<QString()> startFolder_;
    QAction* browseAction_;
    QWidget* browseButton_ = nullptr;
};

// Sets the Tab order of the widgets as listed, each file-name field followed by its browse
// button.
void SetTabOrderWithBrowseButtons(const std::vector<QWidget*>& widgets);

} // namespace vd
