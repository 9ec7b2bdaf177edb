// atlas-demo: builds the parts of the demo atlas that come from public data
// and the interface resources. One subcommand per step:
//   relief    --tiles DIR --level N [--world DIR [--lakes FILE.pn2]] --out FILE.raw
//             (--world: the world-atlas package, whose 1:10m land polygons
//             decide the shore; --lakes: Natural Earth's 1:50m lakes, water
//             within that land)
//   world     --package DIR --i18n DIR --out DIR
//   places    --package DIR --i18n DIR [--world DIR] [--german-names FILE.mo]
//             [--regions FILE.json --region-names FILE.mo] --out DIR
//             (--world: the world-atlas package, whose countries join the
//             search table; --german-names: German GeoNames names by number;
//             --regions: the ISO 3166-2 list, --region-names its German
//             catalog)
//   water     --lakes FILE.pn2 --rivers FILE.pn2 --out DIR
//             (Natural Earth's 1:50m lakes and rivers of marble-qt-data)
//   resources --relief FILE.raw --out BASEDIR
//   texts     --out BASEDIR
//   topo      --grids L0.raw,L1.raw,... [--world DIR] [--water DIR] [--places DIR]
//             --out BASEDIR (after texts and resources)
//   polit     --grids L0.raw,L1.raw,... --package DIR --world DIR [--water DIR]
//             [--places DIR] --out BASEDIR (after world, places and resources;
//             the relief grids of topo, the overview image is drawn from the
//             package)
//   search    --table FILE.dbf --out BASEDIR
#include "tools/demo/demoAtlasNames.h"
#include "tools/demo/demoColorScheme.h"
#include "tools/demo/demoCountryColoring.h"
#include "tools/demo/demoCountryNames.h"
#include "tools/demo/demoDepressionLand.h"
#include "tools/demo/demoHeightTable.h"
#include "tools/demo/demoKnownDepressions.h"
#include "tools/demo/demoMapDescriptions.h"
#include "tools/demo/demoMessageCatalog.h"
#include "tools/demo/demoPlaceConverter.h"
#include "tools/demo/demoPoliticalMap.h"
#include "tools/demo/demoReliefGrid.h"
#include "tools/demo/demoReliefMeasure.h"
#include "tools/demo/demoResourceSet.h"
#include "tools/demo/demoShoreline.h"
#include "tools/demo/demoSubdivisionNames.h"
#include "tools/demo/demoTextFiles.h"
#include "tools/demo/demoTopology.h"
#include "tools/demo/demoWaterConverter.h"
#include "tools/demo/demoWorldConverter.h"

#include "core/gdrRegularFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>

#include <array>
#include <cstdio>

