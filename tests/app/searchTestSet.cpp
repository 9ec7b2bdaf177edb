/*
 * Writes the search data set to disk through the map engine. A dBase table of places is written,
 * and a database description imports it and types its columns. The description is then loaded for
 * compiling against a string pool, saved compiled, and two search indexes are built before the
 * pool is saved. Paths reach the engine as byte strings through its codec. writeImages adds solid
 * bitmaps for the search panel, and kAppDef holds the configuration text naming the views and this
 * data set. Each step returns false at the first failure, and files already written are left in
 * place.
 */
#include "searchTestSet.h"

#include "appTestSupport.h"

#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDbfFile.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrSearchIndex.h"
#include "map/gdrTableLayer.h"

#include <QDir>
#include <QFileInfo>

#include <initializer_list>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The engine's file calls take narrow byte paths; this converts a Qt path through the engine's
// codec.
QByteArray enginePath(const QString& path) {
    return gdrCodec::fromUnicode(path);
}

bool writeTable(const QString& path, const std::vector<SearchTestPlace>& places) {
    gdrDbfFile table;
    // The column order here is the order putRecord's values must follow below. LON and LAT get 11
    // digits so a value such as -986000000 (10 characters with the sign) fits.
    if (!table.create(enginePath(path).constData()) || !table.addTextColumn("SUCHNAME", 30) ||
        !table.addTextColumn("SUCHADMIN", 20) || !table.addTextColumn("ME_LAYER", 8) ||
        !table.addInt64Column("LON", 11) || !table.addInt64Column("LAT", 11) ||
        !table.addInt64Column("ZOOM", 8) || !table.addTextColumn("ID", 10))
        return false;
    for (const SearchTestPlace& p : places) {
        if (!table.putRecord({gdrDbfValue::text(p.name), gdrDbfValue::text(p.admin),
                              gdrDbfValue::text(p.layer), gdrDbfValue::integer(p.longitude),
                              gdrDbfValue::integer(p.latitude), gdrDbfValue::integer(p.zoom),
                              gdrDbfValue::text(p.id)}))
            return false;
    }
    // A failed close fails the whole write.
    return table.closeFile();
}

// The description of the uncompiled table, as the authoring tools write it.
bool writeDescription(const QString& rns, const QString& dbf) {
    gdrDatabase db;
    // The database and its only group are both named "orte", the name the search block of kAppDef
    // uses.
    db.setName("orte");
    gdrLayerGroup* group = db.newGroup();
    if (!group)
        return false;
    group->setName("orte");
    gdrLayer* table = group->importDataSet(enginePath(dbf).constData());
    // The import must yield a record table; any other kind of layer fails the write.
    if (!table || !table->isRecordTable())
        return false;
    for (int32_t i = 0; i < table->fieldCount(); ++i) {
        gdrField* field = table->fieldAt(i);
        const bool number =
            field->name.equals("LON") || field->name.equals("LAT") || field->name.equals("ZOOM");
        // LON, LAT and ZOOM become 32-bit integers and every other column becomes pooled text, so
        // the texts land in the string pool at compile time.
        field->type = number ? gdrField::kInt32 : gdrField::kPoolText;
    }
    return db.save(enginePath(rns).constData());
}

bool buildIndex(gdrTableLayer& table, const QString& path,
                std::initializer_list<const char*> fields) {
    std::unique_ptr<gdrSearchIndex> index = table.createSearchIndex();
    for (const char* field : fields) {
        // Fields are added in the order given, which is the order of the index keys: SUCHNAME
        // first, then SUCHADMIN.
        if (!index->addSearchField(field))
            return false;
    }
    return index->build(enginePath(path).constData(), false);
}

} // namespace

