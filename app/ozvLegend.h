#pragma once

#include <QPixmap>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class gdrDescFile;

// One item of a view's legend: its label, an optional image, whether it has
// a check box and how that box starts, the three names its box switches
// (group, object class, drawing parameter set) and its child items in file
// order. Deleting a node deletes its children.
class ozvLegendNode {
public:
    // Bounds that keep a hostile legend file from costing more than a real
    // legend does: items per legend, the size of one image, and the pixels
    // of all distinct images of one legend together.
    static constexpr int32_t kMaxItems = 10000;
    static constexpr int32_t kMaxImageSide = 512;
    static constexpr int64_t kMaxImagePixels = 4 * 1024 * 1024;

    ozvLegendNode() = default;
    ozvLegendNode(const ozvLegendNode&) = delete;
    ozvLegendNode& operator=(const ozvLegendNode&) = delete;
    ~ozvLegendNode();

    // Reads the item whose block is current in the description, and its
    // child blocks as child items; images are looked up relative to the
    // description's directory. False when the legend has more than
    // kMaxItems items: the node is then left without children.
    bool read(gdrDescFile& desc);
    // No children; checkable false, enabled true, no texts and no image.
    void reset();

    bool isCheckable() const { return m_checkable; }
    // For a checkable item: its box is ticked.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    const QString& label() const { return m_label; }
    // Null when the item has no image or it did not load.
    const QPixmap& image() const { return m_image; }
    const QString& groupName() const { return m_groupName; }
    const QString& objectName() const { return m_objectName; }
    const QString& paraName() const { return m_paraName; }
    // The name of the item's block in the legend file.
    const QString& blockName() const { return m_blockName; }

    int32_t childCount() const { return int32_t(m_children.size()); }
    ozvLegendNode* childAt(int32_t index) const { return m_children[size_t(index)].get(); }
    // The first child whose block has that name, or none.
    ozvLegendNode* findChild(const QString& blockName) const;

private:
    class Reader;

    bool m_checkable = false;
    bool m_enabled = true;
    QString m_label;
    QPixmap m_image;
    QString m_groupName;
    QString m_objectName;
    QString m_paraName;
    QString m_blockName;
    std::vector<std::unique_ptr<ozvLegendNode>> m_children;
};

// The legend of one view, read from its legend file: a name and the root
// item, whose descendants are the items shown (the root itself is not).
class ozvLegend {
public:
    // Legend files are a few kilobytes; anything past this is not one.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    ozvLegend() = default;
    ozvLegend(const ozvLegend&) = delete;
    ozvLegend& operator=(const ozvLegend&) = delete;

    // Reads the block "GDX_LEGEND" of the description; false when it is
    // missing or the legend is too large, which leaves the legend empty.
    bool load(gdrDescFile& desc);
    // Reads the legend file at path; false (legend empty) when it is
    // missing, larger than kMaxFileBytes or not a legend.
    bool loadFile(const QString& path);
    // No name, no items, not loaded.
    void clear();

    bool isLoaded() const { return m_loaded; }
    const QString& name() const { return m_name; }
    const ozvLegendNode& root() const { return m_root; }
    ozvLegendNode& root() { return m_root; }

private:
    bool m_loaded = false;
    QString m_name;
    ozvLegendNode m_root;
};
