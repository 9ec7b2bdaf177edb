/*
 * Runs the search panel. A new key leads to a prefix search in the "name" index, GO to a
 * similarity search sorted by score, and the sort buttons to reorderings of those hits.
 * updateCountLabel then shows the count and refills the list from the index. setSearchData swaps
 * the table and its two indexes, dropping the old ones through the old table first. While the
 * marker toggle is down, every key search goes to searchMarkers, whose sigSearchMarker receiver
 * fills m_markerList, which the list reads by pointer.
 */
#include "app/ozvSearchDisplay.h"

#include "app/ozvAppDirs.h"
#include "app/ozvButton.h"
#include "app/ozvColors.h"
#include "app/ozvFieldNames.h"
#include "app/ozvSearchControl.h"
#include "app/ozvSearchFields.h"
#include "app/ozvSearchListBox.h"
#include "app/ozvViewList.h"
#include "app/ozvWaitCursor.h"
#include "core/gdrCodec.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrSearchIndex.h"
#include "map/gdrTableLayer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCountLabelX = 7;
constexpr int kCountLabelGap = 2;
constexpr int kListGap = 24;
// The list leaves this much of the panel below the control empty.
constexpr int kListHeightLoss = 36;
constexpr int kCornerRadius = 12;
// The marker toggle and its label "Marker" beside it.
constexpr int kMarkerToggleX = 110;
constexpr int kMarkerRowY = 74;
constexpr int kMarkerLabelGap = 4;
constexpr int kMarkerLabelWidth = 90;

// The first layer of the first group, when it is a record table.
gdrTableLayer* firstRecordTable(gdrDatabase& database) {
    // Each missing level gives null, and dynamic_cast gives null for a layer of any other type.
    gdrLayerGroup* group = database.groupCount() > 0 ? database.groupAt(0) : nullptr;
    gdrLayer* layer = group && group->layerCount() > 0 ? group->layerAt(0) : nullptr;
    return dynamic_cast<gdrTableLayer*>(layer);
}

// Every text handed to the search engine passes through here: keys, field names and file paths
// alike.
QByteArray engineText(const QString& text) {
    return gdrCodec::fromUnicode(text);
}

} // namespace

ozvSearchDisplay::ozvSearchDisplay(QWidget* parent)
    : QWidget(parent), m_control(new ozvSearchControl(this)), m_countLabel(new QLabel(this)),
      m_list(new ozvSearchListBox(this)) {
    setObjectName(u"ozvSearchDisplay"_s);
    // The marker label copies this palette later, so it is set before createMarkerToggle runs.
    QPalette colours = m_countLabel->palette();
    colours.setColor(QPalette::Window, ozvColors::darkBlue());
    colours.setColor(QPalette::WindowText, Qt::white);
    m_countLabel->setPalette(colours);
    m_countLabel->setAutoFillBackground(true);

    connect(m_control, &ozvSearchControl::sigSearchKeyChanged, this,
            &ozvSearchDisplay::sltSearchKeyChanged);
    connect(m_control, &ozvSearchControl::sigGOButtonPressed, this,
            &ozvSearchDisplay::sltGOButtonPressed);
    connect(m_control, &ozvSearchControl::sigReturnPressed, this,
            &ozvSearchDisplay::editEnterPressed);
    for (const int32_t id : ozvSearchControl::kSortIds)
        connect(m_control->sortButton(id), &ozvButton::WasPressed, this,
                &ozvSearchDisplay::sltSortButtonPressed);
    connect(m_list, &ozvSearchListBox::clicked, this, &ozvSearchDisplay::sltSearchListClicked);
    // Must run before setEnabled, which raises and disables the toggle.
    createMarkerToggle();
    // With no table yet, the key search this runs returns at once.
    setEnabled(false);
}

// Qt deletes child widgets such as the list only after the member indexes are destroyed, so the
// list must let go of the name index here first.
ozvSearchDisplay::~ozvSearchDisplay() {
    // The list borrows the "name" index.
    m_list->fill(nullptr);
}

std::unique_ptr<gdrSearchIndex> ozvSearchDisplay::openIndex(const ozvViewDef& searchData,
                                                            const QString& id) {
    const auto& entries = searchData.indexFiles();
    // When several entries share the identifier, the first one wins.
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const ozvIndexFileEntry& e) { return e.strId == id; });
    if (entry == entries.end())
        return nullptr;
    std::unique_ptr<gdrSearchIndex> index = m_table->createSearchIndex();
    // The path is the search directory joined with the entry's file name, encoded for the engine.
    if (!index->open(engineText(ozvAppDirs::search() + entry->file).constData()))
        m_table->deleteSearchIndex(index);
    return index;
}

