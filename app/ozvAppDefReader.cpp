/*
 * Reads appdef.txt in a fixed order: the string pool first, which every view and data set record
 * points to, then the optional system block, the views, the optional search block and finally the
 * loading of all databases. gdrDescFile works with a cursor: every key lookup is relative to the
 * current block, so each enterBlock is paired with leaveBlock before a sibling is looked up, and
 * forEachChildBlock walks children the same way. A fatal problem shows a box through report() and
 * returns false at once; view ids are handed out in depth-first order of the views block.
 */
#include "app/ozvAppDefReader.h"

#include "app/ozvAppDirs.h"
#include "app/ozvDataMedium.h"
#include "app/ozvFieldNames.h"
#include "app/ozvViewList.h"
#include "core/gdrCodePageSetting.h"
#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "core/gdrStringPool.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Calls visit(name) inside each child block of the current block, in file
// order, and stops when it returns false. visit must not look up blocks of
// the walked block by name (that would move the walk). The cursor is back on
// the block afterwards.
template <class Visit> bool forEachChildBlock(gdrDescFile& desc, Visit visit) {
    QString name;
    for (bool more = desc.firstBlock(name); more; more = desc.nextBlock(name)) {
        const bool goOn = visit(name);
        // firstBlock and nextBlock leave the cursor inside the child, so it is left after every
        // visit, also before an early stop, and the next sibling is found from the parent.
        desc.leaveBlock();
        if (!goOn)
            return false;
    }
    return true;
}

// The index i of a block named by the decimal form of i, or -1.
int32_t blockIndex(const QString& name) {
    bool ok = false;
    const int32_t index = name.toInt(&ok);
    // The round trip rejects names that only parse as a number: "007" gives 7, but "7" differs
    // from "007", so the result is -1; "-1" fails the sign test.
    return ok && index >= 0 && QString::number(index) == name ? index : -1;
}

} // namespace

ozvAppDefReader::ozvAppDefReader(ozvViewList& views, gdrStringPoolFile& pool,
                                 ozvDataLocator& locator, ozvMessageBoxes& boxes)
    : m_views(views), m_pool(pool), m_locator(locator), m_boxes(boxes) {}

bool ozvAppDefReader::read() {
    // Every result is reset so a repeated read starts from an empty menu, no background, no start
    // view and the first id.
    m_menu.clear();
    m_background.reset();
    m_startId = -1;
    m_nextId = kFirstViewId;
    m_viewLimitReported = false;

    gdrDescFile desc;
    if (!desc.load(ozvAppDirs::base() + gdrCodePageSetting::kAppDefName)) {
        report(ozvMessageBoxes::Icon::Critical, tr("OZV - Interner Dateifehler!", "MAINWINDOW"),
               tr("appdef.txt Datei konnte nicht geladen werden.", "MAINWINDOW"));
        return false;
    }
    if (!readStringPool(desc))
        return false;

    // The names go back to their defaults first, so a file without the block "system" keeps none
    // from an earlier read.
    ozvFieldNames::current() = ozvFieldNames();
    if (desc.enterBlock(u"system"_s)) {
        readSystem(desc);
        desc.leaveBlock();
    }
    if (!desc.enterBlock(u"views"_s)) {
        report(ozvMessageBoxes::Icon::Critical, tr("OZV - Interner Dateifehler!", "MAINWINDOW"),
               tr("appdef.txt Datei enthält keine Section-Eintragung für 'views'.", "MAINWINDOW"));
        return false;
    }
    if (!readViews(desc))
        return false;
    desc.leaveBlock();
    // Without a view the atlas would start blank and never end on its own.
    if (m_nextId == kFirstViewId) {
        report(ozvMessageBoxes::Icon::Critical, tr("OZV - Interner Dateifehler!", "MAINWINDOW"),
               tr("appdef.txt Datei enthält in der Section 'views' keine Ansicht mit "
                  "'file='-Eintragung.",
                  "MAINWINDOW"));
        return false;
    }
    if (desc.enterBlock(u"search"_s)) {
        readSearchDataSets(desc);
        desc.leaveBlock();
    }
    // A database without its data file has told the user itself; start-up
    // goes on with it.
    m_views.loadAll();
    return true;
}

