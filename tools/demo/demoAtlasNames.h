#pragma once

// The names that tie the demo atlas's files together: the definition file
// names views, legends, overview images and search files, and the legend
// and list icons name layer groups and place classes.
namespace demoAtlasNames {

inline constexpr char kStringPool[] = "atlas.pool";
inline constexpr char kTopoMenuText[] = "Topographische Karte";
inline constexpr char kTopoView[] = "ozvtopo.rns";
inline constexpr char kTopoOverview[] = "navimap_topo.bmp";
inline constexpr char kTopoLegend[] = "legende_topo.txt";
inline constexpr char kPolitMenuText[] = "Politische Karte";
inline constexpr char kPolitView[] = "ozvpolit.rns";
inline constexpr char kPolitOverview[] = "navimap_polit.bmp";
inline constexpr char kPolitLegend[] = "legende_polit.txt";
inline constexpr char kPolitScheme[] = "politisch.hcm";
inline constexpr char kSearchSet[] = "orte";
inline constexpr char kSearchView[] = "orte.rns";
inline constexpr char kNameIndex[] = "orte_name.idx";
inline constexpr char kIdIndex[] = "orte_id.idx";
inline constexpr char kAttribution[] = "QUELLEN.txt";

// The topographic view's relief levels, one layer per pyramid stage.
inline constexpr char kGroupRelief[] = "relief";
// The political view's sea: an even grid per pyramid stage.
inline constexpr char kGroupSea[] = "meer";
// The countries' colour number on the political map (drawing parameter
// condition of its country areas).
inline constexpr char kColorField[] = "FARBE";
// Layer groups of both views; the legend switches them by name
// and the pick menu shows the list icon of the same name.
inline constexpr char kGroupPlaces[] = "orte";
inline constexpr char kGroupCountries[] = "staaten";
inline constexpr char kGroupBorders[] = "grenzen";
inline constexpr char kGroupCoasts[] = "kuesten";
inline constexpr char kGroupLakes[] = "seen";     // both views
inline constexpr char kGroupRivers[] = "fluesse"; // the topographic view
// The lakes' legend symbols, one per view in its colours.
inline constexpr char kTopoLakeSymbol[] = "seen_topo";
inline constexpr char kPolitLakeSymbol[] = "seen_polit";
inline constexpr char kGroupMarkers[] = "marker"; // the user's markers, not a layer group

// Place classes: the ME_LAYER value of the search table (list icon name)
// and the KLASSE value of the label layers (drawing parameter condition).
struct PlaceClass {
    const char* layer;
    int number;
    const char16_t* label;
};
inline constexpr PlaceClass kPlaceClasses[] = {
    {"stadt1", 1, u"Hauptstadt"}, {"stadt2", 2, u"Millionenstadt"},
    {"stadt3", 3, u"Großstadt"},  {"stadt4", 4, u"Stadt"},
    {"stadt5", 5, u"Ort"},
};

} // namespace demoAtlasNames
