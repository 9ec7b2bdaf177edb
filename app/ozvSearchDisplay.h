#pragma once

#include "app/ozvMarkerFindList.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class gdrSearchIndex;
class gdrTableLayer;
struct gdrMarker;
class ozvButton;
class ozvSearchControl;
class ozvSearchListBox;
class ozvViewDef;

// The search panel, the upper half of the side panel: the search control,
// the count label and the result list over the "name" index of the current
// view's search data set. Every new key runs a prefix search, GO a
// similarity search whose hits the sort buttons reorder, and a click on a
// hit reports its place. The "id" index serves the host's object numbers.
// While the marker toggle is down the list shows the user's markers whose
// labels begin with the text (the map page finds them); a click selects a
// marker, a double click edits it, and deleteSelectedMarker deletes it.
//
// The search data set and its record table are borrowed from the view
// list; the panel owns the two indexes over the table.
class ozvSearchDisplay : public QWidget {
    Q_OBJECT

public:
    // The last argument of sigZoomTo: a hit clicked, a number looked up.
    static constexpr int kClickedFlag = 0;
    static constexpr int kLookedUpFlag = -1;
    static constexpr int kCountLabelHeight = 20;
    static constexpr int32_t kMarkerToggleId = 1008;

    explicit ozvSearchDisplay(QWidget* parent = nullptr);
    ~ozvSearchDisplay() override;

    // Opens the index files "name" and "id" of the search data set over the
    // first layer of its database's first group, and lists every record.
    // False for none, which keeps the previous indexes, and for a set
    // without a record table there. An index file that does not open, and
    // every index of a set whose data is not OK, leaves the panel without
    // that index.
    bool setSearchData(ozvViewDef* searchData);
    // Enables the panel for a view with a search data set, disables it
    // otherwise; the field is cleared and the empty key searched either way.
    // Hides QWidget::setEnabled on purpose: the panel stays a live widget
    // and switches its parts itself.
    void setEnabled(bool enabled);
    bool isSearchEnabled() const { return m_enabled; }
    // Looks the number's decimal text up as a prefix in the "id" index and
    // reports the first hit's place. False without a record table or "id"
    // index, or when the table lacks a position field; true otherwise, also
    // without a hit.
    bool zoomToId(int32_t id);
    // Shows the count of a search and lists its results; clears the label
    // of a disabled panel.
    void updateCountLabel(int32_t count);
    // Reorders the hits by the sort button's order and presses it; nothing
    // when it is down already.
    void sortResults(int32_t sortButtonId);

    // --- for the host link ---
    // Puts the text into the search field, cut to the longest key; a text
    // other than the key starts the search as typing would.
    void setSearchText(const QString& text);
    // The number of results of the current search; none without a "name"
    // index.
    std::optional<int32_t> resultCount() const;
    // The text of the named field of result hit; none without a "name"
    // index, for an unknown field, a hit outside the results and an empty
    // text.
    std::optional<QString> resultField(int32_t hit, const QString& fieldName);

    // --- user markers ---
    // Asks for the marker of the selected row to be deleted (marker mode
    // only), then searches again.
    void deleteSelectedMarker();
    bool isMarkerMode() const;
    const ozvMarkerFindList& markerList() const { return m_markerList; }
    ozvButton* markerToggle() const { return m_markerToggle; }
    QLabel* markerLabel() const { return m_markerLabel; }

    ozvSearchControl* searchControl() const { return m_control; }
    ozvSearchListBox* listBox() const { return m_list; }
    QLabel* countLabel() const { return m_countLabel; }
    const ozvViewDef* searchData() const { return m_searchData; }
    const gdrTableLayer* table() const { return m_table; }
    const gdrSearchIndex* nameIndex() const { return m_nameIndex.get(); }
    const gdrSearchIndex* idIndex() const { return m_idIndex.get(); }

Q_SIGNALS:
    // Longitude and latitude in degrees; a zoom of 0 or more is a scale
    // denominator, a negative one a zoom factor.
    void sigZoomTo(double longitude, double latitude, double zoom, int flag);
    // The receiver fills the list with the markers matching the key.
    void sigSearchMarker(QString& key, ozvMarkerFindList& list);
    void sigMarkerSelected(gdrMarker* marker);
    void sigMarkerEditSelected(gdrMarker* marker);
    void sigMarkerDelete(gdrMarker* marker);

public Q_SLOTS:
    // Chooses the only hit of the search, as a click on it would; nothing
    // for more or fewer hits or without a "name" index over records.
    void editEnterPressed();
    void sltSearchKeyChanged();
    void sltGOButtonPressed();
    void sltSearchListClicked(int row);
    void sltSortButtonPressed(ozvButton* button);
    void sltSearchListDoubleClicked(int row);
    void sltMarkerButtonPressed(ozvButton* button);
    // Clears the field and searches again.
    void sltMarkerListChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The index of the data set's file with that identifier, open, or none.
    std::unique_ptr<gdrSearchIndex> openIndex(const ozvViewDef& searchData, const QString& id);
    void dropIndexes();
    // Shows a progress text in the count label at once.
    void showBusy(const QString& text);
    void createMarkerToggle();
    void searchMarkers();
    // Clears the search field and runs the key search.
    void searchAgain();

    ozvSearchControl* m_control;
    QLabel* m_countLabel;
    ozvSearchListBox* m_list;
    ozvViewDef* m_searchData = nullptr;
    gdrTableLayer* m_table = nullptr;
    std::unique_ptr<gdrSearchIndex> m_nameIndex;
    std::unique_ptr<gdrSearchIndex> m_idIndex;
    bool m_enabled = false;
    ozvButton* m_markerToggle = nullptr;
    QLabel* m_markerLabel = nullptr;
    ozvMarkerFindList m_markerList;
};
