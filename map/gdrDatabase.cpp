/*
 * Holds one map database: its description file (.rns) with header, height colour shader, layer
 * groups, icons and stage pyramid, the pyramid's data file, the height colour cards, and a string
 * pool that clear only forgets. Loading resets everything, settles any interrupted commit through
 * the sibling journal, and then reads the header, mapper, shader, pyramid, groups and icons in
 * that order. Saving has two steps: prepareSave stages a '.rns_new' description and, if asked, the
 * data file, and records a pending save; commitSave then puts the staged files in place through
 * one gdrFileSetCommit, and discardSave undoes a pending save. m_dataOk tells whether a usable
 * data file stands behind the description.
 */
#include "map/gdrDatabase.h"

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "core/gdrFileSetCommit.h"
#include "core/gdrPathResolver.h"
#include "core/gdrStringPool.h"
#include "map/gdrDescKeys.h"
#include "map/gdrDrawPara.h"
#include "map/gdrIcon.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrNotifier.h"
#include "map/gdrTile.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Beyond these a description value is taken as damaged and the default stays.
constexpr double kLargestPlanetRadius = 1e10;
constexpr double kLargestScale = 1e10;

// Rejects NaN, infinities, zero, negatives and values over the limit; a radius of -1 or 2e10
// fails, and the caller keeps its default.
bool isSensible(double value, double largest) {
    return std::isfinite(value) && value > 0 && value <= largest;
}

// "<absolute directory>/<name up to the first dot><suffix>" of a path.
gdrString siblingPath(const char* path, const char* suffix) {
    // A null path counts as empty. Example: 'maps/world.v2.rns' with '.rns_new' gives the absolute
    // 'maps' directory plus '/world.rns_new', because the name is cut at its first dot.
    gdrString out = gdrDescKeys::absoluteDirectory(gdrCodec::toUnicode(path ? path : ""));
    out.append("/");
    out += gdrDescKeys::nameToFirstDot(path);
    out.append(suffix);
    return out;
}

gdrString absolutePath(const gdrString& path) {
    gdrString out;
    // QFileInfo resolves a relative path against the process's current directory.
    out.assignQString(QFileInfo(path.toQString()).absoluteFilePath());
    return out;
}

bool isFileAt(const gdrString& path) {
    // An empty path is never a file. Otherwise the resolved path must name a regular file, not a
    // directory.
    return path.hasText() && QFileInfo(gdrPathResolver::resolve(path.text())).isFile();
}

} // namespace

// The marker '<default>' means no mapper file for loadDescription to load. The pyramid is bound to
// this database at once.
gdrDatabase::gdrDatabase() : m_hcmFilename("<default>") {
    m_pyramid.reset(this);
}

// A pending save is discarded first, so its staged description and staged data file are removed
// before the stages, groups, pyramid and icons go.
gdrDatabase::~gdrDatabase() {
    discardSave();
    m_pyramid.unloadStages();
    deleteGroups();
    m_pyramid.clear();
    m_icons.deleteAll();
}

// ---------------------------------------------------------------- life cycle

void gdrDatabase::deleteGroups() {
    m_groups.deleteAll();
}

// Same teardown as the destructor. It then marks the data unusable and forgets the data file name
// and the pool, and it always returns true.
bool gdrDatabase::clear() {
    discardSave();
    m_pyramid.unloadStages();
    deleteGroups();
    m_icons.deleteAll();
    m_pyramid.clear();
    m_dataOk = false;
    m_dataFilename.assign("");
    m_pool = nullptr;
    return true;
}

// clear leaves the pyramid empty, so the pyramid is bound to this database again, and the database
// is marked changed.
bool gdrDatabase::reset() {
    clear();
    m_pyramid.reset(this);
    m_changed = true;
    return true;
}

void gdrDatabase::showDataFileMissing() const {
    gdrNotifier::showCritical(QStringLiteral("Geodrom::Database"),
                              QStringLiteral("RTI-File not found!"));
}

// True only when the description was read and the data file opened. loadForCompile succeeds on the
// description alone, because a compile writes the data file.
bool gdrDatabase::load(const char* path, gdrStringPoolFile* pool) {
    return loadDescription(path, pool, false) && m_dataOk;
}

