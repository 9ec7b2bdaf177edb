#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct demoColorScheme;

// The text files of the installation tree: "appdef.txt", the height-colour
// schemes of the topographic view in "atlas/hcm/", the legends of both views
// in "gui/" and the list of sources and licences.
class demoTextFiles {
public:
    static bool writeAll(const QString& baseDir, QString* error = nullptr);

    static bool writeAppDef(const QString& path);
    static bool writeColorScheme(const demoColorScheme& scheme, const QString& path);
    // What a view's legend shows: switches for the user's markers and for
    // the layer groups the view has (viewGroups; of the places the first
    // placeClasses classes), then the view's colours as plain items under a
    // heading.
    struct LegendItem {
        const char* block; // its image is legendImage(block)
        const char16_t* label;
    };
    struct Legend {
        QString name;
        QStringList viewGroups;
        int placeClasses;
        const char16_t* countriesLabel;
        const char* lakeImage; // the lakes' swatch, in the view's colours
        LegendItem colorHeading;
        std::vector<LegendItem> colors;

        static Legend topographic();
        static Legend political();
    };
    static bool writeLegend(const QString& path, const Legend& legend);
    static bool writeAttribution(const QString& path);

    // Legend symbols, relative to the legend file's directory.
    static QString legendImage(const char* name);
};
