#include "app_icons.h"

#include <QString>

namespace vd {

namespace {

// The sizes of the PNG renderings under data/icons/hicolor; the resource keeps that layout.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

QIcon AppIcon(const QString& name) {
    QIcon icon;
    for (const int size : kSizes) {
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name),
                     QSize(size, size));
    }
    return icon;
}

} // namespace

QIcon VardockIcon() {
    return AppIcon(QStringLiteral("vardock"));
}

QIcon RuvelinIcon() {
    return AppIcon(QStringLiteral("ruvelin"));
}

} // namespace vd