bool ozvAppDefReader::readStringPool(gdrDescFile& desc) {
    if (!desc.enterBlock(u"stringpool"_s)) {
        report(
            ozvMessageBoxes::Icon::Critical, tr("OZV - Interner Dateifehler!", "MAINWINDOW"),
            tr("appdef.txt Datei enthält keine Section-Eintragung für StringPool.", "MAINWINDOW"));
        return false;
    }
    QString file;
    const bool hasFile = desc.readString(u"file"_s, file);
    desc.leaveBlock();
    if (!hasFile) {
        report(ozvMessageBoxes::Icon::Critical, tr("OZV - Interner Dateifehler!", "MAINWINDOW"),
               tr("app.def Datei enthält keine 'file='-Eintragung für StringPool.", "MAINWINDOW"));
        return false;
    }
    // The pool file is looked for under the search directory, not the data directory, and its name
    // is passed on in the engine code page.
    QString path = ozvAppDirs::search() + file;
    if (!m_locator.locate(path))
        return false;
    if (!m_pool.load(gdrCodec::fromUnicode(path).constData())) {
        report(ozvMessageBoxes::Icon::Critical, tr("OZV - Dateifehler!", "MAINWINDOW"),
               tr("StringPool konnte nicht geladen werden.", "MAINWINDOW"));
        return false;
    }
    return true;
}

void ozvAppDefReader::readSystem(gdrDescFile& desc) {
    // An unknown code page keeps ISO 8859-1; start-up goes on.
    gdrCodePageSetting::applyFromBlock(desc);
    ozvFieldNames::current().read(desc);
    // The default stands when readRgba finds no "map_bkcolor"; once the block exists,
    // backgroundColor() always holds a value.
    gdrBgra background = kDefaultBackground;
    desc.readRgba(u"map_bkcolor"_s, background);
    m_background = background;
}

bool ozvAppDefReader::readViews(gdrDescFile& desc) {
    // A false from any entry stops the walk, and read() then fails without reading "startfile".
    const bool complete = forEachChildBlock(
        desc, [&](const QString& name) { return parseViewEntry(desc, m_menu, name); });
    if (!complete)
        return false;
    QString startFile;
    if (desc.readString(u"startfile"_s, startFile)) {
        // A start file matching no view leaves the start id at -1.
        if (const ozvViewDef* start = m_views.findByFileName(startFile))
            m_startId = start->menuId();
    }
    return true;
}

bool ozvAppDefReader::parseViewEntry(gdrDescFile& desc, std::vector<ozvViewMenuEntry>& menu,
                                     const QString& name) {
    QString file;
    if (desc.readString(u"file"_s, file))
        return readView(desc, menu, name, file);
    // A block with neither "file" nor children adds nothing to the menu.
    if (desc.cursor()->childCount() == 0)
        return true;
    ozvViewMenuEntry submenu{name, -1, {}};
    // Children are parsed into the submenu before it is appended, so a failure deep inside leaves
    // the menu without it; a block whose children hold no view still gives a submenu with no
    // entries.
    const bool complete = forEachChildBlock(desc, [&](const QString& childName) {
        return parseViewEntry(desc, submenu.children, childName);
    });
    if (!complete)
        return false;
    menu.push_back(std::move(submenu));
    return true;
}

bool ozvAppDefReader::readView(gdrDescFile& desc, std::vector<ozvViewMenuEntry>& menu,
                               const QString& name, const QString& file) {
    // Ids 100 to 199 are free for views: the 101st view finds m_nextId at 200 and is skipped, as
    // are all after it, with one warning. Returning true lets the walk go on to the remaining
    // blocks.
    if (m_nextId >= kFirstViewId + kMaxViews) {
        if (!m_viewLimitReported) {
            m_viewLimitReported = true;
            report(ozvMessageBoxes::Icon::Warning, tr("OZV - Interner Dateifehler!", "MAINWINDOW"),
                   tr("appdef.txt Datei enthält mehr als 100 Ansichten. Die weiteren Ansichten "
                      "werden nicht angezeigt.",
                      "MAINWINDOW"));
        }
        return true;
    }
    QString path = ozvAppDirs::data() + file;
    // A false here means the data was not found, and the whole read fails.
    if (!m_locator.locate(path))
        return false;
    // The id is taken only after the file was found, so the record, its menu entry and the next id
    // stay in step.
    ozvViewDef* view = m_views.create();
    view->setMenuEntry(name, m_nextId);
    menu.push_back({name, m_nextId, {}});
    ++m_nextId;
    view->setFile(path);
    readViewSettings(desc, *view);
    // Lighting is switched on after the settings, whatever they hold.
    view->lighting.on = true;
    view->setStringPool(&m_pool);
    return true;
}

