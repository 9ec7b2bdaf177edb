#include "tools/demo/demoMapDescriptions.h"

#include "tools/demo/demoAtlasNames.h"
#include "tools/demo/demoColorScheme.h"
#include "tools/demo/demoCountryColoring.h"
#include "tools/demo/demoPlaceConverter.h"
#include "tools/demo/demoStyle.h"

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

gdrBgra rgb(const QColor& color) {
    return rgb(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()));
}

constexpr int32_t kSolidBrush = 0;

// Label fonts on the old weight scale (50 normal, 63 demibold, 75 bold).
constexpr int32_t kNormal = 50;
constexpr int32_t kDemiBold = 63;
constexpr int32_t kBold = 75;

// What sets the two views apart in their vector layers: the relief shows
// through the topographic view's countries, and light text with a dark shadow
// reads on every colour of it; the political view fills its countries in
// their colours and writes dark text with a light shadow. The political view
// names only the capitals.
// Both views fill their lakes in the colour of their sea by the shore; only
// the topographic view has rivers.
struct ViewStyle {
    bool filledCountries;
    gdrBgra countryText;
    gdrBgra placeText;
    gdrBgra shadow;
    int lastPlaceClass;
    gdrBgra lakeFill;
    bool rivers;
};
const ViewStyle kTopoStyle{false,
                           rgb(255, 236, 176),
                           rgb(255, 255, 255),
                           rgb(16, 18, 30),
                           demoPlaceConverter::kClasses,
                           rgb(demoMapDescriptions::topoLakeColor()),
                           true};
const ViewStyle kPolitStyle{true,
                            rgb(70, 40, 30),
                            rgb(20, 20, 20),
                            rgb(255, 255, 255),
                            1,
                            rgb(demoMapDescriptions::politLakeColor()),
                            false};

const gdrBgra kShoreColor = rgb(demoStyle::kShoreBlue);
const gdrBgra kRiverColor = rgb(demoStyle::kRiverBlue);

void setLabelStyle(gdrDrawPara& para, int32_t pointSize, int32_t weight, const gdrBgra& colour,
                   const gdrBgra& shadow, bool italic = false) {
    para.setLabelFont(colour, pointSize, 0, weight, italic, false, false, "Arial");
    para.setLabelColor(colour);
    para.setEmbossColor(shadow);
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
    // A stage may show one source twice (over parts of its scale range).
    QString name = QStringLiteral("%1_s%2").arg(info.completeBaseName()).arg(level);
    for (int copy = 2; group.findLayer(engineText(name).constData()); ++copy)
        name = QStringLiteral("%1_s%2_%3").arg(info.completeBaseName()).arg(level).arg(copy);
    const QString stem = info.dir().filePath(name);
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
    gdrLayerGroup* rivers = nullptr;
    gdrLayerGroup* lakes = nullptr;
    gdrLayerGroup* countries = nullptr;
};

// The country areas with their names (unpainted ones still answer a pick),
// borders and coasts.
bool addCountryLayers(const VectorGroups& groups, gdrStage& stage, int level,
                      const QString& worldDir, const ViewStyle& style, QString* error) {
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

    // One set per colour number when the areas are filled.
    const int colors = style.filledCountries ? demoCountryColoring::kColorCount : 1;
    for (int color = 1; color <= colors; ++color) {
        gdrDrawPara* area = countries->newDrawPara();
        area->setDrawPen(rgb(0, 0, 0), gdrDrawPara::kPenNone, 1);
        if (style.filledCountries) {
            area->setCondValue(QByteArray::number(color).constData());
            area->setFillBrush(rgb(demoCountryColoring::color(color)), kSolidBrush);
        } else {
            area->setFillBrush(rgb(0, 0, 0), gdrDrawPara::kBrushNone);
        }
        setLabelStyle(*area, level == 0 ? 8 : 9, kDemiBold, style.countryText, style.shadow, true);
        area->setLabelPolyRatio(2.5);
    }
    if (style.filledCountries)
        countries->setConditionField(names::kColorField);
    countries->setLabelField("DISP_NAME");

    // Dashed borders and a fine dark coast, a pixel wide at every scale:
    // the fine data draw dense lines at the small end of their stage.
    borders->newDrawPara()->setDrawPen(rgb(178, 34, 92), 2, 1);
    coasts->newDrawPara()->setDrawPen(kShoreColor, 1, 1);
    return true;
}