void ozvSearchDisplay::dropIndexes() {
    // The list is emptied before the indexes go, since it reads from the name index.
    m_list->fill(nullptr);
    if (m_table) {
        m_table->deleteSearchIndex(m_nameIndex);
        m_table->deleteSearchIndex(m_idIndex);
    }
    m_nameIndex.reset();
    m_idIndex.reset();
}

bool ozvSearchDisplay::setSearchData(ozvViewDef* searchData) {
    // Both false returns leave the control disabled.
    m_control->setEnabled(false);
    if (!searchData)
        return false;
    gdrTableLayer* table = firstRecordTable(searchData->database());
    if (!table)
        return false;
    // Runs before m_table changes, so the old indexes are deleted through the table that created
    // them.
    dropIndexes();
    m_searchData = searchData;
    m_table = table;
    // An index of a set whose data did not load names records of another
    // version of it, or none.
    if (searchData->database().isDataOk()) {
        m_nameIndex = openIndex(*searchData, u"name"_s);
        m_idIndex = openIndex(*searchData, u"id"_s);
    }
    // With the toggle up, searchAgain clears the field and runs the empty prefix search over the
    // new name index.
    m_markerToggle->setUp();
    searchAgain();
    m_control->setEnabled(true);
    // The sort buttons stay off until GO produces hits.
    m_control->setSortButtonsEnabled(false);
    // updateCountLabel skips filling the list while the panel is disabled, so the list is filled
    // here directly.
    m_list->fill(m_nameIndex.get());
    return true;
}

void ozvSearchDisplay::setEnabled(bool enabled) {
    // Stored first, since updateCountLabel reads it during the searches below.
    m_enabled = enabled;
    m_control->setEnabled(enabled);
    m_control->setText(QString());
    m_control->searchField()->setEnabled(enabled);
    m_list->setActive(enabled);
    if (enabled) {
        m_markerToggle->enable();
        // The count label then shows what the list lists.
        sltSearchKeyChanged();
        return;
    }
    // Raised before searchAgain so that the search takes the index path, whose count label a
    // disabled panel clears.
    m_markerToggle->setUp();
    searchAgain();
    m_markerToggle->disable();
}

void ozvSearchDisplay::showBusy(const QString& text) {
    m_countLabel->setText(text);
    // repaint draws the label at once, before the search that follows holds up the event loop.
    m_countLabel->repaint();
}

void ozvSearchDisplay::updateCountLabel(int32_t count) {
    // Marker mode shows the count even for a disabled panel and leaves the list to searchMarkers.
    if (isMarkerMode()) {
        m_countLabel->setText(tr("%1 Eintr.", "SEARCH_DISPLAY").arg(count));
        return;
    }
    if (!m_enabled) {
        m_countLabel->clear();
        return;
    }
    // Counts of 0 or less (an index that is not open) are no result.
    if (count > 0) {
        m_countLabel->setText(tr("%1 Eintr.", "SEARCH_DISPLAY").arg(count));
        m_list->fill(m_nameIndex.get());
    } else {
        m_countLabel->setText(tr("Kein Eintr.", "SEARCH_DISPLAY"));
        m_list->fill(nullptr);
    }
}

void ozvSearchDisplay::editEnterPressed() {
    if (m_nameIndex && m_table && m_table->recordCount() > 0 && m_nameIndex->resultCount() == 1)
        m_list->selectRow(0);
}

void ozvSearchDisplay::sltSearchKeyChanged() {
    // A new key replaces any similarity hits, so their sort order no longer applies.
    m_control->setSortButtonsEnabled(false);
    if (isMarkerMode()) {
        searchMarkers();
        return;
    }
    if (m_list->isMarkerMode())
        m_list->setMarkerMode(false);
    if (!m_table)
        return;
    ozvWaitCursor wait;
    showBusy(tr("Suche...", "SEARCH_DISPLAY"));
    // GO is off during the search and comes back only for a non-empty text.
    m_control->disableGoButton();
    int32_t count = 0;
    if (m_nameIndex) {
        m_nameIndex->findPrefix(engineText(m_control->text()).constData());
        count = m_nameIndex->resultCount();
    }
    updateCountLabel(count);
    if (!m_control->text().isEmpty())
        m_control->enableGoButton();
}

