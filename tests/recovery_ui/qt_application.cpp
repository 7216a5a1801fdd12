/*
 * Sets Qt up before the first test and takes it down after the last, through a GoogleTest global
 * environment.
 */
#include <QApplication>
#include <gtest/gtest.h>

namespace {

// One QApplication for the whole test run.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override { app_ = new QApplication(argc_, argv_); }
    void TearDown() override { delete app_; }

private:
    // Members, because QApplication keeps references to argc and argv for as long as it lives.
    int argc_ = 1;
    char name_[16] = "recovery_ui";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
