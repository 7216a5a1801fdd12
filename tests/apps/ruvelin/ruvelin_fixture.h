#pragma once

#include "fake_user_interface.h"
#include "file_utils.h"
#include "ruvelin_form.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vd {
class Tnotesform;
}

namespace vd::test {

// A configuration folder of the test's own, so that the window reads and writes its Ruvelin.ini
// there, and a scripted user interface for its messages.
class RuvelinTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the window as the program would with these arguments after the program's name.
    std::unique_ptr<TForm1> start(const std::vector<std::string>& arguments = {});
    // The window's settings file.
    std::string iniFile() const;
    // The settings file's keys and values by section, in the order written.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> iniContents() const;

    // The named control; fails the test when the window has none of that name and kind.
    template <class T> static T* control(TForm1& form, const char* name) {
        T* found = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Clicks the named button as the user would.
    static void click(TForm1& form, const char* button);

    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config").c_str()};
    FakeUserInterface ui;

private:
    std::string savedAppPath_ = AppPath;
};

// Arms a timer that runs step on the notes window as soon as a modal showing of it is up, while
// the command that shows it waits; step must close it. The flag tells whether step ran.
std::shared_ptr<bool> whenNotesShown(TForm1& form, std::function<void(Tnotesform&)> step);

} // namespace vd::test
