#pragma once

#include "core/gdrColor.h"
#include "core/gdrFilePath.h"
#include "core/gdrPtrVector.h"
#include "core/gdrString.h"
#include "map/gdrHeightColorCard.h"
#include "map/gdrHeightColorShader.h"
#include "map/gdrPyramid.h"

#include <QString>

#include <cstdint>
#include <optional>

class gdrBinFile;
class gdrDescFile;
class gdrFileSetCommit;
class gdrIcon;
class gdrLayer;
class gdrLayerGroup;
class gdrStringPoolFile;
class gdrTile;

// One map: its description ("rns"), its data file ("rti") with the tile
// pyramid, the layer groups with their layers, the icons, two height-colour
// cards and the relief shader. The application's string pool is borrowed.
class gdrDatabase {
public:
    static constexpr int32_t kVersion = 19631975;
    static constexpr double kDefaultPlanetRadius = 6375000;
    static constexpr double kDefaultAbsMinScale = 400000;
    static constexpr int32_t kMaxCards = 2;

    gdrDatabase();
    gdrDatabase(const gdrDatabase&) = delete;
    gdrDatabase& operator=(const gdrDatabase&) = delete;
    ~gdrDatabase();

    // --- life cycle ---
    // Reads "<dir>/<name up to its first dot>.rns", the height-colour scheme
    // file, the data-file header, the pyramid, the groups and the icons. A
    // missing data file is told through the notifier ("RTI-File not
    // found!", "Geodrom::Database") and loading goes on with every layer
    // uncompiled. Returns the data-OK flag. A journal of a commit cut short
    // is completed first (gdrFileSetCommit::finish); one that is refused or
    // cannot be completed is told, with why and that a compile mends it,
    // and the set loads as without its data file.
    bool load(const char* path, gdrStringPoolFile* pool);
    // For the authoring side: loads a description as load does, but builds
    // the pyramid of its block "PYRAMID" also when the data file does not
    // exist yet (nothing is told; the layers are then all uncompiled), so
    // that its layers find their stages and can be compiled. False when the
    // description cannot be read. With a journal that is refused or cannot
    // be completed every layer is uncompiled; the journal stays until a
    // commit of the whole set replaces it.
    bool loadForCompile(const char* path, gdrStringPoolFile* pool);
    // With writeData, first writes the data file at DATAFilename
    // ("<name>.rti" beside the description when empty), compiling the layers
    // that are not compiled yet (see gdrPyramid::writeDataFile); its record
    // headers byte-swapped when bigEndian. Then writes the description
    // through "<name>.rns_new", keeping the previous one as "<name>.rns_bak".
    // The new data file replaces the old one only once the new description
    // is written too; false, with the old data file and description in
    // place, when any step fails (saveError says why). prepareSave and
    // commitSave in a row, through a commit of the database's journal.
    bool save(const char* path, bool writeData = false, bool bigEndian = false);
    // Writes the new files of a save under their staged names, made through
    // files (which must outlive the save); the data file is readable (its
    // record tables) until commit or discard. Refused, with nothing
    // written, while an icon bitmap the description names cannot be read:
    // the description written would drop the icon.
    bool prepareSave(gdrFileSetCommit& files, const char* path, bool writeData = false,
                     bool bigEndian = false);
    // Puts the prepared files in place together with the steps the commit
    // holds already (search indexes): the tile files, the data file and,
    // last, the description that makes the new set visible. A commit cut
    // short is completed by the next load.
    bool commitSave();
    // Gives up a prepared save: its files go, the old data file is open again.
    void discardSave();
    const QString& saveError() const { return m_saveError; }
    // The journal of a commit of the database's files ("<name>.rns_commit").
    static QString commitJournalPath(const char* path);
    bool clear();
    bool reset();

    // --- per frame ---
    // Chooses the card, then the pyramid stage; whether a stage was found.
    bool selectForScale(double scale);
    gdrLayer* firstDrawLayer();
    gdrLayer* nextDrawLayer();
    // The tile of the current stage holding the world-grid point.
    gdrTile* tileAt(uint32_t x, uint32_t y) const;
    void unloadTiles();

    // --- groups and layers ---
    gdrLayerGroup* newGroup();
    bool removeGroup(gdrLayerGroup* group);
    bool removeLayer(gdrLayer* layer);
    gdrLayerGroup* findGroup(const char* name) const;
    int32_t groupCount() const { return m_groups.count(); }
    gdrLayerGroup* groupAt(int32_t index) const { return m_groups.at(index); }
    int32_t indexOfGroup(const gdrLayerGroup* group) const { return m_groups.indexOf(group); }
    gdrLayerGroup* firstGroup() { return m_groups.first(); }
    gdrLayerGroup* nextGroup() { return m_groups.next(); }
    // A condition value below 0 addresses the group's switch, 0 or more the
    // drawing parameter sets of that value in the group's layers.
    bool isGroupVisible(gdrLayerGroup* group, int32_t condValue) const;
    bool setGroupVisible(gdrLayerGroup* group, int32_t condValue, bool visible);
    bool markUncompiled();

