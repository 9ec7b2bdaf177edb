/*
 * Compiles a map description into its data file from the command line. parse checks the arguments,
 * and run loads the description for compile with the optional string pool. run then points each
 * layer that needs compiling at its source file and lets the database prepare its save through a
 * gdrFileSetCommit, while ProgressPrinter reports each layer and tile pass. Search indexes are
 * then built under staged names into the same commit and the pool is written; only after that does
 * commitSave put the set in place. A failure between the prepared save and the commit discards
 * both the staged files and the database's pending save.
 */
#include "tools/compile/compileTool.h"

#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "core/gdrUtil.h"
#include "map/gdrCompileProgress.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrPyramid.h"
#include "map/gdrSearchIndex.h"
#include "map/gdrTableLayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A search index to build: its file and the fields it sorts by, the first
// being the one searched.
struct IndexOption {
    // run refuses any path whose directory is not the description's.
    QString file;
    // Kept in the given order; parseIndex rejects an empty name.
    QStringList fields;
};

struct Options {
    QString description;
    // Searched in the given order, before the description's own directory.
    QStringList sourceDirs;
    // Empty means no pool, and run then refuses --index.
    QString pool;
    QList<IndexOption> indexes;
    // Marks every layer uncompiled, so all of them need a source and are compiled again.
    bool all = false;
    bool bigEndian = false;
};

// "FILE=FIELD[,FIELD]..."
std::optional<IndexOption> parseIndex(const QString& value) {
    // Splits at the last '=', so a file name may hold '=': "a=b.idx=NAME,ADMIN" gives file
    // "a=b.idx" and fields NAME and ADMIN.
    const qsizetype equals = value.lastIndexOf(u'=');
    // Rejects both -1, for no '=', and 0, for an empty file name.
    if (equals <= 0)
        return std::nullopt;
    IndexOption index{value.left(equals), value.mid(equals + 1).split(u',')};
    // "x.idx=" and "x.idx=NAME,,ADMIN" both split into lists holding an empty string and are
    // rejected.
    if (index.fields.contains(QString()))
        return std::nullopt;
    return index;
}

std::optional<Options> parse(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // An option needing a value that comes last falls through to the final else and fails the
        // parse.
        const bool hasValue = i + 1 < arguments.size();
        // A repeated --pool keeps its last value, while repeated --sources and --index accumulate.
        if (argument == "--sources"_L1 && hasValue)
            options.sourceDirs.append(arguments[++i]);
        else if (argument == "--pool"_L1 && hasValue)
            options.pool = arguments[++i];
        else if (argument == "--index"_L1 && hasValue) {
            const std::optional<IndexOption> index = parseIndex(arguments[++i]);
            if (!index)
                return std::nullopt;
            options.indexes.append(*index);
        } else if (argument == "--all"_L1)
            options.all = true;
        else if (argument == "--big-endian"_L1)
            options.bigEndian = true;
        else if (!argument.startsWith("--"_L1) && options.description.isEmpty())
            options.description = argument;
        else
            return std::nullopt;
    }
    // Only the first bare argument becomes the description; a second one fails the parse above,
    // and none at all fails here.
    if (options.description.isEmpty())
        return std::nullopt;
    return options;
}

QString typeName(const gdrLayer& layer) {
    switch (layer.dataType()) {
    case gdrLayer::kTable:
        return u"record table"_s;
    case gdrLayer::kPalette:
        return u"palette raster"_s;
    case gdrLayer::kPoints:
        return u"points"_s;
    case gdrLayer::kPolylines:
        return u"polylines"_s;
    case gdrLayer::kPolygons:
        return u"polygons"_s;
    case gdrLayer::kElevation:
        return u"elevation"_s;
    default:
        // Unknown types print their number, so progress lines still name them.
        return u"type %1"_s.arg(layer.dataType());
    }
}

