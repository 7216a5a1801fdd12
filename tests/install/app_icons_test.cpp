/*
 * Checks each program's icon in two forms: the PNG and SVG files in the source tree's hicolor
 * theme, and the QIcon its icon function returns. The tests run once per Program, whose name picks
 * the files and whose function supplies the icon compared with them. QPixmap needs a running
 * QGuiApplication, so one must exist before these tests start.
 */
#include "app_icons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QXmlStreamReader>

#include <functional>

namespace vd {
namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

const QString kThemeDir = QStringLiteral(VD_SOURCE_DIR "/data/icons/hicolor");

QString PngPath(const QString& name, int size) {
    // The lowest-numbered marker is filled first, in both places: 16 and "vardock" give
    // /16x16/apps/vardock.png.
    return kThemeDir + QStringLiteral("/%1x%1/apps/%2.png").arg(size).arg(name);
}

struct Program {
    const char* name;
    std::function<QIcon()> icon;
};

class AppIconTest : public ::testing::TestWithParam<Program> {
protected:
    QString name() const { return QString::fromLatin1(GetParam().name); }
};

TEST_P(AppIconTest, PngsAreSquareImagesOnATransparentGround) {
    for (const int size : kSizes) {
        const QImage image(PngPath(name(), size));
        ASSERT_FALSE(image.isNull()) << PngPath(name(), size).toStdString();
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
        EXPECT_TRUE(image.hasAlphaChannel()) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0) << size;
        // A point just below the centre must be opaque: (8, 10) at 16 pixels, (128, 160) at 256.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2 + size / 8)), 255) << size;
    }
}

TEST_P(AppIconTest, SvgIsASquareDrawing) {
    QFile file(kThemeDir + QStringLiteral("/scalable/apps/%1.svg").arg(name()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    EXPECT_EQ(xml.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
    const QStringList viewBox =
        xml.attributes().value(QStringLiteral("viewBox")).toString().split(QLatin1Char(' '));
    // A missing viewBox splits into one empty string, so this stops the test before the indexing
    // below.
    ASSERT_EQ(viewBox.size(), 4);
    EXPECT_EQ(viewBox[2], viewBox[3]);
    // Reading on brings out XML errors after the root tag; atEnd() is also true after an error, so
    // the loop ends.
    while (!xml.atEnd()) {
        xml.readNext();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

TEST_P(AppIconTest, IconCarriesTheProgramsPngAtEverySize) {
    const QIcon icon = GetParam().icon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : kSizes) {
        // pixmap() would shrink a larger image to stand in for a missing size, so the size itself
        // must be listed.
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        // QImage equality also compares formats, hence one format for both sides.
        const QImage shown = icon.pixmap(QSize(size, size))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage drawn =
            QImage(PngPath(name(), size)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(shown, drawn) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, AppIconTest,
                         ::testing::Values(Program{"vardock", VardockIcon},
                                           Program{"ruvelin", RuvelinIcon}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vd
