#include "hourglass_cursor.h"
#include "qt_user_interface.h"
#include "ruvelin_form.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vd::HourglassCursorScope hourglass;
    vd::QtUserInterface ui;
    vd::TForm1 form(ui, std::vector<std::string>(argv, argv + argc));
    form.show();
    return app.exec();
}
