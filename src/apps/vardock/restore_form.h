#pragma once

#include "restore_engine.h"
#include "stop_token.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace vd {

class FileNameEdit;
class QtUserInterface;
class UserInterface;

// The restore window: a backup set's points in time, the tree of the chosen point with check
// boxes, where to put it and what to do with existing files that differ, then the restore with
// its progress and a summary of what was restored, skipped and failed. The engine does the work;
// the window keeps handling events while it runs.
class Trestoreform : public QDialog {
    Q_OBJECT
public:
    // Messages and questions go to ui, or to message boxes when it is null.
    explicit Trestoreform(UserInterface* ui = nullptr, QWidget* parent = nullptr);
    ~Trestoreform() override;

    // The main window's base archive, password and RAR program; a base that exists is read at
    // once.
    void setJob(const std::string& base, const std::string& password,
                const std::string& rarProgram);

    // Reads the backup set of the base field and lists its points, the newest chosen.
    void loadPoints();
    // The chosen point's index in the set; points().size() when none.
    size_t chosenPoint() const;
    const RestoreSet& restoreSet() const { return set_; }
    // What the check boxes select, as RestoreOptions::only takes it: the checked folders and
    // files highest up, nothing when everything is checked.
    std::vector<std::string> selection() const;
    bool nothingChecked() const;
    // Whether a restore is running.
    bool busy() const { return busy_; }

public slots:
    void restorebtnClick();
    void pointChanged();
    void filterChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildControls();
    void fillTree(const std::vector<RestoreTreeEntry>& tree);
    void setBusy(bool busy);
    void showSummary(const RestoreResult& result);
    UserInterface& ui();

    // The controls carry their member's name as object name: tests find them by it.
    FileNameEdit* restorebaseed;
    QPushButton* restoreloadbtn;
    QTreeWidget* restorepointslist;
    QLineEdit* restorefilteredit;
    QTreeWidget* restoretree;
    QRadioButton* restoreoriginalrb;
    QRadioButton* restorefolderrb;
    FileNameEdit* restoretargeted;
    QComboBox* restoreoverwritecombo;
    QLineEdit* restorepwed;
    QPushButton* restorebtn;
    QPushButton* restoreclosebtn;
    QProgressBar* restorepb;
    QLabel* restoresummarylabel;
    QListWidget* restoresummarylist;
    QStatusBar* restoresb;

    std::unique_ptr<QtUserInterface> ownUi_;
    UserInterface* ui_;
    RestoreSet set_;
    std::string rarProgram_;
    bool busy_ = false;
    StopToken stop_; // the running restore's, requested by Cancel, Escape or closing
};

} // namespace vd