void ozvSearchDisplay::sltGOButtonPressed() {
    if (!m_table || isMarkerMode())
        return;
    showBusy(tr("Suche...", "SEARCH_DISPLAY"));
    ozvWaitCursor wait;
    m_control->disableGoButton();
    const int32_t hits =
        m_nameIndex ? m_nameIndex->findText(engineText(m_control->text()).constData()) : 0;
    // Counts of 0 and below are both treated as no hits.
    if (hits <= 0) {
        // GO stays disabled until the text changes.
        updateCountLabel(hits);
        m_control->setSortButtonsEnabled(false);
        return;
    }
    showBusy(tr("Sortiere...", "SEARCH_DISPLAY"));
    const ozvFieldNames& names = ozvFieldNames::current();
    // Orders the hits by score over the current searchName and searchAdmin field names. That is
    // the order the priority button stands for, so that button is shown down below.
    m_nameIndex->sortByScore(engineText(names.searchName).constData(),
                             engineText(names.searchAdmin).constData());
    m_control->enableGoButton();
    // Called after sorting so that the list is refilled in the new order.
    updateCountLabel(hits);
    m_control->setSortButtonsEnabled(true);
    m_control->selectSortButton(ozvSearchControl::kSortPrioId);
}

void ozvSearchDisplay::sltSortButtonPressed(ozvButton* button) {
    sortResults(button->id());
}

void ozvSearchDisplay::sortResults(int32_t sortButtonId) {
    const ozvButton* button = m_control->sortButton(sortButtonId);
    // Pressing the button that is already down does not sort again; an unknown id or a panel
    // without a table does nothing.
    if (!button || button->isDown() || !m_table)
        return;
    ozvWaitCursor wait;
    if (!m_nameIndex)
        return;
    // With no hits no button changes, but the label and list are still refreshed.
    const int32_t count = m_nameIndex->resultCount();
    if (count > 0) {
        m_control->selectSortButton(sortButtonId);
        showBusy(tr("Sortiere...", "SORTING_MESSAGE"));
        const ozvFieldNames& names = ozvFieldNames::current();
        const QByteArray name = engineText(names.searchName);
        const QByteArray admin = engineText(names.searchAdmin);
        const QByteArray layer = engineText(names.searchLayer);
        switch (sortButtonId) {
        case ozvSearchControl::kSortAlphabeticId:
            m_nameIndex->sortByFields(name.constData(), admin.constData());
            break;
        case ozvSearchControl::kSortThematicId:
            m_nameIndex->sortByFields(layer.constData(), name.constData());
            break;
        // The priority button sorts by score, as GO does.
        default:
            m_nameIndex->sortByScore(name.constData(), admin.constData());
            break;
        }
    }
    updateCountLabel(count);
}

void ozvSearchDisplay::sltSearchListClicked(int row) {
    if (isMarkerMode()) {
        // In marker mode the row indexes m_markerList directly.
        Q_EMIT sigMarkerSelected(m_markerList.at(row));
        return;
    }
    if (!m_table || !m_nameIndex)
        return;
    const ozvSearchFields fields(m_table);
    const uint8_t* record = fields.name() ? m_nameIndex->resultRecord(row) : nullptr;
    const std::optional<ozvSearchPosition> place = fields.position(record);
    if (!place)
        return;
    // Read before anyone can reuse the index's record buffer.
    const QString name = fields.text(fields.name(), record);
    Q_EMIT sigZoomTo(place->longitude, place->latitude, place->zoom, kClickedFlag);
    // Set as the key so the field shows the chosen name without starting a new search.
    m_control->setKeyText(name);
}

bool ozvSearchDisplay::zoomToId(int32_t id) {
    if (!m_table || !m_idIndex)
        return false;
    // The decimal text is matched as a prefix, so 12 also matches 120 or 1234, and the first
    // result is used; no hit still counts as handled.
    if (m_idIndex->findPrefix(QByteArray::number(id).constData()) <= 0)
        return true;
    const ozvSearchFields fields(m_table);
    if (!fields.hasPosition())
        return false;
    const uint8_t* record = m_idIndex->resultRecord(0);
    if (!record)
        return true;
    const std::optional<ozvSearchPosition> place = fields.position(record);
    if (!place)
        return false;
    Q_EMIT sigZoomTo(place->longitude, place->latitude, place->zoom, kLookedUpFlag);
    return true;
}

void ozvSearchDisplay::setSearchText(const QString& text) {
    m_control->setText(text);
}

std::optional<int32_t> ozvSearchDisplay::resultCount() const {
    if (!m_nameIndex)
        return std::nullopt;
    return m_nameIndex->resultCount();
}

