#pragma once

#include "app/ozvNavigationHistory.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QMouseEvent;
class QPrinter;
class ozvButton;
class ozvButtonStrip;
class ozvIntroRotation;
class ozvMapCursor;
class ozvMapZoomCtrl;
class ozvMarkerEdit;
class ozvMarkerFindList;
struct gdrMarker;
class ozvMessageBoxes;
class ozvOverviewMapDisplay;
class ozvPrintSetup;
class ozvScaleDisplay;
class ozvView;
class ozvViewDef;

// The map page: the map view widget with the tool strip, zoom control,
// overview map, scale bar and map cursors around it. It turns a view record
// into the state of the view widget, keeps the overview map, scale bar and
// zoom control in step with the camera, records the navigation history,
// runs the intro rotation and reports scale and pointer position by its
// signals. Every tool of the strip works: move, zoom, measuring with the
// height profile, markers, the history, copy, print and the side-panel
// switch.
//
// A click with the move or zoom tool lists the map objects under it in a
// popup; the number of the chosen one goes out by sigIDSelected.
//
// The user markers of the current view's search data set live in the view
// widget and in the file "usermarker_<data set>.mrk" of the home directory,
// read when a view is shown and written when it is left and when the page
// goes. The marker tool places a marker where the map is clicked, with the
// label typed into the marker editor; the search panel finds, shows, edits
// and deletes markers through the marker slots.
//
// The intro rotation stops by itself at the first mouse button or key event
// anywhere in the application; the main window stops it for menu commands,
// host messages and closing (stopIntroRotation).
class ozvMapDisplay : public QWidget {
    Q_OBJECT

public:
    // Tool strip and profile button ids.
    static constexpr int32_t kHistoryNextId = 1000;
    static constexpr int32_t kHistoryBackId = 1001;
    static constexpr int32_t kCopyId = 1002;
    static constexpr int32_t kPrintId = 1003;
    static constexpr int32_t kMoveId = 1004;
    static constexpr int32_t kZoomId = 1005;
    static constexpr int32_t kMeasureId = 1006;
    static constexpr int32_t kMarkerId = 1007;
    static constexpr int32_t kControlsId = 1009;
    static constexpr int32_t kProfileId = 1011;

    // Map cursor ids.
    static constexpr int32_t kHandOpenCursor = 2000;
    static constexpr int32_t kHandClosedCursor = 2001;
    static constexpr int32_t kMarkerCursor = 2003;
    static constexpr int32_t kScrollUpCursor = 2005;
    static constexpr int32_t kScrollDownCursor = 2006;
    static constexpr int32_t kScrollLeftCursor = 2007;
    static constexpr int32_t kScrollRightCursor = 2008;

    static constexpr int32_t kViewTop = 80; // height of the strip area
    static constexpr int32_t kScaleBarHeight = 32;
    // At least; wider when the tool strip and the overview map need it.
    static constexpr int32_t kMinimumWidth = 500;
    static constexpr uint32_t kViewBackground = 0xff000040;

    // Boxes are shown through boxes (the real ones when none is given),
    // which must outlive the page.
    explicit ozvMapDisplay(QWidget* parent = nullptr, ozvMessageBoxes* boxes = nullptr);
    ~ozvMapDisplay() override;

    // Shows the view: the overview map and the view widget take it, its
    // lighting is applied, the history starts anew at the last recorded
    // position and the move tool is selected. True.
    bool setView(ozvViewDef* view);
    ozvViewDef* currentView() const { return m_currentView; }

    // The globe commands: whole globe, north pole, south pole.
    void showOverview();
    void showNorthPole();
    void showSouthPole();

    // The lighting dialog's changes to the current view's relief; the caller
    // repaints.
    void setLightingEnabled(bool on);
    void setContrast(double value);
    void setLightAngle(double degrees);
    void setLightDirection(double degrees);