bool gdrDatabase::loadForCompile(const char* path, gdrStringPoolFile* pool) {
    return loadDescription(path, pool, true);
}

// A compile cut short while it put its files in place left its journal.
// False when the set may be mixed: a load then reads no data file, a
// compile compiles every layer anew. The journal stays until the journal
// of that compile's commit takes its place, so a compile that fails too
// leaves a set that still does not load.
bool gdrDatabase::finishCommit(const char* path, bool forCompile) const {
    const QString journal = commitJournalPath(path);
    const gdrFileSetCommit::Finished finished = gdrFileSetCommit::finish(journal);
    if (finished.outcome == gdrFileSetCommit::Outcome::Whole)
        return true;
    // Only a Whole outcome lets the data file be opened. A compile gets false quietly, while a
    // load tells the user why the map stays without data.
    if (forCompile)
        return false;
    // Refused gets its own wording and every other outcome the cut-short one; both carry the
    // journal path and the reason finish gave.
    const QString what = finished.outcome == gdrFileSetCommit::Outcome::Refused
                             ? QStringLiteral("the commit journal %1 is refused (%2)")
                             : QStringLiteral("a compile was cut short and %1 cannot be "
                                              "completed (%2)");
    gdrNotifier::showCritical(QStringLiteral("Geodrom::Database"),
                              QStringLiteral("Map files incomplete: %1. The map loads once a "
                                             "compile has written it whole.")
                                  .arg(what.arg(journal, finished.reason)));
    return false;
}

// True when the description was read; the data-OK flag tells the rest.
bool gdrDatabase::loadDescription(const char* path, gdrStringPoolFile* pool, bool forCompile) {
    // The reset comes before anything is read, so a failed load leaves an empty database rather
    // than the previous map.
    reset();
    m_pool = pool;
    // The journal is settled before the description is read, because completing a commit can put a
    // new '.rns' in place.
    const bool setWhole = finishCommit(path, forCompile);
    gdrDescFile desc;
    // The description is always the '.rns' sibling of path, whatever extension path has. Without
    // it the load fails and the database stays reset.
    if (!desc.load(siblingPath(path, ".rns").text()))
        return false;
    const gdrString directory = gdrDescKeys::absoluteDirectory(desc.fileName());

    readHeader(desc, directory);
    m_currentCard = 0;
    // readHeader may have set m_hcmFilename. Only a name other than the marker loads a mapper, and
    // that can change the card count.
    if (!m_hcmFilename.equals("<default>"))
        loadHeightColorMapper(absolutePath(m_hcmFilename).text());
    m_shader.readDescription(desc, QStringLiteral("HEIGHTCOLOR_SHADER"));
    int32_t lowest = 0;
    int32_t highest = 0;
    // The range comes from card 0, because m_currentCard was just reset.
    heightRange(lowest, highest);
    m_shader.setHeightRange(lowest, highest);

    // When setWhole is false, openDataFile is never called, so a set that an unfinished commit
    // left mixed is not opened even if the data file exists.
    m_dataOk = setWhole && m_pyramid.openDataFile(absolutePath(m_dataFilename).text());
    // A database being authored may have no data file yet; its layers
    // still need their stages.
    if (m_dataOk || forCompile)
        m_pyramid.readDescription(desc);
    // Only a load whose journal was fine reports a missing data file. A refused journal has
    // already shown its own message, and a compile expects no data file.
    if (!m_dataOk && !forCompile && setWhole)
        showDataFileMissing();

    // Groups come after the pyramid: their layers connect to its stages.
    readGroups(desc);
    readIcons(desc);
    // Without a data file every group is marked uncompiled.
    if (!m_dataOk)
        markUncompiled();
    m_changed = true;
    // True even when no data file opened; load combines it with m_dataOk.
    return true;
}