// The lakes, solid over the relief or the countries, and their shores in
// lines like the coasts.
bool addLakeLayers(gdrLayerGroup& lakes, gdrStage& stage, int level, const QString& waterDir,
                   const ViewStyle& style, QString* error) {
    const auto source = [&](const char* name) {
        return QDir(waterDir).filePath(
            QStringLiteral("%1_%2.shp")
                .arg(QLatin1String(name), demoMapDescriptions::lakeResolution(level)));
    };
    gdrLayer* areas = addShapeLayer(lakes, stage, level, source("lakes"), gdrLayer::kPolygons,
                                    gdrLayer::kNoLimit, error);
    gdrLayer* shores = areas ? addShapeLayer(lakes, stage, level, source("lakeshores"),
                                             gdrLayer::kPolylines, gdrLayer::kNoLimit, error)
                             : nullptr;
    if (!shores)
        return false;
    gdrDrawPara* area = areas->newDrawPara();
    area->setDrawPen(kShoreColor, gdrDrawPara::kPenNone, 1);
    area->setFillBrush(style.lakeFill, kSolidBrush);
    shores->newDrawPara()->setDrawPen(kShoreColor, 1, 1);
    return true;
}

// The rivers over the part of the stage's range where they are drawn, thin
// at the small scales and wider close up: one layer per width.
bool addRiverLayers(gdrLayerGroup& rivers, gdrStage& stage, int level, const QString& waterDir,
                    QString* error) {
    const struct {
        double minScale, maxScale;
        int32_t width;
    } bands[] = {{0, demoMapDescriptions::kWideRiverScale, 2},
                 {demoMapDescriptions::kWideRiverScale, demoMapDescriptions::kRiverMaxScale, 1}};
    const QString source = QDir(waterDir).filePath(QStringLiteral("rivers_50m.shp"));
    for (const auto& band : bands) {
        const double minScale = std::max(band.minScale, stage.minScale());
        const double maxScale = std::min(band.maxScale, stage.maxScale());
        if (minScale >= maxScale)
            continue;
        gdrLayer* layer =
            addShapeLayer(rivers, stage, level, source, gdrLayer::kPolylines, maxScale, error);
        if (!layer)
            return false;
        layer->setScaleRange(minScale, maxScale);
        layer->newDrawPara()->setDrawPen(kRiverColor, 1, band.width);
    }
    return true;
}

// The place classes the stage shows, smallest places first in the
// description, so that larger places come first in the label placement
// (which walks the layers in drawing order, the reverse of the description).
bool addPlaceLayers(gdrLayerGroup& places, gdrStage& stage, int level, const QString& placesDir,
                    const QString& iconsDir, const ViewStyle& viewStyle, QString* error) {
    for (int placeClass = viewStyle.lastPlaceClass; placeClass >= 1; --placeClass) {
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
                      viewStyle.placeText, viewStyle.shadow);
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

// The database's pyramid with one stage per level, each over its scale band.
bool addStages(gdrDatabase& db, int levels, QString* error) {
    for (int level = 1; level < levels; ++level)
        db.pyramid().addStage();
    for (int level = 0; level < levels; ++level) {
        gdrStage* stage = db.pyramid().stageAt(level);
        if (!stage)
            return fail(error, QStringLiteral("cannot create stage %1").arg(level));
        const demoMapDescriptions::ScaleRange range =
            demoMapDescriptions::stageRange(level, levels - 1);
        stage->setMinScale(range.minScale);
        stage->setMaxScale(range.maxScale);
    }
    return true;
}

// A group of elevation grids, grids[L] shown by stage L.
bool addGridGroup(gdrDatabase& db, const char* name, const QStringList& grids, QString* error) {
    gdrLayerGroup* group = addGroup(db, name);
    if (!group)
        return fail(error, QStringLiteral("cannot create the group %1").arg(QLatin1String(name)));
    for (int level = 0; level < int(grids.size()); ++level) {
        gdrStage* stage = db.pyramid().stageAt(level);
        gdrLayer* layer = group->importDataSet(engineText(grids[level]).constData());
        if (!layer)
            return fail(error, group->importError());
        if (layer->dataType() != gdrLayer::kElevation || !layer->connectStage(stage))
            return fail(error, QStringLiteral("%1 is no elevation grid").arg(grids[level]));
    }
    return true;
}

// The vector groups of a view and their layers on every stage, then the
// icon of the markers the user places.
bool addVectorLayers(gdrDatabase& db, const QString& worldDir, const QString& waterDir,
                     const QString& placesDir, const QString& iconsDir, const ViewStyle& style,
                     QString* error) {
    VectorGroups groups;
    if (!placesDir.isEmpty() && !(groups.places = addGroup(db, names::kGroupPlaces)))
        return fail(error, QStringLiteral("cannot create the places group"));
    if (!worldDir.isEmpty() && (!(groups.borders = addGroup(db, names::kGroupBorders)) ||
                                !(groups.coasts = addGroup(db, names::kGroupCoasts))))
        return fail(error, QStringLiteral("cannot create the country groups"));
    if (!waterDir.isEmpty() &&
        ((style.rivers && !(groups.rivers = addGroup(db, names::kGroupRivers))) ||
         !(groups.lakes = addGroup(db, names::kGroupLakes))))
        return fail(error, QStringLiteral("cannot create the water groups"));
    if (!worldDir.isEmpty() && !(groups.countries = addGroup(db, names::kGroupCountries)))
        return fail(error, QStringLiteral("cannot create the country groups"));
    for (int level = 0; level < db.pyramid().stageCount(); ++level) {
        gdrStage& stage = *db.pyramid().stageAt(level);
        if (groups.places &&
            !addPlaceLayers(*groups.places, stage, level, placesDir, iconsDir, style, error))
            return false;
        if (groups.countries && !addCountryLayers(groups, stage, level, worldDir, style, error))
            return false;
        if (groups.rivers && !addRiverLayers(*groups.rivers, stage, level, waterDir, error))
            return false;
        if (groups.lakes && !addLakeLayers(*groups.lakes, stage, level, waterDir, style, error))
            return false;
    }
    if (!iconsDir.isEmpty()) {
        const QString userIcon = QDir(iconsDir).filePath(QStringLiteral("user.bmp"));
        if (!db.addIcon("user", engineText(userIcon).constData()))
            return fail(error, QStringLiteral("cannot load the marker icon %1").arg(userIcon));
    }
    return true;
}

// The settings both views start with: the scheme, the scale limits and
// the lighting.
bool setUpView(gdrDatabase& db, const char* name, const QString& scheme, int levels,
               QString* error) {
    db.setName(name);
    if (!db.loadHeightColorMapper(engineText(scheme).constData()))
        return fail(error, QStringLiteral("cannot read the colour scheme %1").arg(scheme));
    db.setAbsMinScale(demoMapDescriptions::kAbsMinScale);
    db.setInterpolScale(demoMapDescriptions::interpolScale(levels - 1));
    db.setLightAngles(demoMapDescriptions::kLightDirectionDegrees * kDegree,
                      demoMapDescriptions::kLightHeightDegrees * kDegree);
    db.setHeightAmp(demoMapDescriptions::kContrast);
    return addStages(db, levels, error);
}

} // namespace