QString seconds(const QElapsedTimer& timer) {
    // Milliseconds to seconds with one decimal, e.g. 12,345 ms gives "12.3".
    return QString::number(double(timer.elapsed()) / 1000.0, 'f', 1);
}

// Prints a line per layer and per stage's tile pass, and the progress of a
// long tile pass about once a second.
class ProgressPrinter : public gdrCompileProgress {
public:
    explicit ProgressPrinter(QTextStream& out) : m_out(out) {}

    void layerStarted(const gdrLayer& layer, int32_t stageIndex) override {
        // A negative stage index denotes the record pass.
        const QString where = stageIndex < 0 ? u"records"_s : u"stage %1"_s.arg(stageIndex);
        m_out << u"%1: compiling %2 (%3)"_s.arg(where, layer.name().toQString(), typeName(layer))
              << Qt::endl;
        m_layerTimer.start();
    }
    void layerFinished(const gdrLayer& layer, bool ok) override {
        if (!ok)
            return; // the failure is reported once, by the caller
        m_out << u"  %1 compiled in %2 s"_s.arg(layer.name().toQString(), seconds(m_layerTimer))
              << Qt::endl;
        // Only layers that finished well are collected; run prints the list at the end.
        compiled.append(layer.name().toQString());
    }
    void tilesWritten(int32_t stageIndex, int32_t done, int32_t total) override {
        // The call with done 0 opens a pass: it restarts the timer and the throttle and prints
        // nothing.
        if (done == 0) {
            m_tileTimer.start();
            m_lastShown = 0;
            return;
        }
        // Intermediate counts print at most once per 1,000 ms after the last printed one, and the
        // final count always prints; with reports at 400 and 1,100 ms only the second prints, and
        // the next is due from 2,100 ms.
        if (done < total && m_tileTimer.elapsed() - m_lastShown < 1000)
            return;
        m_lastShown = m_tileTimer.elapsed();
        m_out << u"stage %1: %2 of %3 tiles written"_s.arg(stageIndex).arg(done).arg(total);
        if (done == total)
            m_out << u" in %1 s"_s.arg(seconds(m_tileTimer));
        m_out << Qt::endl;
    }

    QStringList compiled;

private:
    QTextStream& m_out;
    QElapsedTimer m_layerTimer;
    QElapsedTimer m_tileTimer;
    qint64 m_lastShown = 0;
};

// The source of a layer: a name that exists as it stands, else its
// relative name (or, failing that, its file name) in the source
// directories and then in the description's directory.
std::optional<QString> findSource(const gdrLayer& layer, const Options& options) {
    // A layer without a recorded import name has no source.
    const QString named = gdrCodec::toUnicode(layer.importFileName().text());
    if (named.isEmpty())
        return std::nullopt;
    const auto exists = [](const QString& path) {
        return gdrUtil::fileExists(gdrCodec::fromUnicode(path).constData());
    };
    // Backslashes become slashes, so "daten\orte.dbf" is tried as DIR/daten/orte.dbf and then
    // DIR/orte.dbf in each directory.
    const QString slashed = QString(named).replace(u'\\', u'/');
    // An absolute name that does not exist falls back to its bare file name, since absolute
    // candidates are skipped below.
    if (QFileInfo(slashed).isAbsolute() && exists(slashed))
        return slashed;
    QStringList dirs = options.sourceDirs;
    dirs.append(QFileInfo(options.description).absolutePath());
    const QString fileName = QFileInfo(slashed).fileName();
    for (const QString& dir : dirs) {
        for (const QString& candidate : {slashed, fileName}) {
            if (QFileInfo(candidate).isAbsolute())
                continue;
            const QString path = QDir(dir).absoluteFilePath(candidate);
            if (exists(path))
                return path;
        }
    }
    return std::nullopt;
}

