/*
 * Finds, once when made, the fields of a search record table that the current field-name settings
 * name, then reads a record's text and position through them. Without a table every field is none
 * and every read is empty or none.
 */
#include "app/ozvSearchFields.h"

#include "app/ozvFieldNames.h"
#include "core/gdrCodec.h"
#include "map/gdrTableLayer.h"

ozvSearchFields::ozvSearchFields(const gdrTableLayer* table) : m_table(table) {
    const ozvFieldNames& names = ozvFieldNames::current();
    m_name = find(names.searchName);
    m_admin = find(names.searchAdmin);
    m_layer = find(names.searchLayer);
    m_longitude = find(names.searchLon);
    m_latitude = find(names.searchLat);
    m_zoom = find(names.searchZoom);
}

const gdrField* ozvSearchFields::find(const QString& fieldName) const {
    // The table looks fields up by byte name, so the setting is encoded through gdrCodec first.
    return m_table ? m_table->findField(gdrCodec::fromUnicode(fieldName).constData()) : nullptr;
}

QString ozvSearchFields::text(const gdrField* field, const uint8_t* record) const {
    if (!m_table || !field || !record)
        return {};
    const gdrString value = m_table->fieldString(field, record);
    return gdrCodec::toUnicode(value.text(), value.length());
}

std::optional<ozvSearchPosition> ozvSearchFields::position(const uint8_t* record) const {
    if (!m_table || !record)
        return std::nullopt;
    // Each value is cut to 32 bits and then divided, so a longitude of 474000000 gives 47.4
    // degrees; the zoom is not scaled.
    int64_t longitude = 0;
    int64_t latitude = 0;
    int64_t zoom = 0;
    if (!m_table->fieldNumber(m_longitude, record, longitude) ||
        !m_table->fieldNumber(m_latitude, record, latitude) ||
        !m_table->fieldNumber(m_zoom, record, zoom))
        return std::nullopt;
    // The fields are 32-bit integers in the record.
    return ozvSearchPosition{int32_t(longitude) / kUnitsPerDegree,
                             int32_t(latitude) / kUnitsPerDegree, double(int32_t(zoom))};
}
