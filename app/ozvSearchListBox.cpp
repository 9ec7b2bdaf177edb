/*
 * Paints search results or marker labels as rows of text, reading a row's record through
 * ozvSearchFields only when that row is painted or hovered. fill and setMarkerMode set the row
 * count through resetRows, which also sets up the scroll bar. The bar's value becomes m_firstRow,
 * and forEachShownRow lays rows out from there for painting, hit testing and tooltips alike. While
 * inactive the list ignores clicks and scroll bar changes.
 */
#include "app/ozvSearchListBox.h"

#include "app/ozvColors.h"
#include "app/ozvInterfaceImage.h"
#include "app/ozvMarkerFindList.h"
#include "core/gdrCodec.h"
#include "map/gdrSearchIndex.h"
#include "render/gdrMarker.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kEllipsisLength = 3;
// Distinct layer values are few; a table naming many more does not fill
// memory with icons.
constexpr qsizetype kMaxCachedIcons = 256;

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

} // namespace

ozvSearchListBox::ozvSearchListBox(QWidget* parent)
    : QWidget(parent), m_scrollBar(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(u"SearchListBox"_s);
    m_scrollBar->setFixedWidth(kScrollBarWidth);
    // The bar stays hidden until setUpScrollBar finds more rows than fit.
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &ozvSearchListBox::sltScrollBarChanged);
}

void ozvSearchListBox::fill(gdrSearchIndex* index) {
    m_index = index;
    m_fields = ozvSearchFields(index ? index->layer() : nullptr);
    // In marker mode the labels taken when the mode was switched on stay the rows; a negative
    // result count shows as no rows.
    resetRows(m_markerMode ? int32_t(m_markerLabels.size())
              : index      ? std::max(index->resultCount(), 0)
                           : 0);
}

void ozvSearchListBox::setMarkerMode(bool on) {
    m_markerMode = on;
    // Switching off drops the labels, which leaves no rows until the next fill.
    if (on)
        takeMarkerLabels();
    else
        m_markerLabels.clear();
    resetRows(int32_t(m_markerLabels.size()));
}

// The rows keep the labels as they were found: a marker deleted before the
// panel searches again is never read while the list paints.
void ozvSearchListBox::takeMarkerLabels() {
    m_markerLabels.clear();
    // m_markers is checked on each pass, so a null marker list gives no labels.
    for (int32_t i = 0; m_markers && i < m_markers->count(); ++i)
        m_markerLabels.append(gdrCodec::toUnicode(m_markers->at(i)->label.text()).trimmed());
}

void ozvSearchListBox::resetRows(int32_t rowCount) {
    m_rowCount = rowCount;
    m_firstRow = 0;
    m_selectedRow = -1;
    // The bar goes to its top before its range changes. m_firstRow is set directly as well,
    // because the slot ignores changes while the list is inactive.
    m_scrollBar->setValue(0);
    setUpScrollBar();
    update();
}

void ozvSearchListBox::setActive(bool active) {
    m_active = active;
    update();
}

void ozvSearchListBox::selectRow(int32_t row) {
    m_selectedRow = row;
    Q_EMIT clicked(row);
    update();
}

int ozvSearchListBox::rowHeight() const {
    return fontMetrics()
        .boundingRect(QRect(0, 0, width(), kMeasureBoxHeight), kTextFlags, u"Wyq"_s)
        .height();
}

int32_t ozvSearchListBox::visibleRows() const {
    // Rows are one pixel apart, and every row whose top is at or above the bottom edge counts.
    // Height 100 with rows 15 high (pitch 16) has tops 0, 16, ..., 96, which gives 7 rows; a
    // height of 0 still gives 1.
    const int pitch = rowHeight() + 1;
    int32_t rows = 0;
    for (int total = 0; total <= height(); total += pitch)
        ++rows;
    return rows;
}

void ozvSearchListBox::setUpScrollBar() {
    const int32_t visible = visibleRows();
    // With 7 visible rows and 20 results the range is 0 to 14 and a page is 6 rows.
    if (visible < m_rowCount) {
        m_scrollBar->setPageStep(visible - 1);
        m_scrollBar->setRange(0, m_rowCount - visible + 1);
        m_scrollBar->show();
    } else {
        // A hidden bar must not scroll the list by the wheel.
        m_scrollBar->setRange(0, 0);
        m_scrollBar->hide();
    }
}

void ozvSearchListBox::sltScrollBarChanged(int value) {
    // While inactive the bar may move, but the shown rows do not.
    if (!m_active)
        return;
    m_firstRow = value;
    update();
}

template <typename Visit> void ozvSearchListBox::forEachShownRow(Visit visit) const {
    const int height = rowHeight();
    // While the bar shows, rows stop short of it, so neither text nor hit tests reach under it.
    const int right = m_scrollBar->isHidden() ? width() : width() - kScrollBarWidth;
    int y = 0;
    for (int32_t row = m_firstRow; row < m_rowCount && y < this->height(); ++row) {
        // A false return from visit ends the walk, as rowText does once it has its row.
        if (!visit(row, QRect(0, y, right, height)))
            return;
        y += height + 1;
    }
}

