#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

// A base directory in a temporary folder whose interface directory the test
// fills with the images it needs; made the application's base while it lives.
class mapWidgetGuiDir {
public:
    mapWidgetGuiDir();

    // Writes the image to "gui/<name>", in the format of the name's suffix.
    void write(const QString& name, const QImage& image) const;
    // Writes arbitrary bytes to "gui/<name>".
    void writeBytes(const QString& name, const QByteArray& bytes) const;

    static QImage filled(int width, int height, QRgb color);

private:
    QTemporaryDir m_dir;
};