QColor demoMapDescriptions::topoLakeColor() {
    // The default scheme's sea at a shallow depth, as it meets the shore.
    constexpr int kShoreDepth = -100;
    return demoColorScheme::physical().colorAt(kShoreDepth);
}

QColor demoMapDescriptions::politLakeColor() {
    return demoCountryColoring::seaColor();
}

QStringList demoMapDescriptions::topoGroups() {
    QStringList groups;
    for (const char* name :
         {names::kGroupRelief, names::kGroupPlaces, names::kGroupBorders, names::kGroupCoasts,
          names::kGroupRivers, names::kGroupLakes, names::kGroupCountries})
        groups.append(QString::fromLatin1(name));
    return groups;
}

QStringList demoMapDescriptions::politGroups() {
    QStringList groups;
    for (const char* name : {names::kGroupSea, names::kGroupPlaces, names::kGroupBorders,
                             names::kGroupCoasts, names::kGroupLakes, names::kGroupCountries})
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
    return setUpView(db, names::kTopoMenuText, sources.scheme, levels, error) &&
           addGridGroup(db, names::kGroupRelief, sources.grids, error) &&
           addVectorLayers(db, sources.worldDir, sources.waterDir, sources.placesDir,
                           sources.iconsDir, kTopoStyle, error) &&
           save(db, rnsPath, error);
}

bool demoMapDescriptions::writePolitView(const QString& rnsPath, const PolitSources& sources,
                                         QString* error) {
    const int levels = int(sources.grids.size());
    if (levels < 1 || levels > gdrPyramid::kMaxStages)
        return fail(error, QStringLiteral("the political view needs 1 to %1 relief levels")
                               .arg(gdrPyramid::kMaxStages));
    if (sources.worldDir.isEmpty())
        return fail(error, QStringLiteral("the political view needs the countries"));
    gdrDatabase db;
    return setUpView(db, names::kPolitMenuText, sources.scheme, levels, error) &&
           addGridGroup(db, names::kGroupSea, sources.grids, error) &&
           addVectorLayers(db, sources.worldDir, sources.waterDir, sources.placesDir,
                           sources.iconsDir, kPolitStyle, error) &&
           save(db, rnsPath, error);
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
