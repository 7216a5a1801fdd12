#pragma once

#include <QObject>

#include <functional>

class QLineEdit;
class QToolButton;
class QWidget;

namespace vd {

// A text field for a file or folder name and a browse button that opens the file or folder
// picker and puts the choice into the field. The field carries the given object name, so that
// the window's code and tests reach it by the control's name; the window places both controls.
class TPathEdit : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        OpenFile, // an existing file
        SaveFile, // an existing file or a new name
        Folder,
    };

    TPathEdit(const QString& name, Kind kind, QWidget* parent);

    QLineEdit* edit() const { return edit_; }
    QToolButton* browseButton() const { return browse_; }

    // Name filters of the file picker, e.g. "RAR files (*.rar *.RAR)".
    void setFilters(const QStringList& filters) { filters_ = filters; }
    // The folder the picker starts in: by default the field's folder when it exists, else the
    // desktop.
    void setStartFolder(std::function<QString()> startFolder) {
        startFolder_ = std::move(startFolder);
    }
    QString startFolder() const;

    void browse();

private:
    QString defaultStartFolder() const;

    Kind kind_;
    QLineEdit* edit_;
    QToolButton* browse_;
    QStringList filters_;
    std::function<QString()> startFolder_;
};

// The user's desktop folder, or the home folder when there is none.
QString DesktopFolder();

} // namespace vd
