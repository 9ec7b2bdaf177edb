#pragma once

#include "app/ozvLegend.h"
#include "core/gdrColor.h"
#include "map/gdrDatabase.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class gdrStringPoolFile;

// One index file of a search data set: its identifier ("name", "id") and
// its file name as written in the definition file.
struct ozvIndexFileEntry {
    QString strId;
    QString file;
};

// A height-colour scheme of a view: its name and its scheme file.
struct ozvColorScheme {
    QString name;
    QString hcmFile;
};

// The relief lighting choices of a view and the current choice of each.
struct ozvLightingChoices {
    bool on = false;
    std::array<double, 4> heights = {40, 50, 60, 80};     // degrees
    std::array<double, 4> directions = {90, 180, 270, 0}; // degrees
    std::array<double, 3> contrasts = {1, 2, 3};
    int32_t heightIndex = 2;
    int32_t directionIndex = 0;
    int32_t contrastIndex = 1;
};

// The day and night boundary of the overview map.
struct ozvNightShadow {
    bool enabled = false;
    double transparency = 0;
    uint32_t color = 0xFF646464; // 0xAARRGGBB
};

// One map view or search data set of the definition file with its map
// database. Texts are cut to their length limits, never rejected.
class ozvViewDef {
public:
    static constexpr qsizetype kMaxNameLength = 127;
    static constexpr qsizetype kMaxPathLength = 511;

    ozvViewDef();
    ozvViewDef(const ozvViewDef&) = delete;
    ozvViewDef& operator=(const ozvViewDef&) = delete;
    ~ozvViewDef();

    // Search data sets: the name of their block.
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    // Views: the absolute path of the map description; search data sets:
    // the search directory followed by the file name.
    const QString& file() const { return m_file; }
    void setFile(const QString& file);
    // The overview image name as written ("navimap").
    const QString& overviewImage() const { return m_overviewImage; }
    void setOverviewImage(const QString& image);
    // The name of the search data set the view searches in.
    const QString& searchDataSet() const { return m_searchDataSet; }
    void setSearchDataSet(const QString& name);
    // The legend file below the interface directory; empty without one.
    const QString& legendFile() const { return m_legendFile; }
    void setLegendFile(const QString& file);
    // The legend read from the legend file; empty without one.
    ozvLegend& legend() { return m_legend; }
    const ozvLegend& legend() const { return m_legend; }

    const QString& menuText() const { return m_menuText; }
    int32_t menuId() const { return m_menuId; }
    void setMenuEntry(const QString& text, int32_t id);

    gdrDatabase& database() { return m_database; }
    const gdrDatabase& database() const { return m_database; }
    gdrStringPoolFile* stringPool() const { return m_pool; }
    void setStringPool(gdrStringPoolFile* pool) { m_pool = pool; }
    // Loads the database from the file with the string pool; its data-OK
    // flag (the database reports a missing data file itself).
    bool loadDatabase();

    bool isShadeable() const { return m_shadeable; }
    void setShadeable(bool shadeable) { m_shadeable = shadeable; }

    const std::vector<ozvIndexFileEntry>& indexFiles() const { return m_indexFiles; }
    void addIndexFile(const QString& strId, const QString& file);

    const std::vector<std::unique_ptr<ozvColorScheme>>& colorSchemes() const {
        return m_colorSchemes;
    }
    void addColorScheme(const QString& name, const QString& hcmFile);
    // The scheme the colour-scheme dialog preselects, or none.
    const ozvColorScheme* defaultColorScheme() const { return m_defaultScheme; }
    // The first scheme of that name (byte for byte), or none when no scheme
    // has it.
    void setDefaultColorScheme(const QString& name);
    // The first scheme, or none when there is none.
    void setFirstColorSchemeAsDefault();
    // The scheme at that position, or none when there is none.
    void setDefaultColorSchemeAt(size_t index);

    ozvLightingChoices lighting;
    // Height-laboratory colours above the cut-off and up to the sea level.
    gdrBgra cutOffColor = {0, 200, 200, 255};
    gdrBgra seaColor = {255, 0, 0, 255};
    ozvNightShadow nightShadow;

private:
    QString m_name = QStringLiteral("?");
    QString m_file = QStringLiteral("?");
    QString m_overviewImage = QStringLiteral("?");
    QString m_searchDataSet;
    QString m_legendFile;
    QString m_menuText = QStringLiteral("?");
    int32_t m_menuId = -1;
    gdrDatabase m_database;
    gdrStringPoolFile* m_pool = nullptr;
    bool m_shadeable = false;
    std::vector<ozvIndexFileEntry> m_indexFiles;
    std::vector<std::unique_ptr<ozvColorScheme>> m_colorSchemes;
    const ozvColorScheme* m_defaultScheme = nullptr;
    ozvLegend m_legend;
};

// The views and search data sets in the order of creation, and the current
// view. Owns every record; records stay at their address until the list
// goes.
class ozvViewList {
public:
    ozvViewList() = default;
    ozvViewList(const ozvViewList&) = delete;
    ozvViewList& operator=(const ozvViewList&) = delete;
    ~ozvViewList();

    // A new record with the defaults, appended.
    ozvViewDef* create();
    int32_t count() const { return int32_t(m_records.size()); }
    ozvViewDef* at(int32_t index) const { return m_records[size_t(index)].get(); }

    // The first record whose name equals the text, or none.
    ozvViewDef* findByName(const QString& name) const;
    // The first record with that menu id, or none (always none below 0).
    ozvViewDef* findById(int32_t id) const;
    // The first record whose file, without its directory, equals the text
    // (letter case counts), or none.
    ozvViewDef* findByFileName(const QString& fileName) const;

    // Loads every record's database, also after a failure; false when any
    // failed.
    bool loadAll();
    // Clears every record's database; false when one clear failed.
    bool clearAll();

    void setCurrent(ozvViewDef* view) { m_current = view; }
    ozvViewDef* current() const { return m_current; }

private:
    std::vector<std::unique_ptr<ozvViewDef>> m_records;
    ozvViewDef* m_current = nullptr;
};