    // --- icons ---
    gdrIcon* findIcon(const char* name) const;
    gdrIcon* addIcon(const char* name, const char* path);
    bool removeIcon(const char* name);
    int32_t iconCount() const { return m_icons.count(); }

    // --- texts of the compiled data (the borrowed pool) ---
    int32_t internText(const char* text) const;
    int32_t textId(const char* text) const;
    const char* textAt(int32_t offset) const;
    bool isStringPoolLoaded() const;
    gdrStringPoolFile* stringPool() const { return m_pool; }

    // --- flags and files ---
    void setChanged(bool changed) { m_changed = changed; }
    bool isChanged() const { return m_changed; }
    bool isDataOk() const { return m_dataOk; }
    void setDataOk(bool ok) { m_dataOk = ok; }
    bool dataFileExists();
    gdrBinFile& dataFile() { return m_pyramid.dataFile(); }
    gdrPyramid& pyramid() { return m_pyramid; }
    const gdrPyramid& pyramid() const { return m_pyramid; }

    // --- description values ---
    const gdrString& name() const { return m_name; }
    void setName(const char* name) { m_name.assign(name ? name : ""); }
    int32_t version() const { return m_version; }
    const gdrFilePath& dataFileName() const { return m_dataFilename; }
    const gdrFilePath& hcmFileName() const { return m_hcmFilename; }
    double planetRadius() const { return m_planetRadius; }
    void setPlanetRadius(double metres);
    double circumference() const { return m_planetRadius * 6.283185307179586; }
    double absMinScale() const { return m_absMinScale; }
    void setAbsMinScale(double scale);
    double interpolScale() const { return m_interpolScale; }
    void setInterpolScale(double scale) { m_interpolScale = scale; }

    // --- height colours and lighting ---
    bool loadHeightColorMapper(const char* path);
    int32_t cardCount() const { return m_numHcm; }
    int32_t currentCardIndex() const { return m_currentCard; }
    gdrHeightColorCard& currentCard() { return m_cards[m_currentCard]; }
    const gdrHeightColorCard& currentCard() const { return m_cards[m_currentCard]; }
    gdrHeightColorCard& card(int32_t index) { return m_cards[index]; }
    gdrHeightColorShader& shader() { return m_shader; }
    void heightRange(int32_t& lowest, int32_t& highest) const;
    void recolorHeights(int32_t lowest, int32_t highest, const gdrBgra& color);
    void recolorIndexRange(int32_t first, int32_t last, int32_t lowHeight, int32_t highHeight,
                           const gdrBgra& color);
    void restoreCardColors();
    bool shadedHeightColor(int16_t sample, int16_t right, int16_t below, gdrBgra& out) const;
    void setLightAngles(double u, double v);
    void lightAngles(double& u, double& v) const;
    void setHeightAmp(double amp);
    double heightAmp() const;

private:
    bool loadDescription(const char* path, gdrStringPoolFile* pool, bool forCompile);
    bool finishCommit(const char* path, bool forCompile) const;
    bool failSave(const QString& reason);
    // The first icon bitmap the description names that did not load; empty
    // when every one did.
    QString unreadableIcon() const;
    void deleteGroups();
    void readHeader(gdrDescFile& desc, const gdrString& directory);
    void readGroups(gdrDescFile& desc);
    void readIcons(gdrDescFile& desc);
    void writeHeader(gdrDescFile& desc) const;
    void writeGroups(gdrDescFile& desc) const;
    void writeIcons(gdrDescFile& desc) const;
    void showDataFileMissing() const;

    int32_t m_version = 0;
    gdrString m_name;
    gdrFilePath m_dataFilename;
    gdrFilePath m_hcmFilename;
    double m_planetRadius = kDefaultPlanetRadius;
    double m_absMinScale = kDefaultAbsMinScale;
    bool m_dataOk = false;
    gdrOwningPtrVector<gdrIcon> m_icons;
    gdrOwningPtrVector<gdrLayerGroup> m_groups;
    gdrPyramid m_pyramid;
    double m_interpolScale = 0;
    gdrHeightColorShader m_shader;
    gdrHeightColorCard m_cards[kMaxCards];
    int32_t m_currentCard = 0;
    int32_t m_numHcm = 1;
    bool m_changed = false;
    gdrStringPoolFile* m_pool = nullptr;
    QString m_saveError;
    // The description and its data file of a prepared save.
    struct PendingSave {
        gdrFileSetCommit* files = nullptr;
        QString target;
        QString fresh;
        bool withData = false;
    };
    std::optional<PendingSave> m_pendingSave;
};
