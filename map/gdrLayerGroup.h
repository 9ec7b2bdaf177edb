#pragma once

#include "core/gdrPtrVector.h"
#include "core/gdrString.h"
#include "core/gdrStringPool.h"

#include <QString>

#include <cstdint>

class gdrDatabase;
class gdrDescFile;
class gdrLayer;

// A named group of layers (a block of the description's "ScaleZones") with
// the legend's switch and the labels its layers placed in the frame, so that
// a name is labelled once per group. The group is the layer factory.
class gdrLayerGroup {
public:
    gdrLayerGroup();
    gdrLayerGroup(const gdrLayerGroup&) = delete;
    gdrLayerGroup& operator=(const gdrLayerGroup&) = delete;
    ~gdrLayerGroup();

    void setDatabase(gdrDatabase* database) { m_database = database; }
    gdrDatabase* database() const { return m_database; }
    const gdrString& name() const { return m_name; }
    void setName(const char* name) { m_name.assign(name ? name : ""); }

    // The layer type of a DataType (2 table, 4 palette, 5 points, 6
    // polylines, 7 polygons, 8 elevation), appended, linked and, except for
    // tables, connected to the root stage; none for another code. Marks the
    // database changed either way.
    gdrLayer* createLayer(int32_t dataType);
    bool deleteLayers();
    // Takes the layer out of the list without deleting it (a walk stays in
    // step); false when it is not in the list.
    bool takeLayer(gdrLayer* layer);
    gdrLayer* findLayer(const char* name) const;
    gdrLayer* layerAt(int32_t index) const { return m_layers.at(index); }
    int32_t layerCount() const { return m_layers.count(); }
    int32_t indexOfLayer(const gdrLayer* layer) const { return m_layers.indexOf(layer); }
    gdrLayer* firstLayer() { return m_layers.first(); }
    gdrLayer* nextLayer() { return m_layers.next(); }
    // Layers connected to the pyramid's current stage; 0 without one.
    int32_t stageLayerCount() const;

    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    void markChanged(bool changed) const;
    bool markUncompiled();

    // "Name", "Visible" and the layers of "DrawObjects" (false, no layers,
    // when that block is missing).
    bool readDescription(gdrDescFile& desc);
    // The layers' blocks in "DrawObjects" are named by the layers' Names;
    // a Name that is taken already gets " #2", " #3", ... (readers do not
    // use these names).
    bool writeDescription(gdrDescFile& desc) const;

    // --- authoring ---
    // The DataType a source file imports as: "shp" with its "shx" beside it
    // by the shapefile's shape type (1 points 5, 3 polylines 6, 5 polygons
    // 7; 0 when the shapefile does not open), "dbf" a record table 2, any
    // other file that opens with an "inf" file beside it an elevation grid
    // 8. -1 for a missing file, another shape type or an unknown kind. The
    // extension's letter case counts.
    static int32_t detectDataType(const char* path);
    // A new layer of the detected type, imported from path; none when the
    // type is unknown or the import fails (the group is then as before and
    // importError tells why).
    gdrLayer* importDataSet(const char* path);
    const QString& importError() const { return m_importError; }
    // Imports path into the layer again; false when the file's type is not
    // the layer's or the import fails.
    bool reimport(const char* path, gdrLayer* layer);

    void clearPlacedLabels() { m_placedLabels.clear(); }
    void addPlacedLabel(const char* text) { m_placedLabels.intern(text); }
    bool isLabelPlaced(const char* text) const { return m_placedLabels.contains(text); }

private:
    static gdrLayer* makeLayer(int32_t dataType);

    gdrDatabase* m_database = nullptr;
    gdrString m_name;
    gdrOwningPtrVector<gdrLayer> m_layers;
    gdrStringPool m_placedLabels;
    bool m_visible = true;
    QString m_importError;
};
