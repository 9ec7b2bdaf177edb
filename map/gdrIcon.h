#pragma once

#include "core/gdrColor.h"
#include "core/gdrFilePath.h"
#include "core/gdrString.h"

#include <QImage>

#include <cstdint>
#include <optional>

class QPainter;
class gdrDescFile;

// A small picture with a key colour: the database's named icons and the
// point symbol of a drawing parameter set. The picture is kept premultiplied
// ARGB, converted once per file and key colour and shared by every icon that
// loads the same file.
class gdrIcon {
public:
    gdrIcon();

    // "W", "H", "File", "Name", "AlphaColor" of the cursor's block, then the
    // image from "<description directory>/icons/<file name of File>". The
    // result is that of the image load.
    bool readDescription(gdrDescFile& desc);
    // "W", "H", "File", "Name" (only when not empty), "AlphaColor"; true.
    bool writeDescription(gdrDescFile& desc) const;

    // Loads the picture (format by content). A key colour whose alpha byte is
    // not 255 makes the palette entries of that colour transparent; pictures
    // without a palette keep their pixels, with their alpha only in that case.
    bool loadImage(const char* path);

    // Draws at (x, y); a w or h below 1 stands for the icon's own size, any
    // other size scales the picture to exactly w x h. False without a picture.
    bool draw(QPainter& painter, int32_t x, int32_t y, int32_t w, int32_t h) const;

    // Applies at the next load.
    void setAlphaColor(const gdrBgra& color) { m_alphaColor = color; }
    const gdrBgra& alphaColor() const { return m_alphaColor; }

    // The loaded picture's colour at (x, y), alpha included; none without a
    // picture or outside it.
    std::optional<gdrBgra> pixel(int32_t x, int32_t y) const;

    bool isLoaded() const { return !m_image.isNull(); }
    const QImage& image() const { return m_image; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    const gdrFilePath& file() const { return m_file; }
    const gdrString& name() const { return m_name; }
    void setName(const char* name) { m_name.assign(name ? name : ""); }

    // Forgets the shared pictures (the next load reads the files again).
    static void clearImageCache();

private:
    QImage m_image;
    int32_t m_width = 0;
    int32_t m_height = 0;
    gdrFilePath m_file;
    gdrBgra m_alphaColor;
    gdrString m_name;
};
