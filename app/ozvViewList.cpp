/*
 * Holds the records of the definition file, each owning its database and colour schemes, and finds
 * them by name, menu id or file name in creation order. Setters cut texts to the record's length
 * limits. Records and schemes live behind unique_ptr, so the pointers handed out stay valid while
 * the vectors grow.
 */
#include "app/ozvViewList.h"

#include "core/gdrCodec.h"

ozvViewDef::ozvViewDef() = default;
ozvViewDef::~ozvViewDef() = default;

void ozvViewDef::setName(const QString& name) {
    // Texts are cut with left, so a longer name keeps its first 127 characters.
    m_name = name.left(kMaxNameLength);
}

void ozvViewDef::setFile(const QString& file) {
    m_file = file.left(kMaxPathLength);
}

void ozvViewDef::setOverviewImage(const QString& image) {
    m_overviewImage = image.left(kMaxPathLength);
}

void ozvViewDef::setSearchDataSet(const QString& name) {
    m_searchDataSet = name.left(kMaxNameLength);
}

void ozvViewDef::setLegendFile(const QString& file) {
    m_legendFile = file.left(kMaxPathLength);
}

void ozvViewDef::setMenuEntry(const QString& text, int32_t id) {
    m_menuText = text.left(kMaxNameLength);
    m_menuId = id;
}

bool ozvViewDef::loadDatabase() {
    // The path is encoded through gdrCodec; the pool is still null unless setStringPool was
    // called.
    return m_database.load(gdrCodec::fromUnicode(m_file).constData(), m_pool);
}

void ozvViewDef::addIndexFile(const QString& strId, const QString& file) {
    m_indexFiles.push_back({strId.left(kMaxNameLength), file.left(kMaxPathLength)});
}

void ozvViewDef::addColorScheme(const QString& name, const QString& hcmFile) {
    // Each scheme lives behind a unique_ptr, so m_defaultScheme stays valid as the vector grows.
    m_colorSchemes.push_back(std::make_unique<ozvColorScheme>(
        ozvColorScheme{name.left(kMaxNameLength), hcmFile.left(kMaxPathLength)}));
}

void ozvViewDef::setDefaultColorScheme(const QString& name) {
    // The default is cleared first, so a name that matches no scheme leaves no default.
    m_defaultScheme = nullptr;
    for (const auto& scheme : m_colorSchemes) {
        if (scheme->name == name) {
            m_defaultScheme = scheme.get();
            return;
        }
    }
}

void ozvViewDef::setFirstColorSchemeAsDefault() {
    m_defaultScheme = m_colorSchemes.empty() ? nullptr : m_colorSchemes.front().get();
}

void ozvViewDef::setDefaultColorSchemeAt(size_t index) {
    m_defaultScheme = index < m_colorSchemes.size() ? m_colorSchemes[index].get() : nullptr;
}

ozvViewList::~ozvViewList() = default;

ozvViewDef* ozvViewList::create() {
    m_records.push_back(std::make_unique<ozvViewDef>());
    return m_records.back().get();
}

ozvViewDef* ozvViewList::findByName(const QString& name) const {
    for (const auto& record : m_records) {
        if (record->name() == name)
            return record.get();
    }
    return nullptr;
}

ozvViewDef* ozvViewList::findById(int32_t id) const {
    if (id < 0)
        return nullptr; // search data sets carry -1: no view
    for (const auto& record : m_records) {
        if (record->menuId() == id)
            return record.get();
    }
    return nullptr;
}

ozvViewDef* ozvViewList::findByFileName(const QString& fileName) const {
    for (const auto& record : m_records) {
        const QString& file = record->file();
        // With no '/' in the path, lastIndexOf gives -1 and the whole path is compared;
        // "/maps/alps.map" matches "alps.map". A backslash does not split the path.
        if (QStringView(file).mid(file.lastIndexOf(u'/') + 1) == fileName)
            return record.get();
    }
    return nullptr;
}

bool ozvViewList::loadAll() {
    bool allLoaded = true;
    // The load comes before the &&, so one failure does not skip the loads after it.
    for (const auto& record : m_records)
        allLoaded = record->loadDatabase() && allLoaded;
    return allLoaded;
}

bool ozvViewList::clearAll() {
    bool allCleared = true;
    // The clear comes before the && for the same reason, so every database is cleared.
    for (const auto& record : m_records)
        allCleared = record->database().clear() && allCleared;
    return allCleared;
}
