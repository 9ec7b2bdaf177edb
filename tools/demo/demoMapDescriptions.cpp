#include "tools/demo/demoMapDescriptions.h"

#include "tools/demo/demoAtlasNames.h"

#include "core/gdrCodec.h"
#include "map/gdrDatabase.h"
#include "map/gdrField.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrPyramid.h"
#include "map/gdrStage.h"

#include <cmath>
#include <numbers>

namespace names = demoAtlasNames;

namespace {

constexpr double kDegree = std::numbers::pi / 180;

bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

QByteArray engineText(const QString& text) {
    return gdrCodec::fromUnicode(text);
}

// A new group of the database, named.
gdrLayerGroup* addGroup(gdrDatabase& db, const char* name) {
    gdrLayerGroup* group = db.newGroup();
    if (group)
        group->setName(name);
    return group;
}

bool save(gdrDatabase& db, const QString& rnsPath, QString* error) {
    if (!db.save(engineText(rnsPath).constData()))
        return fail(error, db.saveError());
    return true;
}

// The search panel reads positions and zoom as 32-bit integers; every
// text, the place number included, goes to the string pool, where the
// search indexes find the texts they are built over.
int32_t searchFieldType(const gdrString& name) {
    for (const char* number : {"LON", "LAT", "ZOOM"})
        if (name.equals(number))
            return gdrField::kInt32;
    return gdrField::kPoolText;
}

} // namespace

demoMapDescriptions::ScaleRange demoMapDescriptions::stageRange(int level, int finest) {
    const double below = std::ldexp(kLevelZeroMinScale, -level);
    return {level >= finest ? 0.0 : below, level <= 0 ? gdrLayer::kNoLimit : 2 * below};
}

double demoMapDescriptions::interpolScale(int finest) {
    return std::ldexp(kLevelZeroScale, -finest);
}

QStringList demoMapDescriptions::topoGroups() {
    return {QString::fromLatin1(names::kGroupRelief)};
}

bool demoMapDescriptions::writeTopoView(const QString& rnsPath, const QStringList& grids,
                                        const QString& schemePath, QString* error) {
    const int levels = int(grids.size());
    if (levels < 1 || levels > gdrPyramid::kMaxStages)
        return fail(error, QStringLiteral("the topographic view needs 1 to %1 relief levels")
                               .arg(gdrPyramid::kMaxStages));
    gdrDatabase db;
    db.setName(names::kTopoMenuText);
    if (!db.loadHeightColorMapper(engineText(schemePath).constData()))
        return fail(error, QStringLiteral("cannot read the colour scheme %1").arg(schemePath));
    db.setAbsMinScale(kAbsMinScale);
    db.setInterpolScale(interpolScale(levels - 1));
    db.setLightAngles(kLightDirectionDegrees * kDegree, kLightHeightDegrees * kDegree);
    db.setHeightAmp(kContrast);

    for (int level = 1; level < levels; ++level)
        db.pyramid().addStage();
    gdrLayerGroup* relief = addGroup(db, names::kGroupRelief);
    if (!relief)
        return fail(error, QStringLiteral("cannot create the relief group"));
    for (int level = 0; level < levels; ++level) {
        gdrStage* stage = db.pyramid().stageAt(level);
        gdrLayer* layer = relief->importDataSet(engineText(grids[level]).constData());
        if (!layer)
            return fail(error, relief->importError());
        if (layer->dataType() != gdrLayer::kElevation || !stage || !layer->connectStage(stage))
            return fail(error, QStringLiteral("%1 is no elevation grid").arg(grids[level]));
        const ScaleRange range = stageRange(level, levels - 1);
        stage->setMinScale(range.minScale);
        stage->setMaxScale(range.maxScale);
    }
    return save(db, rnsPath, error);
}

bool demoMapDescriptions::writeSearchSet(const QString& rnsPath, const QString& dbfPath,
                                         QString* error) {
    gdrDatabase db;
    db.setName(names::kSearchSet);
    gdrLayerGroup* places = addGroup(db, names::kSearchSet);
    if (!places)
        return fail(error, QStringLiteral("cannot create the places group"));
    gdrLayer* table = places->importDataSet(engineText(dbfPath).constData());
    if (!table)
        return fail(error, places->importError());
    if (!table->isRecordTable())
        return fail(error, QStringLiteral("%1 is no dBase table").arg(dbfPath));
    for (int32_t i = 0; i < table->fieldCount(); ++i) {
        gdrField* field = table->fieldAt(i);
        field->type = searchFieldType(field->name);
    }
    return save(db, rnsPath, error);
}
