#pragma once

#include <QWidget>

#include <cstdint>

class ozvInfoDisplay;
class ozvLegendView;
class ozvSearchDisplay;
class ozvViewDef;

// The side panel, left of the map page: the search panel in the upper half,
// the legend view in the middle and the information display at the bottom,
// passing the main window's requests on to them.
class ozvControlDisplay : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 240;

    explicit ozvControlDisplay(QWidget* parent = nullptr);

    // Hands the search data set (or none) to the search panel; its result.
    bool setSearchTable(ozvViewDef* searchData);
    // Enables the search panel for a view that names a search data set and
    // hands the view to the legend view and the information display; false
    // for no view.
    bool setView(ozvViewDef* view);
    // Looks the object number up in the search panel's "id" index and goes
    // there; the search panel's result.
    bool selectById(int32_t id);
    void setScale(double scale);

    ozvSearchDisplay* searchDisplay() const { return m_searchDisplay; }
    ozvLegendView* legendView() const { return m_legendView; }
    ozvInfoDisplay* infoDisplay() const { return m_infoDisplay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ozvSearchDisplay* m_searchDisplay;
    ozvLegendView* m_legendView;
    ozvInfoDisplay* m_infoDisplay;
};