namespace searchTestSet {

const std::vector<SearchTestPlace>& places() {
    // Built once on first call and returned by reference. Coordinates are in ten-millionths of a
    // degree, so 134049540 is 13.4049540 degrees.
    static const std::vector<SearchTestPlace> list = {
        {"Berlin", "Deutschland", "stadt1", 134049540, 525200080, 500000, "100"},
        {"Bern", "Schweiz", "stadt1", 74474400, 469479800, 250000, "120"},
        {"Bernau", "Deutschland", "stadt4", 136000000, 526800000, -4, "125"},
        {"Aachen", "Deutschland", "stadt3", 60838000, 507753000, 300000, "300"},
        {"\xC4hrenfeld", "Deutschland", "stadt5", 70000000, 510000000, 100000, "310"},
        {"Gro\xDF"
         "heide",
         "Deutschland", "stadt5", 73000000, 535000000, 100000, "400"},
        {"Grossbeeren", "Deutschland", "stadt5", 133000000, 523000000, 100000, "401"},
        {"O'Neil", "USA", "stadt5", -986000000, 424000000, 200000, "500"},
        {"Oneida", "USA", "stadt4", -756000000, 430000000, 200000, "501"},
        {"Z\xFCrich", "Schweiz", "stadt2", 85400000, 473700000, 300000, "700"},
        {"Zug", "", "stadt4", 85100000, 471700000, 100000, "701"},
        {"Ulm", "Deutschland", "stadt3", 99900000, 484000000, 150000, "900"},
        {"Ulmen", "Deutschland", "stadt5", 70300000, 502000000, 100000, "901"},
        {"Bulme", "Belgien", "stadt5", 45000000, 505000000, 100000, "902"},
    };
    return list;
}

bool write(const QString& base, const std::vector<SearchTestPlace>& places) {
    const QDir dir(base + u"/search"_s);
    // mkpath(".") creates "<base>/search" along with any missing parents.
    if (!dir.mkpath(u"."_s))
        return false;
    const QString dbf = dir.filePath(u"orte.dbf"_s);
    const QString rns = dir.filePath(u"orte.rns"_s);
    const QString poolPath = dir.filePath(u"atlas.pool"_s);
    // The uncompiled description imports the dbf, so the table must be complete first.
    if (!writeTable(dbf, places) || !writeDescription(rns, dbf))
        return false;
    gdrStringPoolFile pool;
    // An existing pool is loaded so the new texts are added to it; a missing pool starts empty and
    // is created by the save at the end.
    if (QFileInfo::exists(poolPath) && !pool.load(enginePath(poolPath).constData()))
        return false;
    gdrDatabase db;
    if (!db.loadForCompile(enginePath(rns).constData(), &pool))
        return false;
    // Only the first layer of the first group is used, and it must be a table layer or the write
    // fails.
    auto* table = db.groupCount() > 0 && db.groupAt(0)->layerCount() > 0
                      ? dynamic_cast<gdrTableLayer*>(db.groupAt(0)->layerAt(0))
                      : nullptr;
    if (!table)
        return false;
    // The description names its source relative to where it was imported.
    table->setImportFileName(enginePath(dbf).constData());
    // The compiled description is saved first, then both indexes, and the pool last; the && chain
    // stops at the first failure, so the pool is not saved if an index fails.
    return db.save(enginePath(rns).constData(), true) &&
           buildIndex(*table, dir.filePath(u"orte_name.idx"_s), {"SUCHNAME", "SUCHADMIN"}) &&
           buildIndex(*table, dir.filePath(u"orte_id.idx"_s), {"ID"}) &&
           pool.save(enginePath(poolPath).constData(), false, false);
}

bool writeImages(const QString& base) {
    const QDir gui(base + u"/gui"_s);
    // Creates "<base>/gui" and its list_icons subdirectory in one call.
    if (!gui.mkpath(u"list_icons"_s))
        return false;
    struct Image {
        const char* name;
        QSize size;
        QColor color;
    };
    // Each sort button has three bitmaps, one for each of the suffixes f, d and x; every x variant
    // is grey.
    const Image images[] = {
        {"SearchControl.bmp", {240, 68}, {200, 210, 230}},
        {"GOF.bmp", {42, 20}, Qt::green},
        {"GOU.bmp", {42, 20}, Qt::darkGreen},
        {"GOX.bmp", {42, 20}, Qt::gray},
        {"SearchNamef.bmp", {52, 16}, Qt::yellow},
        {"SearchNamed.bmp", {52, 16}, Qt::darkYellow},
        {"SearchNamex.bmp", {52, 16}, Qt::gray},
        {"SearchThemef.bmp", {52, 16}, Qt::cyan},
        {"SearchThemed.bmp", {52, 16}, Qt::darkCyan},
        {"SearchThemex.bmp", {52, 16}, Qt::gray},
        {"SearchPriof.bmp", {52, 16}, Qt::magenta},
        {"SearchPriod.bmp", {52, 16}, Qt::darkMagenta},
        {"SearchPriox.bmp", {52, 16}, Qt::gray},
        {"list_icons/stadt1.bmp", {16, 16}, kStadt1IconColor},
    };
    for (const Image& image : images) {
        if (!writeSolidImage(gui.filePath(QLatin1String(image.name)), image.size, image.color))
            return false;
    }
    return true;
}

// Nested blocks, each a name line followed by braces. The view searching "orte" and the "orte"
// search block with two index files match the files write() produces.
const QByteArray kAppDef = "system\n{\ncodepage=Windows-1252\n}\n"
                           "views\n{\nstartfile=ozvtopo.rns\n"
                           "Topographische Karte\n{\nfile=ozvtopo.rns\nsearchdata=orte\n"
                           "shadeable=1\n}\n"
                           "Relief\n{\nfile=relief2.rns\n}\n"
                           "}\n"
                           "search\n{\norte\n{\nfile=orte.rns\nindexfiles\n{\ncount=2\n"
                           "0\n{\nstrID=name\nfile=orte_name.idx\n}\n"
                           "1\n{\nstrID=id\nfile=orte_id.idx\n}\n"
                           "}\n}\n}\n";

} // namespace searchTestSet