void gdrDatabase::readHeader(gdrDescFile& desc, const gdrString& directory) {
    if (!desc.enterBlock(QStringLiteral("header")))
        return;
    gdrDescKeys::readText(desc, QStringLiteral("Name"), m_name);
    desc.readInt(QStringLiteral("Version"), m_version);

    // A missing or damaged PlanetRadius keeps the default, so a radius of 0 gives
    // kDefaultPlanetRadius, not 0.
    double radius = kDefaultPlanetRadius;
    desc.readDouble(QStringLiteral("PlanetRadius"), radius);
    m_planetRadius = isSensible(radius, kLargestPlanetRadius) ? radius : kDefaultPlanetRadius;

    gdrString text;
    // Only the file name part of DATAFilename is kept, after backslashes become slashes, and it is
    // joined to the description's directory. Without DATAFilename the name is just the directory
    // with a trailing slash.
    m_dataFilename = gdrFilePath(directory);
    m_dataFilename.append("/");
    if (gdrDescKeys::readText(desc, QStringLiteral("DATAFilename"), text)) {
        text.replace('\\', '/');
        m_dataFilename += gdrDescKeys::fileName(text.text());
    }
    if (gdrDescKeys::readText(desc, QStringLiteral("HCMFilename"), text)) {
        // A value whose name before the first dot is '<default>' restores the marker. Any other
        // name is looked up in the 'hcm' subdirectory of the description's directory.
        if (gdrDescKeys::nameToFirstDot(text.text()).equals("<default>")) {
            m_hcmFilename.assign("<default>");
        } else {
            text.replace('\\', '/');
            m_hcmFilename = gdrFilePath(directory);
            m_hcmFilename.append("/hcm/");
            m_hcmFilename += gdrDescKeys::fileName(text.text());
        }
    }
    double scale = 0;
    // AbsMinScale changes only when the key is present; a present but out-of-range value sets the
    // default.
    if (desc.readDouble(QStringLiteral("AbsMinScale"), scale))
        m_absMinScale = isSensible(scale, kLargestScale) ? scale : kDefaultAbsMinScale;
    desc.readDouble(QStringLiteral("InterpolScale"), m_interpolScale);
    // Clamped so that loops over m_cards never go past kMaxCards entries.
    if (desc.readInt(QStringLiteral("NumHCM"), m_numHcm))
        m_numHcm = std::clamp(m_numHcm, 0, kMaxCards);
    desc.leaveBlock();
}

void gdrDatabase::readGroups(gdrDescFile& desc) {
    // Groups are dropped even without a ScaleZones block. Block names are ignored and groups are
    // added in the order the walk meets them.
    deleteGroups();
    if (!desc.enterBlock(QStringLiteral("ScaleZones")))
        return;
    QString blockName;
    for (bool more = desc.firstBlock(blockName); more; more = desc.nextBlock(blockName)) {
        // newGroup returns null when the container refuses the group. The block is still left so
        // the walk goes on.
        if (gdrLayerGroup* group = newGroup())
            group->readDescription(desc);
        desc.leaveBlock();
    }
    desc.leaveBlock();
}

void gdrDatabase::readIcons(gdrDescFile& desc) {
    // Without an ICONS block the current icons stay; with one they are all replaced.
    if (!desc.enterBlock(QStringLiteral("ICONS")))
        return;
    m_icons.deleteAll();
    QString blockName;
    for (bool more = desc.firstBlock(blockName); more; more = desc.nextBlock(blockName)) {
        auto* icon = new gdrIcon();
        // Only an icon the container adopted reads its name and description.
        if (m_icons.adopt(icon)) {
            gdrString name("");
            gdrDescKeys::readText(desc, QStringLiteral("Name"), name);
            icon->setName(name.text());
            icon->readDescription(desc);
        }
        desc.leaveBlock();
    }
    desc.leaveBlock();
}

// ---------------------------------------------------------------- saving

bool gdrDatabase::failSave(const QString& reason) {
    // Keeps the reason and returns false, so each failing step can return failSave(...) directly.
    m_saveError = reason;
    return false;
}

bool gdrDatabase::save(const char* path, bool writeData, bool bigEndian) {
    // The journal is '<name>.rns_commit' beside the description. Nothing is replaced before
    // commitSave.
    gdrFileSetCommit files(commitJournalPath(path));
    return prepareSave(files, path, writeData, bigEndian) && commitSave();
}

QString gdrDatabase::commitJournalPath(const char* path) {
    return gdrPathResolver::resolve(siblingPath(path, ".rns_commit").text());
}

