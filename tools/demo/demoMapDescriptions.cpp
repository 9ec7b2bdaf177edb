#include "tools/demo/demoMapDescriptions.h"

#include "tools/demo/demoAtlasNames.h"
#include "tools/demo/demoPlaceConverter.h"

#include "core/gdrCodec.h"
#include "map/gdrDatabase.h"
#include "map/gdrDrawPara.h"
#include "map/gdrField.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrPyramid.h"
#include "map/gdrStage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

gdrBgra rgb(uint8_t red, uint8_t green, uint8_t blue) {
    gdrBgra colour;
    colour.setRgb(red, green, blue);
    colour.alpha = 255;
    return colour;
}

// Label fonts on the old weight scale (50 normal, 63 demibold, 75 bold).
constexpr int32_t kNormal = 50;
constexpr int32_t kDemiBold = 63;
constexpr int32_t kBold = 75;

// Light text with a dark shadow reads on every colour of the relief.
void setLabelStyle(gdrDrawPara& para, int32_t pointSize, int32_t weight, const gdrBgra& colour,
                   bool italic = false) {
    para.setLabelFont(colour, pointSize, 0, weight, italic, false, false, "Arial");
    para.setLabelColor(colour);
    para.setEmbossColor(rgb(16, 18, 30));
    para.setEmbossDepth(1);
}

// The label font of each place class, capitals first; a size smaller on the
// coarse stages.
struct PlaceStyle {
    int32_t pointSize;
    int32_t weight;
};
constexpr PlaceStyle kPlaceStyles[] = {
    {9, kBold}, {9, kDemiBold}, {8, kDemiBold}, {8, kNormal}, {7, kNormal},
};

// Where a layer's source lies for the given stage: as it is, unless the group
// has a layer of that name already (layers take their source file's name),
// then a copy named for the stage beside it.
bool stageSource(const gdrLayerGroup& group, const QString& source, int level, QString& path,
                 QString* error) {
    const QFileInfo info(source);
    if (!group.findLayer(engineText(info.completeBaseName()).constData())) {
        path = source;
        return true;
    }
    const QString stem =
        info.dir().filePath(QStringLiteral("%1_s%2").arg(info.completeBaseName()).arg(level));
    for (const char* extension : {"shp", "shx", "dbf"}) {
        const QString from = info.dir().filePath(
            QStringLiteral("%1.%2").arg(info.completeBaseName(), QLatin1String(extension)));
        const QString to = QStringLiteral("%1.%2").arg(stem, QLatin1String(extension));
        QFile::remove(to);
        if (!QFile::copy(from, to))
            return fail(error, QStringLiteral("cannot copy %1 to %2").arg(from, to));
    }
    path = stem + QStringLiteral(".shp");
    return true;
}

// A shape layer of the group on the stage, showing below maxScale.
gdrLayer* addShapeLayer(gdrLayerGroup& group, gdrStage& stage, int level, const QString& source,
                        int32_t dataType, double maxScale, QString* error) {
    QString path;
    if (!stageSource(group, source, level, path, error))
        return nullptr;
    gdrLayer* layer = group.importDataSet(engineText(path).constData());
    if (!layer) {
        fail(error, group.importError());
        return nullptr;
    }
    if (layer->dataType() != dataType || !layer->connectStage(&stage)) {
        fail(error, QStringLiteral("%1 holds no shapes of type %2").arg(path).arg(dataType));
        return nullptr;
    }
    layer->setScaleRange(stage.minScale(), maxScale);
    return layer;
}

// The vector groups of the topographic view, in description order: the
// first is drawn last, on top.
struct VectorGroups {
    gdrLayerGroup* places = nullptr;
    gdrLayerGroup* borders = nullptr;
    gdrLayerGroup* coasts = nullptr;
    gdrLayerGroup* countries = nullptr;
};

// Country names in the areas; the areas themselves are not painted, the
// relief shows through, but they answer a pick.
bool addCountryLayers(const VectorGroups& groups, gdrStage& stage, int level,
                      const QString& worldDir, QString* error) {
    const QString resolution = demoMapDescriptions::worldResolution(level);
    const auto source = [&](const char* name) {
        return QDir(worldDir).filePath(
            QStringLiteral("%1_%2.shp").arg(QLatin1String(name), resolution));
    };
    const double all = gdrLayer::kNoLimit;
    gdrLayer* countries = addShapeLayer(*groups.countries, stage, level, source("countries"),
                                        gdrLayer::kPolygons, all, error);
    gdrLayer* borders = countries ? addShapeLayer(*groups.borders, stage, level, source("borders"),
                                                  gdrLayer::kPolylines, all, error)
                                  : nullptr;
    gdrLayer* coasts = borders ? addShapeLayer(*groups.coasts, stage, level, source("coasts"),
                                               gdrLayer::kPolylines, all, error)
                               : nullptr;
    if (!coasts)
        return false;

    gdrDrawPara* area = countries->newDrawPara();
    area->setDrawPen(rgb(0, 0, 0), gdrDrawPara::kPenNone, 1);
    area->setFillBrush(rgb(0, 0, 0), gdrDrawPara::kBrushNone);
    setLabelStyle(*area, level == 0 ? 8 : 9, kDemiBold, rgb(255, 236, 176), true);
    area->setLabelPolyRatio(2.5);
    countries->setLabelField("DISP_NAME");

    // Dashed borders and a fine dark coast, a pixel wide at every scale:
    // the fine data draw dense lines at the small end of their stage.
    borders->newDrawPara()->setDrawPen(rgb(178, 34, 92), 2, 1);
    coasts->newDrawPara()->setDrawPen(rgb(18, 52, 104), 1, 1);
    return true;
}

