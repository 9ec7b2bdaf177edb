#pragma once

#include "core/gdrColor.h"
#include "core/gdrMemBlock.h"

#include <cstdint>

class gdrMapFile;

// The engine's 32-bit bitmap: width x height pixels of bytes B, G, R, A, row
// after row from the top, with an optional key colour.
//
// Conversions take a row stride and a pixel stride in bytes. A pixel stride
// of 0 means the format's own size; a row stride of 0 means pixel stride x
// width (for indexed sources: width bytes). A negative row stride means the
// buffer holds its rows bottom-up: the first image row is the last row of
// the buffer, which starts at the given address.
class gdrImage {
public:
    gdrImage() = default;
    gdrImage(const gdrImage&) = delete;
    gdrImage& operator=(const gdrImage&) = delete;
    virtual ~gdrImage() = default;

    // Sources: indices into a table of 256 values 0xAARRGGBB; 16-bit 5-5-5
    // and 5-6-5 values; bytes B, G, R; bytes B, G, R, A. False, leaving the
    // image unchanged, for a negative or too large size.
    bool fromIndexed(int32_t width, int32_t height, const uint8_t* indices, const uint32_t* table,
                     int32_t rowStride = 0, int32_t pixelStride = 0);
    bool fromRgb555(int32_t width, int32_t height, const void* source, int32_t rowStride = 0,
                    int32_t pixelStride = 0);
    bool fromRgb565(int32_t width, int32_t height, const void* source, int32_t rowStride = 0,
                    int32_t pixelStride = 0);
    bool fromRgb24(int32_t width, int32_t height, const void* source, int32_t rowStride = 0,
                   int32_t pixelStride = 0);
    bool fromBgra(int32_t width, int32_t height, const void* source, int32_t rowStride = 0,
                  int32_t pixelStride = 0);

    bool toRgb555(void* destination, int32_t rowStride = 0, int32_t pixelStride = 0) const;
    bool toRgb565(void* destination, int32_t rowStride = 0, int32_t pixelStride = 0) const;
    bool toRgb24(void* destination, int32_t rowStride = 0, int32_t pixelStride = 0) const;
    bool toBgra(void* destination, int32_t rowStride = 0, int32_t pixelStride = 0) const;

    // Keyed section (key width x height): width, height, reserved, option
    // flag and the pixel record. readChunk checks that the record holds
    // exactly width x height pixels; a damaged chunk leaves the image empty.
    bool writeChunk(gdrMapFile& file, const char* name) const;
    bool readChunk(gdrMapFile& file, const char* name);
    // The pixels as one unnamed blob of width x height x 3 bytes B, G, R.
    bool writeRgb24(gdrMapFile& file) const;
    bool readRgb24(gdrMapFile& file, int32_t width, int32_t height);

    void setColorKey(uint32_t argb);
    void setColorKey() { m_hasColorKey = false; }
    // Reads every pixel as hue (blue), saturation (green) and value (red)
    // and replaces it by its colour, alpha 255.
    void hsvToRgb();
    // Images are not written as picture files; true.
    bool save(const char* path) const;

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t reserved() const { return m_reserved; }
    uint8_t optionFlag() const { return m_optionFlag; }
    bool hasColorKey() const { return m_hasColorKey; }
    gdrBgra colorKey() const { return m_colorKey; }
    // width x height pixels, row after row from the top.
    const gdrBgra* pixels() const { return m_pixels.data(); }
    gdrBgra* pixels() { return m_pixels.data(); }

private:
    template <class Decode>
    bool convertFrom(int32_t width, int32_t height, const void* source, int32_t rowStride,
                     int32_t pixelStride, int32_t defaultPixelStride, Decode decode);
    template <class Encode>
    bool convertTo(void* destination, int32_t rowStride, int32_t pixelStride,
                   int32_t defaultPixelStride, Encode encode) const;
    bool allocate(int32_t width, int32_t height);
    void makeEmpty();

    gdrMemBlock<gdrBgra> m_pixels;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_reserved = 0;
    gdrBgra m_colorKey;
    bool m_hasColorKey = false;
    uint8_t m_optionFlag = 1;
};

// True when the file starts with "BM".
bool isBitmapFile(const char* path);

// Integer rectangle. right = left + width and bottom = top + height hold
// after setRect, setCorners and normalize; the fields are not otherwise kept
// in step.
class gdrRect {
public:
    virtual ~gdrRect() = default;

    void setRect(int32_t x, int32_t y, int32_t w, int32_t h);
    // The edges as received, not reordered.
    void setCorners(int32_t l, int32_t t, int32_t r, int32_t b);
    void normalize();

    int32_t left() const { return m_left; }
    int32_t top() const { return m_top; }
    int32_t right() const { return m_right; }
    int32_t bottom() const { return m_bottom; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

    // Edges included.
    bool contains(int32_t x, int32_t y) const;
    // Inclusive overlap with the rectangle of two corners in any order.
    bool intersects(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void center(int32_t& cx, int32_t& cy) const;

private:
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