// Database icons are checked first, then the draw parameters of every layer in every group. The
// first unreadable bitmap is returned; an empty string means all of them can be read.
QString gdrDatabase::unreadableIcon() const {
    for (const gdrIcon* icon : m_icons)
        if (!icon->isLoaded())
            return icon->file().toQString();
    for (const gdrLayerGroup* group : m_groups) {
        for (int32_t i = 0; i < group->layerCount(); ++i) {
            const gdrLayer* layer = group->layerAt(i);
            for (int32_t k = 0; k < layer->drawParaCount(); ++k)
                if (layer->drawParaAt(k)->isIconMissing())
                    return layer->drawParaAt(k)->icon().file().toQString();
        }
    }
    return QString();
}

bool gdrDatabase::prepareSave(gdrFileSetCommit& files, const char* path, bool writeData,
                              bool bigEndian) {
    // A save still pending from an earlier prepareSave is undone first, so only one staged set
    // exists at a time.
    discardSave();
    m_saveError.clear();
    // Like any source that cannot be read, it fails the save before
    // anything is written.
    if (const QString icon = unreadableIcon(); !icon.isEmpty())
        return failSave(QStringLiteral("cannot read the icon bitmap %1").arg(icon));
    // m_dataOk is false while staging, and each exit path sets it again from whether the pyramid
    // still holds an open data file.
    m_dataOk = false;
    const gdrString fresh = siblingPath(path, ".rns_new");
    // A database without a data file name gets '<name>.rti' beside the description.
    if (m_dataFilename.isEmpty())
        m_dataFilename = gdrFilePath(siblingPath(path, ".rti"));
    // With writeData false the data file is left alone and only the description is staged.
    if (writeData &&
        !m_pyramid.prepareDataFile(files, absolutePath(m_dataFilename).text(), bigEndian)) {
        m_dataOk = m_pyramid.dataFile().isOpen();
        return failSave(m_pyramid.writeError());
    }
    // The description is always written with the current format version, whatever version was
    // read.
    m_version = kVersion;

    gdrDescFile desc;
    writeHeader(desc);
    m_shader.writeDescription(desc, QStringLiteral("HEIGHTCOLOR_SHADER"));
    writeGroups(desc);
    writeIcons(desc);
    m_pyramid.writeDescription(desc);
    const QString freshPath = gdrPathResolver::resolve(fresh.text());
    // Only the staged '.rns_new' is written here; the target '.rns' stays as it is until the
    // commit.
    if (!desc.save(fresh.text())) {
        // A failed sync of its directory leaves the file written.
        files.removeStaged(freshPath);
        m_pyramid.discardDataFile();
        m_dataOk = m_pyramid.dataFile().isOpen();
        return failSave(QStringLiteral("cannot write %1").arg(freshPath));
    }
    // The pending record points at the caller's files object, which must outlive commitSave or
    // discardSave. save keeps that object for its whole two-step call.
    m_pendingSave = PendingSave{&files, gdrPathResolver::resolve(siblingPath(path, ".rns").text()),
                                freshPath, writeData};
    m_dataOk = !writeData || m_pyramid.dataFile().isOpen();
    return true;
}

bool gdrDatabase::commitSave() {
    // Without a successful prepareSave this fails and touches no file.
    if (!m_pendingSave)
        return failSave(QStringLiteral("nothing to save"));
    // A copy, because m_pendingSave is reset below while pending is still needed.
    const PendingSave pending = *m_pendingSave;
    gdrFileSetCommit& files = *pending.files;
    // The data file steps go into the same commit as the description's replacement.
    if (pending.withData)
        m_pyramid.addCommitSteps(files);
    // The backup is "<name>.rns_bak".
    files.keepBackup(pending.target);
    files.replace(pending.fresh, pending.target);
    // A commit that fails after it started changing files keeps its journal. The pyramid then
    // hands over its data file instead of discarding it, and the next load completes the set. A
    // commit that never got under way is discarded and its staged files removed.
    if (!files.commit()) {
        // Once under way, the set is completed by the next load.
        if (files.isUnderway()) {
            m_pendingSave.reset();
            m_pyramid.handOverDataFile();
        } else {
            files.discard();
            discardSave();
        }
        m_dataOk = false;
        return failSave(files.error());
    }
    m_pendingSave.reset();
    // The files are already in place; the pyramid's own follow-up can still fail, and then the
    // data counts as unusable.
    if (pending.withData && !m_pyramid.finishCommit()) {
        m_dataOk = false;
        return failSave(m_pyramid.writeError());
    }
    m_dataOk = !pending.withData || m_pyramid.dataFile().isOpen();
    return true;
}

