/*
 * Builds the atlas installation tree in a temporary directory. The constructor makes the
 * subdirectories, saves a one-entry string pool, opens the relief fixture and copies its files
 * into "atlas/". Any failing step returns early and leaves m_valid false.
 */
#include "atlasTestTree.h"

#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

const QByteArray AtlasTestTree::kTwoViews =
    "views\n{\nstartfile=ozvtopo.rns\n"
    "Topographische Karte\n{\nfile=ozvtopo.rns\nshadeable=1\n}\n"
    "Weitere\n{\nRelief\n{\nfile=relief2.rns\n}\n}\n"
    "}\n";

AtlasTestTree::AtlasTestTree() {
    if (!m_dir.isValid())
        return;
    for (const char* sub : {"bin", "atlas/hcm", "search", "gui"}) {
        if (!QDir(m_dir.path()).mkpath(QLatin1String(sub)))
            return;
    }
    gdrStringPoolFile pool;
    pool.intern("Berlin");
    if (!pool.save(gdrCodec::fromUnicode(path(u"search/atlas.pool"_s)).constData(), false, false))
        return;
    gdrDatabase relief;
    if (!m_relief.open(ReliefOptions(), relief))
        return;
    MapFixture& map = m_relief.map();
    // Read before the writeView calls below, which copy this description into each view file.
    m_description = map.readFile(u"relief.rns"_s);
    // The && chain stops at the first failed write.
    m_valid = writeFile(u"atlas/relief.rti"_s, map.readFile(u"relief.rti"_s)) &&
              writeFile(u"atlas/hcm/heights"_s, map.readFile(u"hcm/heights"_s)) &&
              writeView(u"ozvtopo"_s) && writeView(u"relief2"_s) && writeAppDef(kTwoViews);
}

bool AtlasTestTree::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    // Empty bytes count as failure, so a fixture file that could not be read makes the tree
    // invalid.
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool AtlasTestTree::writeAppDef(const QByteArray& body) const {
    return writeFile(u"appdef.txt"_s, "stringpool\n{\nfile=atlas.pool\n}\n" + body);
}

bool AtlasTestTree::writeView(const QString& name) const {
    return writeFile(u"atlas/"_s + name + u".rns"_s, m_description);
}

bool AtlasTestTree::remove(const QString& name) const {
    return QFile::remove(path(name));
}