    // A legend item was switched: the group's objects (with the condition,
    // a decimal number or empty for all) are shown or hidden; the group
    // "marker" stands for the user's markers.
    void setLegendFeature(const QString& groupName, const QString& objectName,
                          const QString& conditionText, bool on);

    // The overview map, zoom control, scale bar and profile button follow
    // the camera.
    void updatePositionInfo();
    void updateHistoryButtons();

    // The zoom control's 0 (whole globe) .. 100 (smallest scale) and back.
    int32_t percentForScale(double scale) const;
    double scaleForPercent(int32_t percent) const;

    // The user's choice for showing markers, kept across views.
    bool markersVisible() const { return m_markersVisible; }

    // A pick popup was shown by the zoom tool and no item was chosen since:
    // the next click with the zoom tool only closes it.
    bool popupJustShown() const { return m_popupJustShown; }
    // --- user markers ---
    // The marker file of the current search data set (home directory).
    QString markerFilePath() const;
    // Writes the markers when a search data set is named; reads those of
    // the current view's set.
    void saveUserMarkers();
    void loadUserMarkers();
    ozvMarkerEdit* markerEdit() const { return m_markerEdit; }
    bool isEditingMarker() const { return m_editingMarker; }
    gdrMarker* editedMarker() const { return m_editedMarker; }

    const ozvMapCursor* findCursor(int32_t id) const;
    bool hasElevationRaster() const;

    void stopIntroRotation();
    bool isIntroRotationRunning() const;

    // --- printing ---
    // Asks through the printer set-up, prints the map on the page with the
    // height profile of a measurement and the scale, and shows the view
    // anew (also when the set-up was cancelled).
    void printMap();
    // The millimetre rectangle printed on a page: 10 mm left, right and
    // bottom (inclusive corners).
    static QRect printRectangle(int32_t pageWidthMm, int32_t pageHeightMm);
    // Answers the printer set-up from now on; null restores the toolkit's
    // dialog. The set-up must outlive the page or be replaced.
    void setPrintSetup(ozvPrintSetup* setup);
    // Made at the first use, in screen resolution.
    QPrinter& printer();

    const ozvNavigationHistory& history() const { return m_history; }
    // The last recorded camera position.
    const ozvHistoryEntry& currentState() const { return m_currentState; }