// Does nothing without a pending save. Otherwise it removes the staged description, drops the
// staged data file, and takes m_dataOk from whatever data file stays open.
void gdrDatabase::discardSave() {
    if (!m_pendingSave)
        return;
    m_pendingSave->files->removeStaged(m_pendingSave->fresh);
    m_pendingSave.reset();
    m_pyramid.discardDataFile();
    m_dataOk = m_pyramid.dataFile().isOpen();
}

void gdrDatabase::writeHeader(gdrDescFile& desc) const {
    if (!desc.createBlock(QStringLiteral("header")))
        return;
    gdrDescKeys::writeText(desc, QStringLiteral("Name"), m_name);
    desc.writeInt(QStringLiteral("Version"), m_version);
    desc.writeDouble(QStringLiteral("PlanetRadius"), m_planetRadius);
    // Only file names are written; readHeader puts the description's directory back when it reads
    // them.
    gdrDescKeys::writeText(desc, QStringLiteral("DATAFilename"),
                           gdrDescKeys::fileName(m_dataFilename.text()));
    gdrDescKeys::writeText(desc, QStringLiteral("HCMFilename"),
                           gdrDescKeys::fileName(m_hcmFilename.text()));
    desc.writeDouble(QStringLiteral("AbsMinScale"), m_absMinScale);
    desc.writeDouble(QStringLiteral("InterpolScale"), m_interpolScale);
    desc.writeInt(QStringLiteral("NumHCM"), m_numHcm);
    desc.leaveBlock();
}

void gdrDatabase::writeGroups(gdrDescFile& desc) const {
    if (!desc.createBlock(QStringLiteral("ScaleZones")))
        return;
    // Count is written, but readGroups walks the blocks and never reads it. Blocks are named 0, 1,
    // … in group order.
    desc.writeInt(QStringLiteral("Count"), m_groups.count());
    for (int32_t i = 0; i < m_groups.count(); ++i) {
        if (desc.createBlock(QString::number(i))) {
            m_groups.at(i)->writeDescription(desc);
            desc.leaveBlock();
        }
    }
    desc.leaveBlock();
}

void gdrDatabase::writeIcons(gdrDescFile& desc) const {
    if (!desc.createBlock(QStringLiteral("ICONS")))
        return;
    const int32_t count = m_icons.count();
    desc.writeInt(QStringLiteral("Count"), count);
    // The blocks count down from the icon count to 1.
    for (int32_t i = 0; i < count; ++i) {
        // With 3 icons, icon 0 goes to block '3', icon 1 to '2' and icon 2 to '1'.
        if (desc.createBlock(QString::number(count - i))) {
            const gdrIcon* icon = m_icons.at(i);
            gdrDescKeys::writeText(desc, QStringLiteral("Name"), icon->name());
            icon->writeDescription(desc);
            desc.leaveBlock();
        }
    }
    desc.leaveBlock();
}

// ---------------------------------------------------------------- frames

bool gdrDatabase::selectForScale(double scale) {
    // A card is chosen when scale is below its threshold and that threshold is the lowest seen so
    // far. With thresholds 100, 50, 80 and scale 60, card 0 wins: 50 rejects 60, and 80 is not the
    // minimum. If no card qualifies, the previous card stays.
    double lowest = 1e308;
    for (int32_t i = 0; i < m_numHcm; ++i) {
        const double threshold = m_cards[i].activeBelowScale();
        lowest = std::min(lowest, threshold);
        if (scale < threshold && threshold == lowest)
            m_currentCard = i;
    }
    return m_pyramid.selectStage(scale);
}

gdrLayer* gdrDatabase::firstDrawLayer() {
    return m_pyramid.firstDrawLayer();
}

gdrLayer* gdrDatabase::nextDrawLayer() {
    return m_pyramid.nextDrawLayer();
}

// Uses the stage picked by the last selectForScale; with no current stage the result is null.
gdrTile* gdrDatabase::tileAt(uint32_t x, uint32_t y) const {
    const gdrStage* stage = m_pyramid.currentStage();
    return stage ? stage->tileAtPoint(x, y) : nullptr;
}