namespace {

using Options = QHash<QString, QString>;

// Prints the message on standard error and returns 1, so every step can end with `return
// fail(...)` and hand that value on as the exit status.
int fail(const QString& message) {
    std::fprintf(stderr, "atlas-demo: %s\n", qPrintable(message));
    return 1;
}

// Progress and summaries go to standard output, kept apart from the error lines that fail writes
// to standard error.
void report(const QString& message) {
    std::printf("%s\n", qPrintable(message));
}

// args[0] is the program and args[1] the step, so option pairs start at index 2. Each name must
// begin with "--" and be followed by a value: "--level 3" is stored as "level" → "3". A trailing
// name with no value, such as "relief --level", fails the whole parse because i + 1 reaches
// args.size(). Since QHash::insert replaces, a repeated option keeps its last value.
bool parseOptions(const QStringList& args, Options& options) {
    for (qsizetype i = 2; i < args.size(); i += 2) {
        if (!args[i].startsWith(QLatin1String("--")) || i + 1 >= args.size())
            return false;
        options.insert(args[i].mid(2), args[i + 1]);
    }
    return true;
}

// Opens the file through gdrRegularFile::openRead and reads all of it. On failure the error names
// the path and bytes is left as it was.
bool readFile(const QString& path, QByteArray& bytes, QString& error) {
    QFile file;
    if (!gdrRegularFile::openRead(file, path)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    bytes = file.readAll();
    return true;
}

// Needs both codes.json and langs/de.json from the i18n directory. The && chain stops at the first
// failure, which leaves that step's message in error for the caller.
bool loadCountryNames(const QString& i18nDir, demoCountryNames& names, QString& error) {
    QByteArray codes, german;
    return readFile(i18nDir + QStringLiteral("/codes.json"), codes, error) &&
           readFile(i18nDir + QStringLiteral("/langs/de.json"), german, error) &&
           names.load(codes, german, &error);
}

// The world-atlas topologies at 1:110m, 1:50m and 1:10m with the
// countries' colours, which hold at every resolution.
struct World {
    // The order of this array sets the index into topologies: index 0 is 1:110m. runPolit relies
    // on that when it draws the overview from topologies.front().
    static constexpr std::array<const char*, 3> kResolutions = {"110m", "50m", "10m"};
    std::array<demoTopology, kResolutions.size()> topologies;
    // A single colouring is fed every resolution, so a country gets the same colour at 1:110m,
    // 1:50m and 1:10m.
    demoCountryColoring coloring;
};

// Loads countries-110m.json, countries-50m.json and countries-10m.json in that order and adds each
// one to the colouring. run() is called only after all three are added, so it colours the combined
// set once. A failure partway returns with world only partly filled.
bool loadWorld(const QString& package, World& world, QString& error) {
    for (size_t i = 0; i < World::kResolutions.size(); ++i) {
        QByteArray json;
        const QString path = QStringLiteral("%1/countries-%2.json")
                                 .arg(package, QLatin1String(World::kResolutions[i]));
        if (!readFile(path, json, error) || !world.topologies[i].load(json, &error))
            return false;
        world.coloring.add(world.topologies[i]);
    }
    if (!world.coloring.run()) {
        error = QStringLiteral("the countries need more than %1 colours")
                    .arg(demoCountryColoring::kColorCount);
        return false;
    }
    return true;
}

// Errors from readFile already carry the path; a parse error from the catalog gets the path put in
// front here. The arg call builds the new string before error is assigned, so the old message is
// still there to copy.
bool loadCatalog(const QString& path, demoMessageCatalog& catalog, QString& error) {
    QByteArray bytes;
    if (!readFile(path, bytes, error))
        return false;
    if (!catalog.load(bytes, &error)) {
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

// Same pattern as loadCatalog: a read failure names the path itself, and a reader error is
// prefixed with the path.
bool loadPn2(const QString& path, std::vector<demoPn2Reader::Feature>& features, QString& error) {
    QByteArray bytes;
    if (!readFile(path, bytes, error))
        return false;
    if (!demoPn2Reader::read(bytes, features, &error)) {
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

// Checks that level is a number from 0 to kMaxLevel and that --tiles and --out are present. It
// then builds the optional land and lake masks, loads the tiles, moves the shore, saves the raw
// grid and reports step statistics measured on the saved grid.
int runRelief(const Options& options) {
    bool levelOk = false;
    const int level = options.value(QStringLiteral("level")).toInt(&levelOk);
    const QString out = options.value(QStringLiteral("out"));
    if (!levelOk || level < 0 || level > demoReliefGrid::kMaxLevel || out.isEmpty() ||
        !options.contains(QStringLiteral("tiles")))
        return fail(QStringLiteral("relief needs --tiles, --level 0 to %1 and --out")
                        .arg(demoReliefGrid::kMaxLevel));
    // The land polygons decide the shore: before the filters, and after them
    // for the samples they lifted or lowered across sea level. The lakes on
    // that land stay water where their beds lie below sea level.
    QString error;
    // land stays empty without --world. That empty vector is what later skips demoShoreline::apply
    // and is what loadTiles receives.
    std::vector<uint8_t> land;
    std::vector<uint8_t> lakes;
    // Both masks are rasterised at demoReliefGrid::levelSize for the same level that loadTiles is
    // given.
    const QSize size = demoReliefGrid::levelSize(level);
    if (const QString world = options.value(QStringLiteral("world")); !world.isEmpty()) {
        QByteArray json;
        demoTopology topology;
        if (!readFile(world + QStringLiteral("/land-10m.json"), json, error) ||
            !topology.load(json, &error))
            return fail(error);
        // Collects every ring of every polygon of every geometry in the "land" object into one
        // flat list for the mask.
        std::vector<demoPath> rings;
        for (const demoTopoGeometry& geometry : topology.geometries(QStringLiteral("land")))
            for (const auto& polygon : geometry.polygons)
                for (demoPath& ring : demoWorldConverter::polygonRings(topology, polygon))
                    rings.push_back(std::move(ring));
        land = demoShoreline::landMask(rings, size.width(), size.height());
        // Without --lakes this stays empty, but the lakes mask below is still built from it at the
        // full size.
        std::vector<demoPath> water;
        if (const QString lakesPath = options.value(QStringLiteral("lakes"));
            !lakesPath.isEmpty()) {
            std::vector<demoPn2Reader::Feature> features;
            if (!loadPn2(lakesPath, features, error))
                return fail(error);
            for (const demoPn2Reader::Feature& lake : features)
                for (demoPath& ring : demoWaterConverter::lakeRings(lake))
                    water.push_back(std::move(ring));
        }
        lakes = demoShoreline::landMask(water, size.width(), size.height());
    }
    demoReliefGrid grid;
    // The land mask, possibly empty, goes into tile loading as well as into the later shoreline
    // pass.
    if (!grid.loadTiles(options.value(QStringLiteral("tiles")), level, demoHeightTable(), &error,
                        land))
        return fail(error);
    // demoKnownDepressions::world() goes along with the masks into the shoreline pass.
    if (!land.empty())
        demoShoreline::apply(grid, land, lakes, demoKnownDepressions::world());
    // Creates the output file's parent directory before the raw grid is written.
    if (!QDir().mkpath(QFileInfo(out).path()) || !grid.saveRaw(out, &error))
        return fail(error);
    // The measure compares height steps across blocks and across tile seams, using kTileSize as
    // the tile width.
    const demoReliefMeasure measure(grid, demoReliefGrid::kTileSize);
    // Adds one for each sample that isBelowSea accepts, anywhere in the grid. The 64-bit total
    // cannot overflow on large levels.
    int64_t belowSea = 0;
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            belowSea += demoDepressionLand::isBelowSea(grid.at(x, y));
    // QString::arg fills the lowest-numbered placeholder still in the string. The nine arg calls
    // therefore fill %1 to %9 in call order, and the ninth, belowSea, lands in %9 even though it
    // appears earlier in the text.
    report(QStringLiteral("relief level %1: %2 x %3 samples, %9 of land below sea level, land "
                          "steps %4 m across blocks, %5 m across tiles, %6 m elsewhere (ratios "
                          "%7, %8)")
               .arg(level)
               .arg(grid.width())
               .arg(grid.height())
               .arg(measure.meanBlockStep(), 0, 'f', 1)
               .arg(measure.meanSeamStep(), 0, 'f', 1)
               .arg(measure.meanOtherStep(), 0, 'f', 1)
               .arg(measure.blockiness(), 0, 'f', 2)
               .arg(measure.seamRatio(), 0, 'f', 2)
               .arg(belowSea));
    return 0;
}

// --i18n is not checked here; when it is missing, loading the names fails. Every resolution is
// written into out with its resolution as the file suffix.
int runWorld(const Options& options) {
    const QString package = options.value(QStringLiteral("package"));
    const QString out = options.value(QStringLiteral("out"));
    QString error;
    demoCountryNames names;
    if (package.isEmpty() || out.isEmpty())
        return fail(QStringLiteral("world needs --package, --i18n and --out"));
    if (!loadCountryNames(options.value(QStringLiteral("i18n")), names, error) ||
        !QDir().mkpath(out))
        return fail(error);
    World world;
    if (!loadWorld(package, world, error))
        return fail(error);
    for (size_t i = 0; i < World::kResolutions.size(); ++i) {
        const QString suffix = QLatin1String(World::kResolutions[i]);
        // A fresh converter for each resolution keeps counts() per resolution, while the names and
        // the colouring are shared.
        demoWorldConverter converter(names, world.coloring);
        if (!converter.convert(world.topologies[i], out, suffix, &error))
            return fail(error);
        const auto& counts = converter.counts();
        report(
            QStringLiteral("world %1: %2 countries, %3 land masses, %4 border and %5 coast lines")
                .arg(suffix)
                .arg(counts.countries)
                .arg(counts.landMasses)
                .arg(counts.borders)
                .arg(counts.coasts));
    }
    // countryCount comes from the colouring, which holds the countries of all three resolutions.
    report(QStringLiteral("world: %1 countries in %2 colours")
               .arg(world.coloring.countryCount())
               .arg(demoCountryColoring::kColorCount));
    return 0;
}

// Reads cities.pbf from the package. Optionally it also reads German place names, ISO 3166-2
// regions with their German catalog, and the 1:50m countries for the search table. It then writes
// the search table and the label layers under out.
int runPlaces(const Options& options) {
    const QString package = options.value(QStringLiteral("package"));
    const QString out = options.value(QStringLiteral("out"));
    QString error;
    demoCountryNames names;
    QByteArray pbf;
    if (package.isEmpty() || out.isEmpty())
        return fail(QStringLiteral("places needs --package, --i18n and --out"));
    if (!loadCountryNames(options.value(QStringLiteral("i18n")), names, error) ||
        !readFile(package + QStringLiteral("/cities.pbf"), pbf, error) || !QDir().mkpath(out))
        return fail(error);
    demoMessageCatalog germanNames;
    const QString germanPath = options.value(QStringLiteral("german-names"));
    // Without --german-names the catalog stays unloaded, and the converter is later given nullptr
    // instead of it.
    if (!germanPath.isEmpty() && !loadCatalog(germanPath, germanNames, error))
        return fail(error);
    demoSubdivisionNames regions;
    if (const QString list = options.value(QStringLiteral("regions")); !list.isEmpty()) {
        QByteArray json;
        demoMessageCatalog regionNames;
        // Whenever --regions is given, --region-names is read too; regions.load needs both the
        // list and its catalog.
        if (!readFile(list, json, error) ||
            !loadCatalog(options.value(QStringLiteral("region-names")), regionNames, error) ||
            !regions.load(json, regionNames, &error))
            return fail(error);
    }
    // An optional source reaches the converter as nullptr when it is absent. For the regions that
    // also covers a list that loaded with no entries.
    demoPlaceConverter converter(names, germanPath.isEmpty() ? nullptr : &germanNames,
                                 regions.size() ? &regions : nullptr);
    if (!converter.read(pbf, &error))
        return fail(error);
    // Countries from the 1:50m topology are added after the places are read and before anything is
    // written, so they end up in the same search table.
    if (const QString world = options.value(QStringLiteral("world")); !world.isEmpty()) {
        QByteArray json;
        demoTopology topology;
        if (!readFile(world + QStringLiteral("/countries-50m.json"), json, error) ||
            !topology.load(json, &error))
            return fail(error);
        converter.addCountries(demoWorldConverter::searchEntries(topology, names));
    }
    // The search table goes to out/orte; the label layers go into out under the base name "orte".
    if (!converter.writeSearchTable(out + QStringLiteral("/orte"), &error) ||
        !converter.writeLabelLayers(out, QStringLiteral("orte"), &error))
        return fail(error);
    const auto& counts = converter.counts();
    report(QStringLiteral("places: %1 read, %2 districts dropped, %3 names not writable, "
                          "%4 unusable, %5 written with the countries, %6 German names, "
                          "%7 told apart by region")
               .arg(counts.read)
               .arg(counts.districts)
               .arg(counts.unwritableNames)
               .arg(counts.unusable)
               .arg(converter.places().size())
               .arg(counts.germanNames)
               .arg(counts.regions));
    return 0;
}

// Both the lakes and the rivers files are required. Both are read before the output directory is
// created, so a bad input leaves nothing on disk.
int runWater(const Options& options) {
    const QString out = options.value(QStringLiteral("out"));
    const QString lakesPath = options.value(QStringLiteral("lakes"));
    const QString riversPath = options.value(QStringLiteral("rivers"));
    if (out.isEmpty() || lakesPath.isEmpty() || riversPath.isEmpty())
        return fail(QStringLiteral("water needs --lakes, --rivers and --out"));
    std::vector<demoPn2Reader::Feature> lakes, rivers;
    QString error;
    if (!loadPn2(lakesPath, lakes, error) || !loadPn2(riversPath, rivers, error))
        return fail(error);
    if (!QDir().mkpath(out))
        return fail(QStringLiteral("cannot create %1").arg(out));
    demoWaterConverter converter;
    if (!converter.convert(lakes, rivers, out, &error))
        return fail(error);
    const auto& counts = converter.counts();
    report(QStringLiteral("water: %1 lakes, %2 of them large, %3 river lines")
               .arg(counts.lakes)
               .arg(counts.largeLakes)
               .arg(counts.rivers));
    return 0;
}

// The && short-circuit loads the relief only when --out is given. An empty error therefore means
// the usage message, and otherwise loadRaw's own message is shown.
int runResources(const Options& options) {
    const QString out = options.value(QStringLiteral("out"));
    demoReliefGrid relief;
    QString error;
    if (out.isEmpty() || !relief.loadRaw(options.value(QStringLiteral("relief")), &error))
        return fail(error.isEmpty() ? QStringLiteral("resources needs --relief and --out") : error);
    demoResourceSet resources(relief);
    if (!resources.writeAll(out, &error))
        return fail(error);
    report(QStringLiteral("resources: %1 files").arg(resources.fileCount()));
    return 0;
}

int runTexts(const Options& options) {
    const QString out = options.value(QStringLiteral("out"));
    QString error;
    if (out.isEmpty())
        return fail(QStringLiteral("texts needs --out"));
    if (!demoTextFiles::writeAll(out, &error))
        return fail(error);
    report(QStringLiteral("texts written"));
    return 0;
}

// The topographic view's description, beside the colour schemes that the
// texts step wrote and the map icons of the resources step; the relief
// levels in the given order, the vector layers from the world and places
// steps' shapefiles.
int runTopo(const Options& options) {
    // --grids is a comma-separated list. SkipEmptyParts drops empty entries, so "a.raw,,b.raw"
    // gives two levels, kept in the given order.
    const QString out = options.value(QStringLiteral("out"));
    demoMapDescriptions::TopoSources sources;
    sources.grids = options.value(QStringLiteral("grids")).split(u',', Qt::SkipEmptyParts);
    if (out.isEmpty() || sources.grids.isEmpty())
        return fail(QStringLiteral("topo needs --grids and --out"));
    const QDir atlas(out + QStringLiteral("/atlas"));
    // The scheme path points at the first scheme of demoColorScheme::all() under atlas/hcm; this
    // step does not write that file itself.
    sources.scheme =
        atlas.filePath(QStringLiteral("hcm/") + demoColorScheme::all().front().fileName);
    sources.worldDir = options.value(QStringLiteral("world"));
    sources.waterDir = options.value(QStringLiteral("water"));
    sources.placesDir = options.value(QStringLiteral("places"));
    // Map icons are referenced only when a places layer is given.
    if (!sources.placesDir.isEmpty())
        sources.iconsDir = atlas.filePath(QStringLiteral("icons"));
    const QString rns = atlas.filePath(QString::fromLatin1(demoAtlasNames::kTopoView));
    QString error;
    if (!demoMapDescriptions::writeTopoView(rns, sources, &error))
        return fail(error);
    // Each absent layer fills its placeholder with an empty string. With --world and --places but
    // no --water, the line ends "…with 3 relief levels, countries, places".
    report(QStringLiteral("topo: %1 with %2 relief levels%3%4%5")
               .arg(rns)
               .arg(sources.grids.size())
               .arg(sources.worldDir.isEmpty() ? QString() : QStringLiteral(", countries"))
               .arg(sources.waterDir.isEmpty() ? QString() : QStringLiteral(", water"))
               .arg(sources.placesDir.isEmpty() ? QString() : QStringLiteral(", places")));
    return 0;
}

// The political view's description over the relief levels of the
// topographic view, with its scheme, and its overview image.
int runPolit(const Options& options) {
    // Unlike topo, this step writes its colour scheme itself. It then writes the view description
    // and draws the overview image from the package's 1:110m countries with the shared colouring.
    const QString out = options.value(QStringLiteral("out"));
    demoMapDescriptions::PolitSources sources;
    sources.grids = options.value(QStringLiteral("grids")).split(u',', Qt::SkipEmptyParts);
    sources.worldDir = options.value(QStringLiteral("world"));
    sources.waterDir = options.value(QStringLiteral("water"));
    sources.placesDir = options.value(QStringLiteral("places"));
    // --package is not checked here; a missing package shows up as loadWorld's read error.
    if (out.isEmpty() || sources.grids.isEmpty() || sources.worldDir.isEmpty())
        return fail(QStringLiteral("polit needs --grids, --package, --world and --out"));
    QString error;
    World world;
    if (!loadWorld(options.value(QStringLiteral("package")), world, error))
        return fail(error);
    const QDir atlas(out + QStringLiteral("/atlas"));
    const demoColorScheme scheme = demoColorScheme::political();
    sources.scheme = atlas.filePath(QStringLiteral("hcm/") + scheme.fileName);
    if (!sources.placesDir.isEmpty())
        sources.iconsDir = atlas.filePath(QStringLiteral("icons"));
    const QString rns = atlas.filePath(QString::fromLatin1(demoAtlasNames::kPolitView));
    const QString overview =
        out + QStringLiteral("/gui/") + QString::fromLatin1(demoAtlasNames::kPolitOverview);
    // The hcm directory is created first, because writeColorScheme writes straight to
    // sources.scheme.
    if (!QDir().mkpath(atlas.filePath(QStringLiteral("hcm"))) ||
        !demoTextFiles::writeColorScheme(scheme, sources.scheme))
        return fail(QStringLiteral("cannot write %1").arg(sources.scheme));
    if (!demoMapDescriptions::writePolitView(rns, sources, &error))
        return fail(error);
    // topologies.front() is the 1:110m topology. The image is drawn at
    // demoResourceSet::overviewMapSize and saved to out/gui.
    if (!demoPoliticalMap::worldMap(world.topologies.front(), world.coloring,
                                    demoResourceSet::overviewMapSize())
             .save(overview))
        return fail(QStringLiteral("cannot write %1").arg(overview));
    report(QStringLiteral("polit: %1 with %2 stages").arg(rns).arg(sources.grids.size()));
    return 0;
}

// Writes the search description into out/search, pointing it at the given table file.
int runSearch(const Options& options) {
    const QString out = options.value(QStringLiteral("out"));
    const QString table = options.value(QStringLiteral("table"));
    if (out.isEmpty() || table.isEmpty())
        return fail(QStringLiteral("search needs --table and --out"));
    const QString rns =
        out + QStringLiteral("/search/") + QString::fromLatin1(demoAtlasNames::kSearchView);
    QString error;
    if (!QDir().mkpath(QFileInfo(rns).path()) ||
        !demoMapDescriptions::writeSearchSet(rns, table, &error))
        return fail(error.isEmpty() ? QStringLiteral("cannot create %1").arg(rns) : error);
    report(QStringLiteral("search: %1").arg(rns));
    return 0;
}

} // namespace

// Dispatches on args[1]. The elapsed time is reported only when the step returns 0; an unknown
// step fails before any step runs.
int main(int argc, char** argv) {
    // Painting text needs the GUI application; the offscreen platform serves.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    Options options;
    if (args.size() < 2 || !parseOptions(args, options))
        return fail(QStringLiteral(
            "usage: atlas-demo relief|world|places|water|resources|texts|topo|polit|search "
            "--option value ..."));
    QElapsedTimer timer;
    timer.start();
    const QString command = args[1];
    // Starts as failure, so every branch that does not assign it still returns 1.
    int result = 1;
    if (command == QLatin1String("relief"))
        result = runRelief(options);
    else if (command == QLatin1String("world"))
        result = runWorld(options);
    else if (command == QLatin1String("places"))
        result = runPlaces(options);
    else if (command == QLatin1String("water"))
        result = runWater(options);
    else if (command == QLatin1String("resources"))
        result = runResources(options);
    else if (command == QLatin1String("texts"))
        result = runTexts(options);
    else if (command == QLatin1String("topo"))
        result = runTopo(options);
    else if (command == QLatin1String("polit"))
        result = runPolit(options);
    else if (command == QLatin1String("search"))
        result = runSearch(options);
    else
        return fail(QStringLiteral("unknown step %1").arg(command));
    if (result == 0)
        report(QStringLiteral("%1 took %2 ms").arg(command).arg(timer.elapsed()));
    return result;
}