void ozvAppDefReader::readViewSettings(gdrDescFile& desc, ozvViewDef& view) const {
    QString text;
    // Every key is optional; a missing one leaves the view's own default.
    if (desc.readString(u"navimap"_s, text))
        view.setOverviewImage(text);
    if (desc.enterBlock(u"navimap_nightshadow"_s)) {
        desc.readBool(u"enable"_s, view.nightShadow.enabled);
        desc.readDouble(u"transparency"_s, view.nightShadow.transparency);
        desc.readColor(u"color"_s, view.nightShadow.color);
        desc.leaveBlock();
    }
    if (desc.readString(u"searchdata"_s, text))
        view.setSearchDataSet(text);
    if (desc.readString(u"legendfile"_s, text)) {
        // The legend file is taken from the interface directory.
        view.setLegendFile(ozvAppDirs::gui() + text);
        // An unreadable legend file leaves the legend empty.
        view.legend().loadFile(view.legendFile());
    }
    if (desc.enterBlock(u"HCMSchemes"_s)) {
        forEachChildBlock(desc, [&](const QString& schemeName) {
            QString hcmFile;
            if (desc.readString(u"hcmfile"_s, hcmFile))
                view.addColorScheme(schemeName, hcmFile);
            // Always true, so a scheme without "hcmfile" is skipped without stopping the others.
            return true;
        });
        QString defaultName;
        // The "default" key is read in the HCMSchemes block after its children, so the cursor must
        // be back on that block here.
        if (desc.readString(u"default"_s, defaultName))
            view.setDefaultColorScheme(defaultName);
        else
            view.setFirstColorSchemeAsDefault();
        desc.leaveBlock();
    }
    bool shadeable = false;
    if (desc.readBool(u"shadeable"_s, shadeable))
        view.setShadeable(shadeable);
}

void ozvAppDefReader::readSearchDataSets(gdrDescFile& desc) {
    // Data sets go into the same list as the views but get no menu id; their path is built from
    // the search directory without the data search.
    forEachChildBlock(desc, [&](const QString& name) {
        QString file;
        if (!desc.readString(u"file"_s, file)) {
            report(ozvMessageBoxes::Icon::Warning, tr("OZV - Interner Dateifehler!", "MAINWINDOW"),
                   tr("app.def Datei enthält keine 'file='-Eintragung für 'search'-Section.",
                      "MAINWINDOW"));
            // Only this block is skipped; the walk goes on.
            return true;
        }
        ozvViewDef* dataSet = m_views.create();
        dataSet->setName(name);
        dataSet->setFile(ozvAppDirs::search() + file);
        dataSet->setStringPool(&m_pool);
        if (desc.enterBlock(u"indexfiles"_s)) {
            readIndexFiles(desc, *dataSet);
            desc.leaveBlock();
        }
        return true;
    });
}

void ozvAppDefReader::readIndexFiles(gdrDescFile& desc, ozvViewDef& dataSet) const {
    int32_t count = 0;
    // Without "count" it stays 0 and no index file is added.
    desc.readInt(u"count"_s, count);
    // Only blocks that exist are visited, however large the count claims to
    // be; the blocks "0" to count - 1 are taken in the order of their number,
    // the first of equal names.
    struct Numbered {
        int32_t index;
        QString strId;
        QString file;
    };
    std::vector<Numbered> found;
    forEachChildBlock(desc, [&](const QString& name) {
        const int32_t index = blockIndex(name);
        // Example: count 2 and children "1", "0", "0", "5" keep the first three; "5" lies outside
        // the count.
        if (index >= 0 && index < count) {
            Numbered entry{index, {}, {}};
            desc.readString(u"strID"_s, entry.strId);
            desc.readString(u"file"_s, entry.file);
            found.push_back(std::move(entry));
        }
        return true;
    });
    // The sort is stable, so equal numbers keep file order; continuing the example, the order
    // becomes "0" (first), "0" (second), "1", and the loop adds the first "0" and then "1".
    std::stable_sort(found.begin(), found.end(),
                     [](const Numbered& a, const Numbered& b) { return a.index < b.index; });
    for (size_t i = 0; i < found.size(); ++i) {
        if (i == 0 || found[i].index != found[i - 1].index)
            dataSet.addIndexFile(found[i].strId, found[i].file);
    }
}

void ozvAppDefReader::report(ozvMessageBoxes::Icon icon, const QString& caption,
                             const QString& text) {
    // The box has no parent window and a single OK button.
    m_boxes.show(nullptr, icon, caption, text, {tr("OK", "MAINWINDOW")});
}
