/*
 * Parses TopoJSON text into decoded arcs and named lists of geometries, and stitches arc
 * references back into point paths. load first decodes every arc into positions. It then reads
 * each object's geometries as nested arc-reference lists and checks every reference against the
 * decoded arcs. It clears the stored arcs and objects at the start and stores the new ones only
 * when everything passes, so a failed load leaves the topology empty. stitch and arc index the
 * stored arcs without checks and rely on that validation, so they belong after a successful load.
 */
#include "tools/demo/demoTopology.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// A non-numeric entry reads as 0, which names arc 0 forward.
std::vector<int> arcRefs(const QJsonArray& array) {
    std::vector<int> refs;
    refs.reserve(size_t(array.size()));
    for (const QJsonValue& value : array)
        refs.push_back(value.toInt());
    return refs;
}

// Every geometry's arc references, as polygons of rings.
std::vector<std::vector<std::vector<int>>> polygonsOf(const QJsonObject& geometry) {
    const QString type = geometry.value(QLatin1String("type")).toString();
    const QJsonArray arcs = geometry.value(QLatin1String("arcs")).toArray();
    std::vector<std::vector<std::vector<int>>> polygons;
    if (type == QLatin1String("Polygon")) {
        polygons.emplace_back();
        for (const QJsonValue& ring : arcs)
            polygons.back().push_back(arcRefs(ring.toArray()));
    } else if (type == QLatin1String("MultiPolygon")) {
        for (const QJsonValue& polygon : arcs) {
            polygons.emplace_back();
            for (const QJsonValue& ring : polygon.toArray())
                polygons.back().push_back(arcRefs(ring.toArray()));
        }
    } else if (type == QLatin1String("LineString")) {
        // A line string becomes one polygon with a single ring, so callers walk lines and areas
        // the same way.
        polygons.push_back({arcRefs(arcs)});
    } else if (type == QLatin1String("MultiLineString")) {
        for (const QJsonValue& line : arcs)
            polygons.push_back({arcRefs(line.toArray())});
    }
    // Any other type, such as a point or a geometry without a type, yields no polygons.
    return polygons;
}

} // namespace

bool demoTopology::load(const QByteArray& json, QString* error) {
    m_arcs.clear();
    m_objects.clear();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    const QJsonObject root = document.object();
    // Unparsable text and a valid document whose type is not Topology are both rejected with the
    // same message.
    if (document.isNull() ||
        root.value(QLatin1String("type")).toString() != QLatin1String("Topology")) {
        setError(error,
                 QStringLiteral("not a TopoJSON topology: %1").arg(parseError.errorString()));
        return false;
    }
    double scaleX = 1, scaleY = 1, shiftX = 0, shiftY = 0;
    const bool quantised = root.contains(QLatin1String("transform"));
    if (quantised) {
        const QJsonObject transform = root.value(QLatin1String("transform")).toObject();
        const QJsonArray scale = transform.value(QLatin1String("scale")).toArray();
        const QJsonArray translate = transform.value(QLatin1String("translate")).toArray();
        // A transform that lacks a scale or translate entry falls back to scale 1 and shift 0 for
        // that coordinate.
        scaleX = scale.at(0).toDouble(1);
        scaleY = scale.at(1).toDouble(1);
        shiftX = translate.at(0).toDouble();
        shiftY = translate.at(1).toDouble();
    }
    const QJsonArray arcs = root.value(QLatin1String("arcs")).toArray();
    std::vector<demoPath> decoded;
    decoded.reserve(size_t(arcs.size()));
    for (const QJsonValue& arcValue : arcs) {
        const QJsonArray points = arcValue.toArray();
        demoPath path;
        path.reserve(size_t(points.size()));
        // Each arc's running sum restarts at zero. Example: with scale 0.1 and translate -180,
        // deltas [10, 5] then [3, -2] give x = 10 then 13, that is, longitudes -179 and -178.7.
        double x = 0, y = 0;
        for (const QJsonValue& pointValue : points) {
            const QJsonArray point = pointValue.toArray();
            if (quantised) {
                // Positions are running sums of integer deltas.
                x += point.at(0).toDouble();
                y += point.at(1).toDouble();
                path.push_back({x * scaleX + shiftX, y * scaleY + shiftY});
            } else {
                path.push_back({point.at(0).toDouble(), point.at(1).toDouble()});
            }
        }
        decoded.push_back(std::move(path));
    }

    // Every reference is checked here, so that stitching can index freely.
    QHash<QString, std::vector<demoTopoGeometry>> objects;
    const QJsonObject objectTable = root.value(QLatin1String("objects")).toObject();
    for (auto it = objectTable.begin(); it != objectTable.end(); ++it) {
        const QJsonObject object = it.value().toObject();
        QJsonArray members;
        // A GeometryCollection contributes its geometries; any other object is taken as one
        // geometry.
        if (object.value(QLatin1String("type")).toString() == QLatin1String("GeometryCollection"))
            members = object.value(QLatin1String("geometries")).toArray();
        else
            members.append(object);
        // operator[] creates the entry, so an object whose collection is empty still appears, with
        // an empty list.
        std::vector<demoTopoGeometry>& list = objects[it.key()];
        for (const QJsonValue& memberValue : members) {
            const QJsonObject member = memberValue.toObject();
            demoTopoGeometry geometry;
            const QJsonValue id = member.value(QLatin1String("id"));
            // A numeric id such as 4 is stored as the text "4"; a missing id becomes an empty
            // string.
            geometry.id = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
            geometry.name = member.value(QLatin1String("properties"))
                                .toObject()
                                .value(QLatin1String("name"))
                                .toString();
            geometry.polygons = polygonsOf(member);
            for (const auto& polygon : geometry.polygons)
                for (const auto& ring : polygon)
                    for (const int ref : ring)
                        if ((ref < 0 ? ~ref : ref) >= int(decoded.size())) {
                            setError(error, QStringLiteral("arc %1 out of range").arg(ref));
                            return false;
                        }
            list.push_back(std::move(geometry));
        }
    }
    // Reached only when every reference in every object has passed.
    m_arcs = std::move(decoded);
    m_objects = std::move(objects);
    return true;
}

std::vector<demoTopoGeometry> demoTopology::geometries(const QString& objectName) const {
    // QHash::value returns a copy of the list, or an empty vector for an unknown name.
    return m_objects.value(objectName);
}

demoPath demoTopology::stitch(const std::vector<int>& arcRefs) const {
    demoPath path;
    for (const int ref : arcRefs) {
        // Indexing without a bounds check is covered by the check in load.
        const demoPath& arc = m_arcs[size_t(ref < 0 ? ~ref : ref)];
        if (arc.empty())
            continue;
        // Once the path has points, each arc drops its first point. Example: arcs 0 = A,B,C and 1
        // = C,D with refs {0, 1} give A,B,C,D; refs {~1, ~0} read arc 1 backwards as D,C, then arc
        // 0 backwards as C,B,A without C, giving D,C,B,A. The min keeps a one-point arc from
        // stepping past its end, and empty arcs never count as the first.
        const size_t skip = path.empty() ? 0 : 1;
        if (ref >= 0)
            path.insert(path.end(), arc.begin() + std::min(skip, arc.size()), arc.end());
        else
            path.insert(path.end(), arc.rbegin() + std::min(skip, arc.size()), arc.rend());
    }
    return path;
}
