#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class gdrField;
class gdrTableLayer;

// Where a hit lies: longitude and latitude in degrees, and its zoom (a
// scale denominator when 0 or more, a zoom factor when negative).
struct ozvSearchPosition {
    double longitude = 0;
    double latitude = 0;
    double zoom = 0;
};

// The fields of a search data set's record table that the search panel and
// the host link read, found by the field-name settings when made.
class ozvSearchFields {
public:
    // The record tables hold positions in ten-millionths of a degree.
    static constexpr double kUnitsPerDegree = 10000000.0;

    ozvSearchFields() = default;
    explicit ozvSearchFields(const gdrTableLayer* table);

    const gdrTableLayer* table() const { return m_table; }
    const gdrField* name() const { return m_name; }
    const gdrField* admin() const { return m_admin; }
    const gdrField* layer() const { return m_layer; }

    // Whether the longitude, latitude and zoom fields all exist.
    bool hasPosition() const { return m_longitude && m_latitude && m_zoom; }
    // The table's field of that name, or none.
    const gdrField* find(const QString& fieldName) const;
    // A field's text in a record of the table, numbers in decimal; empty
    // without the field or a value.
    QString text(const gdrField* field, const uint8_t* record) const;
    // The record's position; none when the longitude, latitude or zoom field
    // is missing or holds no number.
    std::optional<ozvSearchPosition> position(const uint8_t* record) const;

private:
    const gdrTableLayer* m_table = nullptr;
    const gdrField* m_name = nullptr;
    const gdrField* m_admin = nullptr;
    const gdrField* m_layer = nullptr;
    const gdrField* m_longitude = nullptr;
    const gdrField* m_latitude = nullptr;
    const gdrField* m_zoom = nullptr;
};