    ozvView* view() const { return m_view; }
    ozvButtonStrip* toolStrip() const { return m_toolStrip; }
    ozvButton* profileButton() const { return m_profileButton; }
    ozvMapZoomCtrl* zoomCtrl() const { return m_zoomCtrl; }
    ozvOverviewMapDisplay* overviewMap() const { return m_overviewMap; }
    ozvScaleDisplay* scaleBar() const { return m_scaleBar; }

Q_SIGNALS:
    // Declared for the main window's wiring; the page reports missing data
    // itself and never emits it.
    void sigDataOK(bool ok);
    void mapScaleHasChanged(double scale);
    // Radians, radians, metres; a point off the globe or off the map has no
    // position (not a number) and no height (2147483647). Sent when the
    // pointer moves and after every frame, which may have moved the map
    // under it.
    void mapUpdateInfoDisplay(double latitude, double longitude, int height);
    // Metres; 1e308 when a tool change clears the measured distance.
    void mapDidMeasure(double distance);
    // The number of a map object the user picked from the popup.
    void sigIDSelected(int id);
    // False asks for the side panel to be hidden.
    void sigShowControlDisplay(bool show);
    // A marker was placed or renamed.
    void sigMarkerListChanged();

public Q_SLOTS:
    void sltIntroRotationTimeOut();
    void eventButtonPressed(ozvButton* button);
    void mapMousePressed(QMouseEvent* event);
    void mapMouseMoved(QMouseEvent* event);
    void mapMouseReleased(QMouseEvent* event);
    // The view's finishMeasuring: ends a running measurement and reports it.
    void mapFinishMeasuring();
    void mapScaleHasChanged();
    void sltNavimapDragRectChanged();
    // Degrees; zoom >= 0 is a scale denominator (0 keeps the scale), a
    // negative zoom the zoom factor.
    void sltZoomTo(double longitude, double latitude, double zoom);
    void sltZoomCtrlChanged(int percent);
    void sltDataOK(bool ok);
    // An item of the pick popup was chosen.
    void menuMapSelection(int id);
    void sltMarkerEditClosing(QString& text);
    void sltMarkerEditReturnPressed();
    // Fills the list with the markers whose label begins with the key
    // (case, umlauts and ß folded), sorted; an empty key takes them all.
    void sltSearchMarker(QString& key, ozvMarkerFindList& list);
    void sltMarkerSelected(gdrMarker* marker);
    void sltMarkerEditSelected(gdrMarker* marker);
    // Asks first; only "Ja" deletes.
    void sltMarkerDelete(gdrMarker* marker);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadCursor(int32_t id, const QString& fileName, int32_t hotX, int32_t hotY);
    void createTools();
    ozvButton* addTool(int32_t id, const QString& normal, const QString& down,
                       const QString& disabled, const QString& toolTip);
    void selectMoveTool();
    void selectZoomTool();
    void stepHistory(bool forward);
    void toggleControls(ozvButton* button);
    // Shows the cursor on the view widget; the arrow for ids below 2000
    // or a cursor that did not load.
    void showCursor(int32_t id);
    void updateProfileButton();
    void applyLighting();
    // Radians, longitude in -pi .. pi.
    void cameraCentre(double& latitude, double& longitude) const;
    // Records the view's position as the current state and appends it.
    void appendCurrentHistory();
    // Repaints the view widget and records the new position.
    void finishNavigation();
    void zoomOutAround(const QPoint& point);
    // Reports the position and height at the view pixel.
    void reportPositionAt(const QPoint& point);
    // Reports what is under the pointer now.
    void reportPointer();
    void showMissingDataBox();
    // The popup of the map objects under the rectangle (view pixels) that
    // have a number above 0 and a display name; false, nothing shown,
    // without such an object.
    bool runPickPopup(const QRect& rect);
    // Measuring.
    void selectMeasureTool();
    void toggleProfile(ozvButton* button);
    void measureAt(const QPoint& point);
    // A momentary button: down while it acts.
    template <typename Action> void runMomentary(int32_t id, Action action);
    void selectMarkerTool(ozvButton* button);
    void openMarkerEditor(const QPoint& globalPosition);
    void closeMarkerEditor();
    void applyMarkerSettings(ozvViewDef* view);

    ozvMessageBoxes* m_boxes;
    std::unique_ptr<ozvMessageBoxes> m_ownBoxes;
    ozvIntroRotation* m_introRotation;
    ozvView* m_view;
    ozvOverviewMapDisplay* m_overviewMap;
    ozvScaleDisplay* m_scaleBar;
    ozvButtonStrip* m_toolStrip = nullptr;
    ozvMapZoomCtrl* m_zoomCtrl = nullptr;
    ozvButton* m_profileButton = nullptr;
    std::vector<std::unique_ptr<ozvMapCursor>> m_cursors;
    ozvNavigationHistory m_history;
    ozvHistoryEntry m_currentState;
    int32_t m_toolCursor = 0;
    // The missing-data box is queued, shown or retrying.
    bool m_dataBoxPending = false;
    ozvViewDef* m_currentView = nullptr;
    bool m_markersVisible = true;
    bool m_popupJustShown = false;
    // Printing.
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<ozvPrintSetup> m_ownPrintSetup;
    ozvPrintSetup* m_printSetup = nullptr;
    ozvMarkerEdit* m_markerEdit = nullptr;
    bool m_editingMarker = false;
    gdrMarker* m_editedMarker = nullptr;
    QString m_searchDataName;
    // The marker file of the set exists but did not load whole.
    bool m_markerFileDamaged = false;
};
