/*
 * Runs the Ruvelin window against a settings file in a temporary folder and helps tests start it,
 * click its buttons, read the file back and act on its modal notes window. The window saves its
 * settings when it is destroyed, so iniContents() shows them only after that.
 */
#include "ruvelin_fixture.h"

#include "notes_form.h"
#include "ss_memo_dialog.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>

namespace vd::test {

void RuvelinTest::TearDown() {
    // Start-up changes this global, which would otherwise leak into the next test.
    AppPath = savedAppPath_;
}

std::unique_ptr<TForm1> RuvelinTest::start(const std::vector<std::string>& arguments) {
    std::vector<std::string> args{"ruvelin"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return std::make_unique<TForm1>(ui, args);
}

std::string RuvelinTest::iniFile() const {
    return dir.file("config/QuenfoldSoftware/Vardock/Ruvelin.ini");
}

std::map<std::string, std::vector<std::pair<std::string, std::string>>>
RuvelinTest::iniContents() const {
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> contents;
    std::ifstream in(iniFile());
    std::string line, section;
    while (std::getline(in, line)) {
        // Only the first "=" splits a line: "k=a=b" gives key "k" and value "a=b". Lines that are
        // neither section nor key are skipped.
        if (line.size() > 1 && line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else if (const size_t eq = line.find('='); eq != std::string::npos)
            contents[section].emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return contents;
}

void RuvelinTest::click(TForm1& form, const char* button) {
    if (auto* b = control<QPushButton>(form, button))
        QTest::mouseClick(b, Qt::LeftButton);
}

std::shared_ptr<bool> whenNotesShown(TForm1& form, std::function<void(Tnotesform&)> step) {
    auto ran = std::make_shared<bool>(false);
    auto* timer = new QTimer(&form);
    // The modal window's own event loop keeps the timer firing while the command waits.
    QObject::connect(timer, &QTimer::timeout, timer, [&form, timer, ran, step] {
        Tnotesform* notes = form.findChild<TssMemoDialog*>("memodlg")->NotesDialog();
        if (!notes || !notes->isVisible())
            return;
        // Stopped before step runs, because step may handle events itself and would then be
        // entered again by the next tick.
        timer->stop();
        timer->deleteLater();
        *ran = true;
        step(*notes);
    });
    timer->start(10);
    return ran;
}

} // namespace vd::test