void gdrDatabase::unloadTiles() {
    m_pyramid.unloadStages();
}

// ---------------------------------------------------------------- groups and layers

gdrLayerGroup* gdrDatabase::newGroup() {
    auto* group = new gdrLayerGroup();
    group->setDatabase(this);
    return m_groups.adopt(group) ? group : nullptr;
}

// A null group counts as removed. If its layers cannot be deleted, the group stays and false is
// returned.
bool gdrDatabase::removeGroup(gdrLayerGroup* group) {
    if (!group)
        return true;
    if (!group->deleteLayers())
        return false;
    m_groups.destroy(group);
    return true;
}

// A null layer fails. The layer is taken from its group before release and is deleted only when
// release succeeds.
bool gdrDatabase::removeLayer(gdrLayer* layer) {
    if (!layer)
        return false;
    if (gdrLayerGroup* group = layer->group())
        group->takeLayer(layer);
    if (!layer->release())
        return false;
    delete layer;
    return true;
}

gdrLayerGroup* gdrDatabase::findGroup(const char* name) const {
    // A null name matches a group whose name is empty; the first match wins.
    for (gdrLayerGroup* group : m_groups)
        if (group->name().equals(name ? name : ""))
            return group;
    return nullptr;
}

// A negative condValue asks about the whole group. Otherwise the value, as text, picks a draw
// parameter, and the first layer that has one decides; with none the answer is false.
bool gdrDatabase::isGroupVisible(gdrLayerGroup* group, int32_t condValue) const {
    if (!group)
        return false;
    if (condValue < 0)
        return group->isVisible();
    gdrString value;
    value.setInt64(condValue);
    for (int32_t i = 0; i < group->layerCount(); ++i)
        if (const gdrDrawPara* para = group->layerAt(i)->drawParaFor(value.text()))
            return para->isActive();
    return false;
}

// Unlike the query, this sets the matching draw parameter in every layer and marks those layers
// changed. It returns true even when nothing matched.
bool gdrDatabase::setGroupVisible(gdrLayerGroup* group, int32_t condValue, bool visible) {
    if (!group)
        return false;
    if (condValue < 0) {
        group->setVisible(visible);
        return true;
    }
    gdrString value;
    value.setInt64(condValue);
    for (int32_t i = 0; i < group->layerCount(); ++i) {
        gdrLayer* layer = group->layerAt(i);
        if (gdrDrawPara* para = layer->drawParaFor(value.text())) {
            para->setActive(visible);
            layer->markChanged(true);
        }
    }
    return true;
}

bool gdrDatabase::markUncompiled() {
    for (gdrLayerGroup* group : m_groups)
        group->markUncompiled();
    m_dataOk = false;
    return true;
}

// ---------------------------------------------------------------- icons

gdrIcon* gdrDatabase::findIcon(const char* name) const {
    for (gdrIcon* icon : m_icons)
        if (icon->name().equals(name ? name : ""))
            return icon;
    return nullptr;
}

// The file is checked before an icon is created, so a path with no file adds nothing.
gdrIcon* gdrDatabase::addIcon(const char* name, const char* path) {
    if (!isFileAt(gdrString(path ? path : "")))
        return nullptr;
    auto* icon = new gdrIcon();
    if (!m_icons.adopt(icon))
        return nullptr;
    icon->setName(name);
    if (!icon->loadImage(path))
        return nullptr;
    // The top-left pixel, with its alpha set to 0, becomes the key colour. An image without that
    // pixel gets no key.
    if (const std::optional<gdrBgra> corner = icon->pixel(0, 0)) {
        gdrBgra key = *corner;
        key.alpha = 0;
        icon->setAlphaColor(key);
        // The key applies at a load: take it now, as the next load would.
        icon->loadImage(path);
    }
    return icon;
}

bool gdrDatabase::removeIcon(const char* name) {
    gdrIcon* icon = findIcon(name);
    return icon && m_icons.destroy(icon);
}

// ---------------------------------------------------------------- texts

int32_t gdrDatabase::internText(const char* text) const {
    // Without a pool, every text call answers -1 or null instead of failing.
    return m_pool ? m_pool->intern(text) : -1;
}

int32_t gdrDatabase::textId(const char* text) const {
    return m_pool ? m_pool->find(text) : -1;
}