// Points every layer that will compile at its source; the names of those
// whose source is nowhere.
QStringList placeSources(gdrDatabase& db, const Options& options) {
    QStringList missing;
    for (int32_t g = 0; g < db.groupCount(); ++g) {
        gdrLayerGroup* group = db.groupAt(g);
        for (int32_t i = 0; i < group->layerCount(); ++i) {
            gdrLayer* layer = group->layerAt(i);
            // Record tables are written again with every data file.
            if (layer->isCompiled() && !layer->isRecordTable())
                continue;
            // The found path replaces the recorded import name, in the codec's byte encoding, so
            // the compile reads from there.
            if (const std::optional<QString> source = findSource(*layer, options))
                layer->setImportFileName(gdrCodec::fromUnicode(*source).constData());
            else
                missing.append(
                    u"%1 (%2)"_s.arg(layer->name().toQString(),
                                     gdrCodec::toUnicode(layer->importFileName().text())));
        }
    }
    return missing;
}

gdrTableLayer* firstRecordTable(const gdrDatabase& db) {
    for (int32_t g = 0; g < db.groupCount(); ++g) {
        const gdrLayerGroup* group = db.groupAt(g);
        for (int32_t i = 0; i < group->layerCount(); ++i) {
            // The static_cast takes it that a layer reporting isRecordTable is a gdrTableLayer.
            if (group->layerAt(i)->isRecordTable())
                return static_cast<gdrTableLayer*>(group->layerAt(i));
        }
    }
    return nullptr;
}

// Builds one search index over the database's first record table under its
// staged name, to go in place with the set; the reason when it fails.
std::optional<QString> buildIndex(gdrDatabase& db, const IndexOption& option, bool bigEndian,
                                  gdrFileSetCommit& files, QTextStream& out) {
    gdrTableLayer* table = firstRecordTable(db);
    if (!table)
        return u"no record table for the index %1"_s.arg(option.file);
    std::unique_ptr<gdrSearchIndex> index = table->createSearchIndex();
    for (const QString& field : option.fields) {
        if (!index->addSearchField(gdrCodec::fromUnicode(field).constData()))
            return u"the record table %1 has no field %2"_s.arg(table->name().toQString(), field);
    }
    // Written as FILE_new, e.g. orte_name.idx_new, so FILE is only replaced when the set commits.
    const QString staged = option.file + u"_new"_s;
    if (!index->build(gdrCodec::fromUnicode(staged).constData(), bigEndian)) {
        // A failed build removes its staged file before reporting.
        files.removeStaged(staged);
        return u"cannot build the index %1"_s.arg(option.file);
    }
    // Registers the staged file to take the final name at commit.
    files.replace(staged, option.file);
    out << u"wrote index %1 (%2 records of %3 by %4)"_s.arg(option.file)
               .arg(table->recordCount())
               .arg(table->name().toQString(), option.fields.join(u", "_s))
        << Qt::endl;
    return std::nullopt;
}

// Sums the tiles of every stage for the summary line.
int32_t tileCount(const gdrPyramid& pyramid) {
    int32_t tiles = 0;
    for (int32_t i = 0; i < pyramid.stageCount(); ++i)
        tiles += pyramid.stageAt(i)->tileCount();
    return tiles;
}

} // namespace

QString compileTool::usage() {
    return u"usage: atlas-compile DESCRIPTION.rns [--sources DIR]... [--pool FILE] [--all] "
           "[--big-endian] [--index FILE=FIELD[,FIELD]...]..."_s;
}

