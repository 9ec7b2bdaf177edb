#pragma once

#include "app/ozvMessageBoxes.h"
#include "core/gdrColor.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class gdrDescFile;
class gdrStringPoolFile;
class ozvDataLocator;
class ozvViewDef;
class ozvViewList;

// One entry of the view menu "&Ansicht": a view with its command id, or a
// submenu (id -1) with its own entries.
struct ozvViewMenuEntry {
    QString text;
    int32_t id = -1;
    std::vector<ozvViewMenuEntry> children;

    bool isSubmenu() const { return id < 0; }
};

// Reads the application definition file "appdef.txt" of the base directory:
// loads the string pool named there, applies the system settings (code page,
// search field names), builds one record per view and per search data set in
// the view list and the description of the view menu, and loads every map
// database. The main window builds its menu, sets the map background and
// activates the start view from what the reader leaves behind.
//
// View ids run from 100 in depth-first file order; ids from 200 on are
// commands, so views beyond the hundredth are refused with one warning.
class ozvAppDefReader {
    Q_DECLARE_TR_FUNCTIONS(ozvAppDefReader)

public:
    static constexpr int32_t kFirstViewId = 100;
    static constexpr int32_t kMaxViews = 100;
    static constexpr gdrBgra kDefaultBackground = {64, 0, 0, 255};

    ozvAppDefReader(ozvViewList& views, gdrStringPoolFile& pool, ozvDataLocator& locator,
                    ozvMessageBoxes& boxes);

    // False after an error box, or when the user gave up the data-medium
    // search. Records created before a failure stay in the list.
    bool read();

    const std::vector<ozvViewMenuEntry>& viewMenu() const { return m_menu; }
    // The map background, when the file has the block "system".
    const std::optional<gdrBgra>& backgroundColor() const { return m_background; }
    // The menu id of the view named by "startfile", or -1.
    int32_t startId() const { return m_startId; }

private:
    bool readStringPool(gdrDescFile& desc);
    void readSystem(gdrDescFile& desc);
    bool readViews(gdrDescFile& desc);
    bool parseViewEntry(gdrDescFile& desc, std::vector<ozvViewMenuEntry>& menu,
                        const QString& name);
    bool readView(gdrDescFile& desc, std::vector<ozvViewMenuEntry>& menu, const QString& name,
                  const QString& file);
    void readViewSettings(gdrDescFile& desc, ozvViewDef& view) const;
    void readSearchDataSets(gdrDescFile& desc);
    void readIndexFiles(gdrDescFile& desc, ozvViewDef& dataSet) const;
    void report(ozvMessageBoxes::Icon icon, const QString& caption, const QString& text);

    ozvViewList& m_views;
    gdrStringPoolFile& m_pool;
    ozvDataLocator& m_locator;
    ozvMessageBoxes& m_boxes;

    std::vector<ozvViewMenuEntry> m_menu;
    std::optional<gdrBgra> m_background;
    int32_t m_startId = -1;
    int32_t m_nextId = kFirstViewId;
    bool m_viewLimitReported = false;
};
