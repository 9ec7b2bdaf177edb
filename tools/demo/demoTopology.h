#pragma once

#include "tools/demo/demoGeometry.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

// One geometry of a TopoJSON object: its "id", its "name" property and its
// polygons, each a list of rings (the first the exterior), each ring a list
// of arc references (a negative value ~i names arc i reversed). Line strings
// are stored as single-ring polygons.
struct demoTopoGeometry {
    QString id;
    QString name;
    std::vector<std::vector<std::vector<int>>> polygons;
};

// A decoded TopoJSON topology: arcs in degrees (quantised, delta-coded arcs
// are decoded through the transform) and the geometry collections by name.
class demoTopology {
public:
    // False with a message for text that is no topology or holds arc
    // references outside the arc list.
    bool load(const QByteArray& json, QString* error = nullptr);

    int arcCount() const { return int(m_arcs.size()); }
    const demoPath& arc(int index) const { return m_arcs[size_t(index)]; }
    // The geometries of a named object (empty when there is none).
    std::vector<demoTopoGeometry> geometries(const QString& objectName) const;
    // A ring or line stitched from arc references: each arc after the first
    // drops its first point, which repeats the previous arc's last point.
    demoPath stitch(const std::vector<int>& arcRefs) const;

private:
    std::vector<demoPath> m_arcs;
    QHash<QString, std::vector<demoTopoGeometry>> m_objects;
};