const char* gdrDatabase::textAt(int32_t offset) const {
    return m_pool ? m_pool->textAt(offset) : nullptr;
}

bool gdrDatabase::isStringPoolLoaded() const {
    return m_pool && m_pool->isLoaded();
}

// ---------------------------------------------------------------- flags, planet

bool gdrDatabase::dataFileExists() {
    // Sets m_dataOk from the file system alone; the file is not opened.
    m_dataOk = isFileAt(m_dataFilename);
    return m_dataOk;
}

// Out-of-range values are ignored, not clamped, so setPlanetRadius(0) keeps the current radius.
void gdrDatabase::setPlanetRadius(double metres) {
    if (isSensible(metres, kLargestPlanetRadius))
        m_planetRadius = metres;
}

void gdrDatabase::setAbsMinScale(double scale) {
    if (isSensible(scale, kLargestScale))
        m_absMinScale = scale;
}

// ---------------------------------------------------------------- height colours

bool gdrDatabase::loadHeightColorMapper(const char* path) {
    gdrDescFile desc;
    if (!desc.load(path) || !desc.enterBlock(QStringLiteral("HeightColorMapper")))
        return false;
    // Without NumCards the header's count stays. Cards whose numbered block is missing keep their
    // earlier contents.
    if (desc.readInt(QStringLiteral("NumCards"), m_numHcm))
        m_numHcm = std::clamp(m_numHcm, 0, kMaxCards);
    for (int32_t i = 0; i < m_numHcm; ++i) {
        if (desc.enterBlock(QString::number(i))) {
            m_cards[i].readDescription(desc);
            desc.leaveBlock();
        }
    }
    // The file name with its extension: the description's "HCMFilename"
    // must name a file that loads again.
    m_hcmFilename = gdrFilePath(gdrDescKeys::fileName(path));
    m_currentCard = 0;
    return true;
}

void gdrDatabase::heightRange(int32_t& lowest, int32_t& highest) const {
    // Reads the current card, which is card 0 after a load.
    m_cards[m_currentCard].heightRange(&lowest, &highest);
}

void gdrDatabase::recolorHeights(int32_t lowest, int32_t highest, const gdrBgra& color) {
    for (int32_t i = 0; i < m_numHcm; ++i)
        m_cards[i].recolorHeights(lowest, highest, color);
}

void gdrDatabase::recolorIndexRange(int32_t first, int32_t last, int32_t lowHeight,
                                    int32_t highHeight, const gdrBgra& color) {
    // Entry indices are samples + 32768; far-off samples stay outside the table.
    const auto index = [](int32_t sample) {
        return int32_t(std::clamp<int64_t>(int64_t(sample) + gdrHeightColorCard::kSampleOffset,
                                           INT32_MIN, INT32_MAX));
    };
    // Example: samples -32768 and -32767 give indices 0 and 1. The int64 sum keeps a sample near
    // INT32_MAX from wrapping before the clamp.
    for (int32_t i = 0; i < m_numHcm; ++i)
        m_cards[i].recolorRange(index(first), index(last), lowHeight, highHeight, color);
}

void gdrDatabase::restoreCardColors() {
    for (int32_t i = 0; i < m_numHcm; ++i)
        m_cards[i].restoreTable();
}

bool gdrDatabase::shadedHeightColor(int16_t sample, int16_t right, int16_t below,
                                    gdrBgra& out) const {
    // Colour and heights both come from the current card. out starts as the unshaded colour before
    // shade may write it, and the result is always true.
    const gdrHeightColorCard& card = m_cards[m_currentCard];
    gdrBgra color;
    card.colorAt(sample, color);
    out = color;
    m_shader.shade(card.heightAt(sample), card.heightAt(right), card.heightAt(below), color, out);
    return true;
}

void gdrDatabase::setLightAngles(double u, double v) {
    m_shader.setLightAngles(u, v);
}

void gdrDatabase::lightAngles(double& u, double& v) const {
    m_shader.lightAngles(u, v);
}

// These forward to the shader, whose settings are saved in the description under
// HEIGHTCOLOR_SHADER.
void gdrDatabase::setHeightAmp(double amp) {
    m_shader.setHeightAmp(amp);
}

double gdrDatabase::heightAmp() const {
    return m_shader.heightAmp();
}