int compileTool::run(const QStringList& arguments, QTextStream& out, QTextStream& err,
                     const gdrFileSetCommit::StepGate& gate) {
    const std::optional<Options> parsed = parse(arguments);
    if (!parsed) {
        err << usage() << Qt::endl;
        // A bad command line returns Usage rather than Failed, so callers can tell the two apart.
        return Usage;
    }
    const Options& options = *parsed;
    const auto fail = [&err](const QString& message) {
        err << u"atlas-compile: "_s << message << Qt::endl;
        return Failed;
    };
    // An index refers to its texts by their place in the string pool.
    if (!options.indexes.isEmpty() && options.pool.isEmpty())
        return fail(u"--index needs --pool"_s);
    // The set's journal names its files beside the description.
    const QString setDirectory = QFileInfo(options.description).absolutePath();
    // Every index must lie in the directory of the description, where the commit journal lives.
    for (const IndexOption& index : options.indexes) {
        if (QFileInfo(index.file).absolutePath() != setDirectory)
            return fail(u"the index %1 must lie beside the description"_s.arg(index.file));
    }
    QElapsedTimer timer;
    timer.start();

    gdrStringPoolFile pool;
    const QByteArray poolPath = gdrCodec::fromUnicode(options.pool);
    // A pool file that does not exist yet is no error: the pool starts empty and is written later
    // if texts were added.
    if (!options.pool.isEmpty() && gdrUtil::fileExists(poolPath.constData()) &&
        !pool.load(poolPath.constData()))
        return fail(u"cannot read the string pool %1"_s.arg(options.pool));

    const QByteArray description = gdrCodec::fromUnicode(options.description);
    // The new files are made through the set's directory from here on; the
    // commit outlives the database's prepared save.
    gdrFileSetCommit files(gdrDatabase::commitJournalPath(description.constData()));
    files.setStepGate(gate);
    gdrDatabase db;
    // Without --pool, the database loads with no string pool.
    if (!db.loadForCompile(description.constData(), options.pool.isEmpty() ? nullptr : &pool))
        return fail(u"cannot read the description %1"_s.arg(options.description));
    // Marked before placeSources, so every layer then needs a source.
    if (options.all)
        db.markUncompiled();
    const QStringList missing = placeSources(db, options);
    if (!missing.isEmpty())
        return fail(u"no source file for the layers %1"_s.arg(missing.join(u", "_s)));

    ProgressPrinter progress(out);
    // The printer is attached only for prepareSave and detached right after, so the pyramid keeps
    // no pointer to this local.
    db.pyramid().setCompileProgress(&progress);
    const bool prepared = db.prepareSave(files, description.constData(), true, options.bigEndian);
    db.pyramid().setCompileProgress(nullptr);
    if (!prepared)
        return fail(db.saveError());
    // From here until the commit, a failure drops both the staged files and the database's pending
    // save.
    const auto failBeforeCommit = [&](const QString& message) {
        files.discard();
        db.discardSave();
        return fail(message);
    };
    for (const IndexOption& index : options.indexes) {
        if (const std::optional<QString> failure =
                buildIndex(db, index, options.bigEndian, files, out))
            return failBeforeCommit(*failure);
    }
    // Texts are only ever added to the pool: the old set reads the new pool
    // as well as the old one, so it goes in place first.
    if (!options.pool.isEmpty() && pool.isModified() &&
        !pool.save(poolPath.constData(), true, false))
        return failBeforeCommit(u"cannot write the string pool %1"_s.arg(options.pool));
    // A failed commit only reports the database's error; nothing is discarded.
    if (!db.commitSave())
        return fail(db.saveError());

    const QString dataFile = gdrCodec::toUnicode(db.dataFileName().text());
    // The size is read from the data file once it is in place under its final name.
    out << u"wrote %1 (%2 bytes, %3 stages, %4 tiles) in %5 s"_s.arg(dataFile)
               .arg(QFileInfo(dataFile).size())
               .arg(db.pyramid().stageCount())
               .arg(tileCount(db.pyramid()))
               .arg(seconds(timer))
        << Qt::endl;
    // Layers gathered by the progress printer, or "nothing new" when none compiled.
    out << u"compiled: %1"_s.arg(progress.compiled.isEmpty() ? u"nothing new"_s
                                                             : progress.compiled.join(u", "_s))
        << Qt::endl;
    return Ok;
}
