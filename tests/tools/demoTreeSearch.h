#pragma once

#include "demoTree.h"

#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrTableLayer.h"

#include <QByteArray>

#include <algorithm>

// Reading the demo tree's files through the engine, for the tests that
// check the tree.
namespace demoTreeSearch {

inline QByteArray enginePath(const QString& name) {
    return gdrCodec::fromUnicode(demoTree::path(name));
}

// The search data set's id of a place, as text; empty when it is not among
// the first records (the largest places).
inline QByteArray idOf(const char* name, const char* country) {
    gdrStringPoolFile pool;
    gdrDatabase db;
    if (!pool.load(enginePath(QStringLiteral("search/atlas.pool")).constData()) ||
        !db.load(enginePath(QStringLiteral("search/orte.rns")).constData(), &pool) ||
        db.groupCount() < 1 || db.groupAt(0)->layerCount() < 1 ||
        !db.groupAt(0)->layerAt(0)->isRecordTable())
        return {};
    const auto* table = static_cast<const gdrTableLayer*>(db.groupAt(0)->layerAt(0));
    const gdrField* nameField = table->findField("SUCHNAME");
    const gdrField* countryField = table->findField("SUCHADMIN");
    const gdrField* idField = table->findField("ID");
    uint8_t record[gdrTableLayer::kMaxRecordLength];
    for (int32_t i = 0; i < std::min(table->recordCount(), 2000); ++i) {
        if (!table->readRecord(i, record, sizeof record))
            return {};
        const char* placeName = table->fieldValue(nameField, record);
        const char* placeCountry = table->fieldValue(countryField, record);
        if (placeName && placeCountry && qstrcmp(placeName, name) == 0 &&
            qstrcmp(placeCountry, country) == 0)
            return table->fieldValue(idField, record);
    }
    return {};
}

} // namespace demoTreeSearch
