/*
 * Writes a shapefile set record by record. open creates the .shp (with its .shx) and the .dbf
 * under a "-part" base, and fields are defined before any record. Each addPoint, addPaths or
 * addRecord call yields the next record index, which setText and setInteger then fill. commit
 * closes the handles and renames each file to the real base. A failure stays set in m_failed, so
 * commit removes the temporaries instead, and the destructor does the same for a writer that was
 * never committed.
 */
#include "tools/demo/demoShapeWriter.h"

#include <QFile>

namespace {

// shapelib takes the text after the last dot as an extension, so the
// temporary base name must not have one of its own.
const QLatin1String kPartSuffix("-part");

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

demoShapeWriter::~demoShapeWriter() {
    // An empty base means the writer was never opened or was already committed, so nothing is left
    // to remove.
    if (!m_base.isEmpty()) {
        close();
        for (const QString& file : temporaryFiles())
            QFile::remove(file);
    }
}

bool demoShapeWriter::open(const QString& basePath, Kind kind) {
    // Each writer handles one set: a second open before commit fails without touching the first.
    if (!m_base.isEmpty())
        return false;
    m_kind = kind;
    m_base = basePath;
    const QByteArray temporary = nativePath(basePath + kPartSuffix);
    if (kind != Kind::TableOnly) {
        const int type = kind == Kind::Points  ? SHPT_POINT
                         : kind == Kind::Lines ? SHPT_ARC
                                               : SHPT_POLYGON;
        m_shp = SHPCreate((temporary + ".shp").constData(), type);
    }
    // LDID 87: the ANSI (Windows-1252) code page.
    m_dbf = DBFCreateEx((temporary + ".dbf").constData(), "LDID/87");
    m_failed = !m_dbf || (kind != Kind::TableOnly && !m_shp);
    return !m_failed;
}

int demoShapeWriter::addTextField(const char* name, int width) {
    // Fields are refused once any record exists, so every record shares the same columns.
    if (!m_dbf || m_records > 0)
        return -1;
    return DBFAddField(m_dbf, name, FTString, width, 0);
}

int demoShapeWriter::addIntegerField(const char* name, int width) {
    if (!m_dbf || m_records > 0)
        return -1;
    return DBFAddField(m_dbf, name, FTInteger, width, 0);
}

int demoShapeWriter::addRecord() {
    // A table-only set has no shape to append, so its record index is only counted here.
    if (m_kind != Kind::TableOnly || !m_dbf)
        return -1;
    return m_records++;
}

int demoShapeWriter::addPoint(const demoLonLat& point) {
    if (m_kind != Kind::Points)
        return -1;
    return appendShape(SHPT_POINT, {{point}});
}

int demoShapeWriter::addPaths(const std::vector<demoPath>& paths) {
    if (m_kind != Kind::Lines && m_kind != Kind::Polygons)
        return -1;
    return appendShape(m_kind == Kind::Lines ? SHPT_ARC : SHPT_POLYGON, paths);
}

int demoShapeWriter::appendShape(int shapeType, const std::vector<demoPath>& paths) {
    if (!m_shp || paths.empty())
        return -1;
    // Flattens the paths into one coordinate list plus each part's start index: paths of 4 and 3
    // points give starts {0, 4} and 7 coordinates.
    std::vector<int> starts;
    std::vector<double> xs;
    std::vector<double> ys;
    for (const demoPath& path : paths) {
        starts.push_back(int(xs.size()));
        for (const demoLonLat& p : path) {
            xs.push_back(p.lon);
            ys.push_back(p.lat);
        }
    }
    SHPObject* object = SHPCreateObject(shapeType, -1, int(starts.size()), starts.data(), nullptr,
                                        int(xs.size()), xs.data(), ys.data(), nullptr, nullptr);
    if (!object) {
        m_failed = true;
        return -1;
    }
    const int index = SHPWriteObject(m_shp, -1, object);
    SHPDestroyObject(object);
    if (index < 0) {
        m_failed = true;
        return -1;
    }
    // The record index is the count of shapes written so far, which is the table row that setText
    // and setInteger fill.
    return m_records++;
}

bool demoShapeWriter::setText(int record, int field, const QByteArray& text) {
    const bool ok = m_dbf && DBFWriteStringAttribute(m_dbf, record, field, text.constData());
    m_failed = m_failed || !ok;
    return ok;
}

bool demoShapeWriter::setInteger(int record, int field, int32_t value) {
    const bool ok = m_dbf && DBFWriteIntegerAttribute(m_dbf, record, field, value);
    m_failed = m_failed || !ok;
    return ok;
}

void demoShapeWriter::close() {
    if (m_shp)
        SHPClose(m_shp);
    if (m_dbf)
        DBFClose(m_dbf);
    // Cleared so that the close in commit and the later one in the destructor do not close a
    // handle twice.
    m_shp = nullptr;
    m_dbf = nullptr;
}

QStringList demoShapeWriter::temporaryFiles() const {
    const QString temporary = m_base + kPartSuffix;
    QStringList files{temporary + QStringLiteral(".dbf")};
    if (m_kind != Kind::TableOnly)
        files << temporary + QStringLiteral(".shp") << temporary + QStringLiteral(".shx");
    return files;
}

bool demoShapeWriter::commit() {
    if (m_base.isEmpty())
        return false;
    close();
    bool ok = !m_failed;
    for (const QString& file : temporaryFiles()) {
        if (!ok)
            break;
        // Keeps only the extension, so "dir/countries-part.shp" becomes "dir/countries.shp"; a
        // file already under that name is removed first.
        const QString target = m_base + file.mid(file.lastIndexOf(QLatin1Char('.')));
        QFile::remove(target);
        ok = QFile::rename(file, target);
    }
    if (!ok)
        for (const QString& file : temporaryFiles())
            QFile::remove(file);
    // Cleared on success and on failure alike, so the destructor leaves the final files alone.
    m_base.clear();
    return ok;
}
