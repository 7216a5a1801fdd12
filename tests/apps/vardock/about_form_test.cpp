/*
 * Checks the texts that the about window shows as soon as it is constructed, looking up each label
 * by name.
 */
#include "about_form.h"
#include "window_control.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace vd {
namespace {

using test::control;

TEST(AboutForm, NamesTheProgramItsVersionAndWhatItIsBuiltWith) {
    Taboutform about;
    EXPECT_EQ(control<QLabel>(about, "programlabel")->text(), "Vardock");
    EXPECT_EQ(control<QLabel>(about, "versionlabel")->text(), "v1.13");
    EXPECT_TRUE(control<QLabel>(about, "licencelabel")->text().contains("without warranty"));
    EXPECT_TRUE(control<QLabel>(about, "licencelabel")->text().contains("MIT License"));
    const QString credits = control<QLabel>(about, "creditslabel")->text();
    // Library versions are matched only up to the major number and its dot, so a minor upgrade
    // passes; par2cmdline is named without one.
    for (const char* part : {"Qt 6.", "libzip 1.", "zlib 1.", "Nettle 3.", "par2cmdline"})
        EXPECT_TRUE(credits.contains(part)) << part << " in " << credits.toStdString();
}

} // namespace
} // namespace vd
