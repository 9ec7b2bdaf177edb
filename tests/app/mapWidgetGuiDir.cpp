/*
 * Makes a valid temporary directory the global application base, so ozvAppDirs::gui() points into
 * it. write and writeBytes create any missing parent directories and assert each step, and filled
 * makes a solid RGB32 image.
 */
#include "mapWidgetGuiDir.h"

#include "app/ozvAppDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

mapWidgetGuiDir::mapWidgetGuiDir() {
    EXPECT_TRUE(m_dir.isValid());
    ozvAppDirs::setBase(m_dir.path());
}

void mapWidgetGuiDir::write(const QString& name, const QImage& image) const {
    const QString path = ozvAppDirs::gui() + name;
    // mkpath lets a name carry subdirectories below gui/.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

void mapWidgetGuiDir::writeBytes(const QString& name, const QByteArray& bytes) const {
    const QString path = ozvAppDirs::gui() + name;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QImage mapWidgetGuiDir::filled(int width, int height, QRgb color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}
