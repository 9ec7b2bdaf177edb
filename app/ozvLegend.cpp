/*
 * Builds a legend tree from a description file. ozvLegend::load enters the GDX_LEGEND block and
 * has the root read itself through one Reader, which recurses through nested blocks into child
 * nodes. The Reader lives for one read and carries the item and pixel budgets shared by the whole
 * tree, plus a cache of images by resolved path. Any failure clears the partial tree, so a legend
 * ends up either whole and marked loaded, or empty.
 */
#include "app/ozvLegend.h"

#include "core/gdrDescFile.h"
#include "core/gdrPathResolver.h"
#include "core/gdrRegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>

using namespace Qt::StringLiterals;

// One pass over a legend file: the directory its images are relative to,
// the images already loaded (a symbol used by many items loads once) and
// what is left of the item and pixel budgets.
class ozvLegendNode::Reader {
public:
    // With no file name the directory stays empty, and image() then loads nothing for any item.
    explicit Reader(const gdrDescFile& desc) {
        if (!desc.fileName().isEmpty())
            m_directory = QFileInfo(desc.fileName()).absolutePath();
    }

    bool readItem(gdrDescFile& desc, ozvLegendNode& node) {
        // reset() comes first, so a node that is read again starts from the defaults rather than
        // the old values.
        node.reset();
        desc.readBool(u"checkable"_s, node.m_checkable);
        desc.readBool(u"enabled"_s, node.m_enabled);
        desc.readString(u"label"_s, node.m_label);
        desc.readString(u"groupname"_s, node.m_groupName);
        desc.readString(u"objectname"_s, node.m_objectName);
        desc.readString(u"paraname"_s, node.m_paraName);
        QString imageName;
        if (desc.readString(u"image"_s, imageName))
            node.m_image = image(imageName);

        QString blockName;
        for (bool more = desc.firstBlock(blockName); more; more = desc.nextBlock(blockName)) {
            // The description bounds the depth; this bounds the breadth.
            bool ok = --m_itemsLeft >= 0;
            // Every block counts against the single item budget of the whole legend, nested ones
            // included. With kMaxItems at 10000, blocks 1 to 10000 pass, and the 10001st block
            // anywhere in the tree fails the read.
            if (ok) {
                auto child = std::make_unique<ozvLegendNode>();
                ok = readItem(desc, *child);
                child->m_blockName = blockName;
                // A child whose own read failed is still attached; read() on the root then clears
                // all children anyway.
                node.m_children.push_back(std::move(child));
            }
            // The block is left even on failure, so the description's nesting stays balanced for
            // the caller's own leaveBlock.
            desc.leaveBlock();
            if (!ok)
                return false;
        }
        return true;
    }

private:
    // The image "%s/%s" of the legend's directory; null when it is no
    // readable image file, too large, or over the legend's pixel budget.
    QPixmap image(const QString& name) {
        if (m_directory.isEmpty())
            return {};
        const QString path = gdrPathResolver::resolve(m_directory + u'/' + name);
        // Cache hits cost no budget. A path that failed to load is cached as a null pixmap too, so
        // it is not tried again.
        const auto known = m_images.constFind(path);
        if (known != m_images.constEnd())
            return *known;
        const QPixmap loaded = load(path);
        m_images.insert(path, loaded);
        return loaded;
    }

    QPixmap load(const QString& path) {
        QFile file;
        if (!gdrRegularFile::openRead(file, path))
            return {};
        QImageReader reader(&file);
        const QSize size = reader.size();
        // The header size is checked before decoding: a 600 × 10 image fails on its width alone,
        // although it has only 6000 pixels.
        if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
            return {};
        // The product is 64-bit. One 512 × 512 image is 262144 pixels, so the 4194304-pixel budget
        // takes sixteen full-size images.
        const int64_t pixels = int64_t(size.width()) * size.height();
        if (pixels > m_pixelsLeft)
            return {};
        const QImage image = reader.read();
        // A decoded size that differs from the header's is refused, so the budget charged matches
        // the image actually held.
        if (image.isNull() || image.size() != size)
            return {};
        m_pixelsLeft -= pixels;
        return QPixmap::fromImage(image);
    }

    QString m_directory;
    QHash<QString, QPixmap> m_images;
    int32_t m_itemsLeft = kMaxItems;
    int64_t m_pixelsLeft = kMaxImagePixels;
};

ozvLegendNode::~ozvLegendNode() = default;

bool ozvLegendNode::read(gdrDescFile& desc) {
    Reader reader(desc);
    if (reader.readItem(desc, *this))
        return true;
    // A failed read leaves the root without children; the root's own fields keep what was read.
    m_children.clear();
    return false;
}

void ozvLegendNode::reset() {
    m_children.clear();
    m_checkable = false;
    m_enabled = true;
    m_label.clear();
    m_image = QPixmap();
    m_groupName.clear();
    m_objectName.clear();
    m_paraName.clear();
}

ozvLegendNode* ozvLegendNode::findChild(const QString& blockName) const {
    for (const std::unique_ptr<ozvLegendNode>& child : m_children) {
        if (child->m_blockName == blockName)
            return child.get();
    }
    return nullptr;
}

bool ozvLegend::load(gdrDescFile& desc) {
    clear();
    if (!desc.enterBlock(u"GDX_LEGEND"_s))
        return false;
    desc.readString(u"name"_s, m_name);
    const bool ok = m_root.read(desc);
    desc.leaveBlock();
    if (!ok) {
        clear();
        return false;
    }
    m_loaded = true;
    return true;
}

bool ozvLegend::loadFile(const QString& path) {
    clear();
    const QFileInfo file(gdrPathResolver::resolve(path));
    if (!file.isFile() || file.size() > kMaxFileBytes)
        return false;
    gdrDescFile desc;
    return desc.load(path) && load(desc);
}

void ozvLegend::clear() {
    m_loaded = false;
    m_name.clear();
    m_root.reset();
}