// The place classes the stage shows, smallest places first in the
// description, so that larger places come first in the label placement
// (which walks the layers in drawing order, the reverse of the description).
bool addPlaceLayers(gdrLayerGroup& places, gdrStage& stage, int level, const QString& placesDir,
                    const QString& iconsDir, QString* error) {
    for (int placeClass = demoPlaceConverter::kClasses; placeClass >= 1; --placeClass) {
        const double maxScale = demoMapDescriptions::placeClassMaxScale(placeClass);
        if (maxScale <= stage.minScale())
            continue;
        const QString layerName = QString::fromLatin1(demoPlaceConverter::layerName(placeClass));
        const QString source = QDir(placesDir).filePath(
            QStringLiteral("%1_%2.shp").arg(QLatin1String(names::kSearchSet), layerName));
        gdrLayer* layer =
            addShapeLayer(places, stage, level, source, gdrLayer::kPoints, maxScale, error);
        if (!layer)
            return false;
        // The names of the large cities a size smaller on the coarse stages,
        // where they crowd the globe.
        const PlaceStyle& style = kPlaceStyles[placeClass - 1];
        const bool coarse = stage.minScale() >= demoScaleBands::kCoarseStageScale;
        gdrDrawPara* para = layer->newDrawPara();
        para->setCondValue(QByteArray::number(placeClass).constData());
        setLabelStyle(*para, style.pointSize - (coarse ? 1 : 0),
                      coarse ? std::min(style.weight, kDemiBold) : style.weight,
                      rgb(255, 255, 255));
        layer->setConditionField("KLASSE");
        layer->setLabelField("DISP_NAME");
        if (iconsDir.isEmpty())
            continue;
        const QString icon = QDir(iconsDir).filePath(layerName + QStringLiteral(".bmp"));
        // The icons are keyed with magenta (the painter's key colour).
        para->setIconKeyColor(rgb(255, 0, 255), true);
        if (!para->setIcon(engineText(icon).constData()))
            return fail(error, QStringLiteral("cannot load the map icon %1").arg(icon));
    }
    return true;
}

} // namespace

QStringList demoMapDescriptions::topoGroups() {
    QStringList groups;
    for (const char* name : {names::kGroupRelief, names::kGroupPlaces, names::kGroupBorders,
                             names::kGroupCoasts, names::kGroupCountries})
        groups.append(QString::fromLatin1(name));
    return groups;
}

bool demoMapDescriptions::writeTopoView(const QString& rnsPath, const TopoSources& sources,
                                        QString* error) {
    const int levels = int(sources.grids.size());
    if (levels < 1 || levels > gdrPyramid::kMaxStages)
        return fail(error, QStringLiteral("the topographic view needs 1 to %1 relief levels")
                               .arg(gdrPyramid::kMaxStages));
    gdrDatabase db;
    db.setName(names::kTopoMenuText);
    if (!db.loadHeightColorMapper(engineText(sources.scheme).constData()))
        return fail(error, QStringLiteral("cannot read the colour scheme %1").arg(sources.scheme));
    db.setAbsMinScale(kAbsMinScale);
    db.setInterpolScale(interpolScale(levels - 1));
    db.setLightAngles(kLightDirectionDegrees * kDegree, kLightHeightDegrees * kDegree);
    db.setHeightAmp(kContrast);

    for (int level = 1; level < levels; ++level)
        db.pyramid().addStage();
    for (int level = 0; level < levels; ++level) {
        gdrStage* stage = db.pyramid().stageAt(level);
        if (!stage)
            return fail(error, QStringLiteral("cannot create stage %1").arg(level));
        const ScaleRange range = stageRange(level, levels - 1);
        stage->setMinScale(range.minScale);
        stage->setMaxScale(range.maxScale);
    }

    gdrLayerGroup* relief = addGroup(db, names::kGroupRelief);
    if (!relief)
        return fail(error, QStringLiteral("cannot create the relief group"));
    for (int level = 0; level < levels; ++level) {
        gdrStage* stage = db.pyramid().stageAt(level);
        gdrLayer* layer = relief->importDataSet(engineText(sources.grids[level]).constData());
        if (!layer)
            return fail(error, relief->importError());
        if (layer->dataType() != gdrLayer::kElevation || !layer->connectStage(stage))
            return fail(error, QStringLiteral("%1 is no elevation grid").arg(sources.grids[level]));
    }

    VectorGroups groups;
    if (!sources.placesDir.isEmpty() && !(groups.places = addGroup(db, names::kGroupPlaces)))
        return fail(error, QStringLiteral("cannot create the places group"));
    if (!sources.worldDir.isEmpty() && (!(groups.borders = addGroup(db, names::kGroupBorders)) ||
                                        !(groups.coasts = addGroup(db, names::kGroupCoasts)) ||
                                        !(groups.countries = addGroup(db, names::kGroupCountries))))
        return fail(error, QStringLiteral("cannot create the country groups"));
    for (int level = 0; level < levels; ++level) {
        gdrStage& stage = *db.pyramid().stageAt(level);
        if (groups.places && !addPlaceLayers(*groups.places, stage, level, sources.placesDir,
                                             sources.iconsDir, error))
            return false;
        if (groups.countries && !addCountryLayers(groups, stage, level, sources.worldDir, error))
            return false;
    }
    // The icon of the markers the user places.
    if (!sources.iconsDir.isEmpty()) {
        const QString userIcon = QDir(sources.iconsDir).filePath(QStringLiteral("user.bmp"));
        if (!db.addIcon("user", engineText(userIcon).constData()))
            return fail(error, QStringLiteral("cannot load the marker icon %1").arg(userIcon));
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
