/*
 * Lays out the three panes of the side panel and feeds them; each pane is a child widget owned
 * through its parent.
 */
#include "app/ozvControlDisplay.h"

#include "app/ozvInfoDisplay.h"
#include "app/ozvLegendView.h"
#include "app/ozvSearchDisplay.h"
#include "app/ozvViewList.h"

#include <algorithm>

ozvControlDisplay::ozvControlDisplay(QWidget* parent)
    : QWidget(parent), m_searchDisplay(new ozvSearchDisplay(this)),
      m_legendView(new ozvLegendView(this)), m_infoDisplay(new ozvInfoDisplay(this)) {
    setObjectName(QStringLiteral("ozvControlDisplay"));
    setMinimumWidth(kMinimumWidth);
}

bool ozvControlDisplay::setSearchTable(ozvViewDef* searchData) {
    return m_searchDisplay->setSearchData(searchData);
}

// The legend and information panes receive even a null view; only the information display's answer
// is returned.
bool ozvControlDisplay::setView(ozvViewDef* view) {
    m_searchDisplay->setEnabled(view && !view->searchDataSet().isEmpty());
    m_legendView->setView(view);
    return m_infoDisplay->setView(view);
}

bool ozvControlDisplay::selectById(int32_t id) {
    return m_searchDisplay->zoomToId(id);
}

void ozvControlDisplay::setScale(double scale) {
    m_infoDisplay->setScale(scale);
}

// Example: height 600 with a 150-pixel information display puts search at 0–300, legend at 300–450
// and information at 450–600. An information display taller than half the height leaves the legend
// zero pixels high.
void ozvControlDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    const int infoHeight = m_infoDisplay->height();
    m_searchDisplay->move(0, 0);
    m_searchDisplay->setFixedSize(w, h / 2);
    m_infoDisplay->move(0, h - infoHeight);
    m_infoDisplay->setFixedSize(w, infoHeight);
    m_legendView->move(0, h / 2);
    m_legendView->setFixedSize(w, std::max(0, h / 2 - infoHeight));
}
