#include "vardock_help.h"

#include "ss_help_dialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QWidget>

namespace vd {

QString VardockHelpHTML() {
    QFile page(QStringLiteral(":/help/vardock_help.html"));
    if (!page.open(QIODevice::ReadOnly))
        return {}; // the page is compiled in; only a broken build lacks it
    return QString::fromUtf8(page.readAll());
}

TssHelpDialog* ShowVardockHelp(QWidget* parent, UserInterface* ui) {
    // The component lives as long as its window (or the application), so the help window's size
    // is remembered from one Help command to the next.
    QObject* owner = parent ? static_cast<QObject*>(parent) : QCoreApplication::instance();
    const QString name = QStringLiteral("ssHelpDialog1");
    TssHelpDialog* help = owner->findChild<TssHelpDialog*>(name, Qt::FindDirectChildrenOnly);
    if (!help) {
        help = new TssHelpDialog(owner);
        help->setObjectName(name);
    }
    if (ui)
        help->setUserInterface(ui);
    help->setTitle(QStringLiteral("Vardock Help"));
    if (help->IsEmpty())
        help->setHTML(VardockHelpHTML());
    help->Execute();
    return help;
}

} // namespace vd