ozvSearchListBox::Row ozvSearchListBox::readRow(int32_t row) {
    // Marker rows are the stored label copies, checked against the bounds, and have no icon.
    if (m_markerMode)
        return row >= 0 && row < m_markerLabels.size() ? Row{m_markerLabels.at(row), {}} : Row{};
    const uint8_t* record = m_index ? m_index->resultRecord(row) : nullptr;
    if (!record)
        return {};
    const QString name = m_fields.text(m_fields.name(), record);
    const QString admin = m_fields.text(m_fields.admin(), record);
    QString text = admin.isEmpty() ? name : u"%1, %2"_s.arg(name, admin);
    // A score above 0 adds a truncated percentage in front: a score of 0.875 with name Bern and
    // admin BE reads "(87%) Bern, BE".
    const double score = m_index->resultScore(row);
    if (score > 0)
        text.prepend(u"(%1%) "_s.arg(int(score * 100)));
    return {text, m_fields.text(m_fields.layer(), record)};
}

QString ozvSearchListBox::shortened(const QString& text, int roomWidth, int textWidth) {
    // A text that fits, or a width of 0 or less, comes back whole; the second check keeps the
    // division below from dividing by zero.
    if (textWidth <= roomWidth || textWidth <= 0)
        return text;
    // The kept length scales with the room. A text of 40 characters, 400 pixels wide, in 100
    // pixels keeps 10 characters: 7 of the text plus "...". The 64-bit product does not overflow.
    const qsizetype kept =
        std::max<qsizetype>(0, qsizetype(int64_t(roomWidth) * text.size() / textWidth));
    // Below 3 only part of the dots fit, so a kept length of 2 gives "..".
    if (kept < kEllipsisLength)
        return u"..."_s.left(kept);
    return text.left(kept - kEllipsisLength) + u"..."_s;
}

QPixmap ozvSearchListBox::icon(const QString& name) {
    // A layer value is a file name in "list_icons/", never a path.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
        return {};
    auto found = m_icons.constFind(name);
    if (found != m_icons.constEnd())
        return *found;
    // A full cache is dropped as a whole, and icons then load again as rows need them.
    if (m_icons.size() >= kMaxCachedIcons)
        m_icons.clear();
    // A failed load is kept too, as a null pixmap: it is not tried again.
    const QImage image = ozvInterfaceImage(u"list_icons/%1.bmp"_s.arg(name), kMaxIconSize);
    return *m_icons.insert(name, QPixmap::fromImage(image));
}

void ozvSearchListBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ozvColors::darkBlue());
    if (!m_active)
        return;
    forEachShownRow([&](int32_t row, const QRect& box) {
        const Row content = readRow(row);
        const bool selected = row == m_selectedRow;
        if (selected)
            painter.fillRect(box, ozvColors::lightBlue());
        // The text starts kTextX in, which leaves the box's left edge for the icon drawn at its
        // top-left corner.
        const QRect room = box.adjusted(kTextX, 0, 0, 0);
        const int textWidth = painter.fontMetrics().horizontalAdvance(content.text);
        painter.setPen(selected ? ozvColors::darkBlue() : QColor(Qt::white));
        painter.drawText(room, kTextFlags, shortened(content.text, room.width(), textWidth));
        // In marker mode the row's icon name is empty, so icon returns a null pixmap and nothing
        // is drawn.
        if (m_fields.layer()) {
            const QPixmap image = icon(content.icon);
            if (!image.isNull())
                painter.drawPixmap(box.topLeft(), image);
        }
        return true;
    });
}

int32_t ozvSearchListBox::rowText(const QPoint& point, QString* text, QRect* rect) {
    int32_t found = -1;
    QRect foundBox;
    forEachShownRow([&](int32_t row, const QRect& box) {
        if (!box.contains(point))
            return true;
        found = row;
        foundBox = box;
        return false;
    });
    if (found >= 0) {
        // The text is read again through readRow, so callers get the full, unshortened text.
        if (text)
            *text = readRow(found).text;
        if (rect)
            *rect = foundBox;
    }
    return found;
}

void ozvSearchListBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scrollBar->setGeometry(width() - kScrollBarWidth, 0, kScrollBarWidth, height());
    setUpScrollBar();
    // The range may have shrunk; QScrollBar clamps the old first row into it, and a changed value
    // reaches the slot.
    m_scrollBar->setValue(m_firstRow);
}

bool ozvSearchListBox::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    QString text;
    QRect box;
    // Passing the row's rectangle closes the tooltip once the pointer leaves that row. Outside
    // every row any open tooltip is hidden, and the event counts as handled either way.
    if (rowText(help->pos(), &text, &box) >= 0)
        QToolTip::showText(help->globalPos(), text, this, box);
    else
        QToolTip::hideText();
    return true;
}

void ozvSearchListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_active)
        return;
    // A release outside every row selects -1 and emits clicked(-1).
    m_selectedRow = rowText(event->position().toPoint());
    Q_EMIT clicked(m_selectedRow);
    update();
}

void ozvSearchListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_active)
        return;
    m_selectedRow = rowText(event->position().toPoint());
    Q_EMIT doubleclicked(m_selectedRow);
}

void ozvSearchListBox::wheelEvent(QWheelEvent* event) {
    // Wheel steps go to the scroll bar, so the list scrolls wherever the pointer is; with the
    // bar's range at 0 nothing moves.
    QCoreApplication::sendEvent(m_scrollBar, event);
}
