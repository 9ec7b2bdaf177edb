/*
 * Reads the field-name overrides from the description file into the single process-wide instance.
 */
#include "app/ozvFieldNames.h"

#include "core/gdrDescFile.h"

void ozvFieldNames::read(const gdrDescFile& desc) {
    // Each key is paired with a pointer to a member, so one loop fills the matching field.
    const struct {
        const char16_t* key;
        QString ozvFieldNames::*name;
    } keys[] = {
        {u"fieldname_ID", &ozvFieldNames::id},
        {u"fieldname_DISPNAME", &ozvFieldNames::dispName},
        {u"fieldname_SEARCHNAME", &ozvFieldNames::searchName},
        {u"fieldname_SEARCHADMIN", &ozvFieldNames::searchAdmin},
        {u"fieldname_SEARCHLAYER", &ozvFieldNames::searchLayer},
        {u"fieldname_SEARCHLON", &ozvFieldNames::searchLon},
        {u"fieldname_SEARCHLAT", &ozvFieldNames::searchLat},
        {u"fieldname_SEARCHZOOM", &ozvFieldNames::searchZoom},
    };
    for (const auto& entry : keys)
        desc.readString(QString::fromUtf16(entry.key), this->*entry.name);
}

ozvFieldNames& ozvFieldNames::current() {
    // Created on its first call and shared by every later caller.
    static ozvFieldNames instance;
    return instance;
}