std::optional<QString> ozvSearchDisplay::resultField(int32_t hit, const QString& fieldName) {
    if (!m_table || !m_nameIndex || hit < 0 || hit >= m_nameIndex->resultCount())
        return std::nullopt;
    const ozvSearchFields fields(m_table);
    const gdrField* field = fields.find(fieldName);
    const QString text = fields.text(field, m_nameIndex->resultRecord(hit));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// ---------------------------------------------------------------- user markers

void ozvSearchDisplay::createMarkerToggle() {
    // The toggle starts up and disabled; only setEnabled(true) enables it.
    m_markerToggle = new ozvButton(kMarkerToggleId, this, u"MarkerList"_s);
    // Without its images the toggle takes no room over the list.
    if (!m_markerToggle->setPixmaps(u"check_r.bmp"_s, u"check_p.bmp"_s, u"check_d.bmp"_s))
        m_markerToggle->setFixedSize(0, 0);
    m_markerToggle->setUp();
    m_markerToggle->disable();
    m_markerLabel = new QLabel(tr("Marker", "MARKER_CHECKBOX"), this);
    m_markerLabel->setPalette(m_countLabel->palette());
    m_markerLabel->setAutoFillBackground(true);
    // The list reads the markers through this pointer; the member lives as long as the panel.
    m_list->setMarkerList(&m_markerList);
    connect(m_markerToggle, &ozvButton::WasPressed, this,
            &ozvSearchDisplay::sltMarkerButtonPressed);
    connect(m_list, &ozvSearchListBox::doubleclicked, this,
            &ozvSearchDisplay::sltSearchListDoubleClicked);
}

bool ozvSearchDisplay::isMarkerMode() const {
    return m_markerToggle && m_markerToggle->isDown();
}

void ozvSearchDisplay::searchMarkers() {
    m_control->disableGoButton();
    ozvWaitCursor wait;
    showBusy(tr("Suche...", "SEARCH_DISPLAY"));
    // A copy, since the signal takes the key by non-const reference.
    QString key = m_control->text();
    // With a direct connection, the receiver has filled m_markerList by the time the count below
    // is read.
    Q_EMIT sigSearchMarker(key, m_markerList);
    updateCountLabel(m_markerList.count());
    m_list->setMarkerMode(true);
}

void ozvSearchDisplay::searchAgain() {
    // Emptying the field searches only if its text changed; the direct call below runs the search
    // either way.
    m_control->setText(QString());
    sltSearchKeyChanged();
}

void ozvSearchDisplay::sltSearchListDoubleClicked(int row) {
    if (isMarkerMode())
        Q_EMIT sigMarkerEditSelected(m_markerList.at(row));
}

void ozvSearchDisplay::sltMarkerButtonPressed(ozvButton* button) {
    if (button != m_markerToggle)
        return;
    // Flips the toggle, then searchAgain clears the field and searches in the new mode.
    if (m_markerToggle->isDown())
        m_markerToggle->setUp();
    else
        m_markerToggle->setDown();
    searchAgain();
}

void ozvSearchDisplay::sltMarkerListChanged() {
    searchAgain();
}

// The selected row of an index search names no marker.
void ozvSearchDisplay::deleteSelectedMarker() {
    if (!isMarkerMode() || m_markerList.isEmpty() || m_list->selectedRow() < 0)
        return;
    Q_EMIT sigMarkerDelete(m_markerList.at(m_list->selectedRow()));
    // Clears the field and rebuilds the list after the request.
    searchAgain();
}

void ozvSearchDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = m_control->height();
    m_control->setGeometry(0, 0, w, h);
    m_countLabel->setGeometry(kCountLabelX, h + kCountLabelGap, w / 2, kCountLabelHeight);
    // With a height of 400 and a control 72 pixels high, the list covers rows 96 to 387 and leaves
    // 12 pixels below it; its height never goes below 0.
    m_list->setGeometry(0, h + kListGap, w, std::max(0, height() - h - kListHeightLoss));
    m_markerToggle->move(kMarkerToggleX, kMarkerRowY);
    m_markerLabel->setGeometry(kMarkerToggleX + kMarkerLabelGap + m_markerToggle->width(),
                               kMarkerRowY, kMarkerLabelWidth, m_markerToggle->height());
}

void ozvSearchDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The blue panel starts one pixel below the control.
    const int top = m_control->height() + 1;
    const QRect area(0, top, width(), height() - top);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ozvColors::darkBlue());
    painter.drawRoundedRect(area, kCornerRadius, kCornerRadius);
    // The panel joins the window's left edge: its left half is square.
    painter.drawRect(QRect(area.topLeft(), QSize(area.width() / 2, area.height())));
    painter.setPen(Qt::white);
    // One pixel above the list's top edge, which lies at the control's height plus kListGap.
    const int lineY = m_control->height() + kListGap - 1;
    painter.drawLine(0, lineY, width() - 1, lineY);
}
