#include "render/ozvMeasurePath.h"

#include "map/gdrDatabase.h"
#include "map/gdrHeightColorCard.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

const QColor ozvMeasurePath::kStartColour(200, 0, 0);
const QColor ozvMeasurePath::kIntermediateColour(200, 200, 0);
const QColor ozvMeasurePath::kEndColour(0, 200, 0);
const QColor ozvMeasurePath::kMaximumColour(255, 0, 255);
const QColor ozvMeasurePath::kMinimumColour(255, 0, 255);
const QColor ozvMeasurePath::kPenColour(200, 200, 0);
const QColor ozvMeasurePath::kLabelBoxColour(200, 200, 200);
const QColor ozvMeasurePath::kLabelTextColour(32, 32, 32);
const QColor ozvMeasurePath::kSeaLevelColour(200, 200, 200);

namespace {

constexpr int kLabelFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

int32_t truncated(double value) {
    return gdrTruncToInt32(std::trunc(value));
}

// The pixels of one profile panel, written in drawing order and clipped to
// the panel's rectangle; columns are thousands of 2 x 2 squares, too many
// for one painter call each on a printed page.
class PanelImage {
public:
    PanelImage(const QRect& rect, const QColor& background)
        : m_origin(rect.topLeft()), m_image(rect.size(), QImage::Format_RGB32) {
        m_image.fill(background);
    }

    void fill(int32_t x, int32_t y, int32_t w, int32_t h, QRgb colour) {
        const QRect area =
            QRect(x - m_origin.x(), y - m_origin.y(), w, h).intersected(m_image.rect());
        for (int32_t row = area.top(); row <= area.bottom(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(row));
            std::fill(line + area.left(), line + area.right() + 1, colour);
        }
    }

    void drawInto(QPainter& painter) const { painter.drawImage(m_origin, m_image); }
    bool isNull() const { return m_image.isNull(); }

private:
    QPoint m_origin;
    QImage m_image;
};

QRgb cardColour(const gdrHeightColorCard* card, int32_t value) {
    if (!card)
        return qRgb(0, 0, 0);
    gdrBgra colour;
    card->colorAt(int16_t(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX)), colour);
    return qRgb(colour.red, colour.green, colour.blue);
}

// The card values up a column of py rows (down for py < 0), from the base
// value next to sea level to the column's own sample at its end. A sample
// in a run of samples of its own, such as dry land below sea level and its
// rim beside the sea floor and mountains of the main run, walks through its
// run, from the sample with the base value's height: the column shows the
// colours that run gives its heights, not those of the samples between the
// runs. Within the base value's run that is the walk from the base value.
class ColumnWalk {
public:
    ColumnWalk(const gdrHeightColorCard* card, int32_t raw, int32_t py)
        : m_raw(raw), m_py(py),
          m_base(py < 0                                ? ozvMeasurePath::kNegativeBase
                 : raw < ozvMeasurePath::kPositiveBase ? 0
                                                       : ozvMeasurePath::kPositiveBase) {
        if (card)
            m_base = baseInRunOf(*card, int16_t(m_base), int16_t(raw));
    }

    int32_t valueAt(int32_t j) const {
        // The walk from zero keeps the rounding its columns always had.
        return m_base == 0 ? truncated(double(j) / m_py * m_raw)
                           : m_base + truncated(double(m_raw - m_base) * j / m_py);
    }

private:
    // A sample alone in its run (a card whose heights do not step by one)
    // has no run to walk: it keeps the base value.
    static int32_t baseInRunOf(const gdrHeightColorCard& card, int16_t base, int16_t raw) {
        const gdrSampleRuns& runs = card.sampleRuns();
        const int16_t first = runs.firstOf(raw);
        const int16_t last = runs.lastOf(raw);
        if (first == last)
            return base;
        const int64_t moved = int64_t(raw) + card.heightAt(base) - card.heightAt(raw);
        return int32_t(std::clamp<int64_t>(moved, first, last));
    }

    int32_t m_raw;
    int32_t m_py;
    int32_t m_base;
};

} // namespace

ozvMeasurePath::ozvMeasurePath() : m_profile(kDefaultSampleCount) {}

double ozvMeasurePath::addSegment(gdrRenderer& renderer, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2) {
    gdrMeasureSegment segment{x1, y1, x2, y2, {}, {}};
    if (!renderer.screenToSphere(x1, y1, segment.start) ||
        !renderer.screenToSphere(x2, y2, segment.end))
        return -1.0;
    m_segments.push_back(segment);
    return resample(renderer);
}

double ozvMeasurePath::resample(gdrRenderer& renderer) {
    return renderer.sampleProfile(m_profile.data(), int32_t(m_profile.size()), m_segments.data(),
                                  int32_t(m_segments.size()));
}

void ozvMeasurePath::clear() {
    m_segments.clear();
    zeroProfile();
}

void ozvMeasurePath::setSampleCount(int32_t n) {
    m_profile.assign(std::size_t(std::max(n, 0)), gdrProfileSample{});
}

void ozvMeasurePath::zeroProfile() {
    std::fill(m_profile.begin(), m_profile.end(), gdrProfileSample{});
}

QPen ozvMeasurePath::pathPen(double dpiRatio) {
    return QPen(kPenColour, truncated(kPenWidth * dpiRatio));
}

void ozvMeasurePath::drawPath(QPainter& painter, double dpiRatio) const {
    const QPen pen = pathPen(dpiRatio);
    const int32_t r = truncated(kDotRadius * dpiRatio);
    const auto dot = [&](int32_t x, int32_t y, const QColor& colour) {
        painter.setBrush(colour);
        painter.drawEllipse(QRect(x - r, y - r, 2 * r + 1, 2 * r + 1));
    };
    const std::size_t count = m_segments.size();
    for (std::size_t i = 0; i < count; ++i) {
        const gdrMeasureSegment& segment = m_segments[i];
        painter.setPen(pen);
        painter.drawLine(segment.startX, segment.startY, segment.endX, segment.endY);
        painter.setPen(QPen(Qt::black, 1));
        if (i == 0)
            dot(segment.startX, segment.startY, kStartColour);
        dot(segment.endX, segment.endY, kIntermediateColour);
        if (i + 1 == count)
            dot(segment.endX, segment.endY, kEndColour);
    }
    painter.setBrush(Qt::NoBrush);
}

// The heights are scaled so that the larger of the extremes fills half the
// panel, sea level in the middle; the columns run from the card colour of
// the base value at sea level to the sample's own colour at their end.
void ozvMeasurePath::drawProfile(QPainter& painter, const QRect& rect,
                                 const ozvProfileRange& sampled, const gdrHeightColorCard* card,
                                 double dpiRatio) const {
    if (rect.isEmpty())
        return;
    ozvProfileRange range = sampled;
    if (!(range.minHeight <= range.maxHeight)) // nothing sampled: a flat profile
        range.minHeight = range.maxHeight = 0;
    const int32_t x1 = rect.left();
    const int32_t y1 = rect.top();
    const int32_t x2 = rect.right();
    const int32_t y2 = rect.bottom();
    const int32_t half = (y2 - y1 + 1) / 2;
    const double largest = std::max(std::fabs(range.maxHeight), std::fabs(range.minHeight));
    const double f = largest > 0 ? half / largest : 1.0;
    const int32_t baseline = y1 + half;

    PanelImage panel(rect, m_background);
    if (panel.isNull())
        return;
    const auto n = int32_t(m_profile.size());
    const double step = x2 > x1 && n > 0 ? double(n - 1) / (x2 - x1) : 0;
    const int32_t separator = truncated(dpiRatio);
    const QRgb separatorColour = kIntermediateColour.rgb();
    int32_t maxCol = -1;
    int32_t minCol = -1;
    int32_t previousSegment = -1;
    for (int32_t c = 0; n > 0 && c <= x2 - x1; ++c) {
        const int32_t x = x1 + c;
        const gdrProfileSample& sample =
            m_profile[std::size_t(std::min(truncated(c * step), n - 1))];
        const int32_t h = sample.height;
        if (maxCol < 0 && h == range.maxHeight)
            maxCol = c;
        if (minCol < 0 && h == range.minHeight)
            minCol = c;
        const int32_t py = truncated(h * f);
        if (py != 0) {
            const ColumnWalk walk(card, sample.rawSample, py);
            for (int32_t j = std::min(py, 0); j <= std::max(py, -1); ++j)
                panel.fill(x, baseline - j, 2, 2, cardColour(card, walk.valueAt(j)));
        }
        if (sample.segment != previousSegment) {
            panel.fill(x, y1, separator, y2 - y1 + 1, separatorColour);
            previousSegment = sample.segment;
        }
    }
    panel.drawInto(painter);

    const int32_t height = y2 - y1 + 1;
    const int32_t bar = truncated(2 * dpiRatio);
    painter.fillRect(x1, baseline, x2 - x1 + 1, separator, kSeaLevelColour);
    painter.fillRect(x1, y1, bar, height, kStartColour);
    painter.fillRect(x2 - 2, y1, bar, height, kEndColour);
    drawLabels(painter, rect, range, f, baseline, maxCol < 0 ? -1 : x1 + maxCol,
               minCol < 0 ? -1 : x1 + minCol, dpiRatio);
}

void ozvMeasurePath::drawProfile(QPainter& painter, const QRect& rect,
                                 const gdrRenderer& renderer) const {
    ozvProfileRange range;
    renderer.profileHeightRange(range.minHeight, range.maxHeight);
    range.peakMax = renderer.profilePeakMax();
    const gdrDatabase* database = renderer.database();
    drawProfile(painter, rect, range, database ? &database->currentCard() : nullptr,
                renderer.geometry().dpiRatio);
}

QString ozvMeasurePath::maximumLabel(const ozvProfileRange& range) {
    const double shown = range.peakMax > range.maxHeight ? range.peakMax : range.maxHeight;
    return QStringLiteral("max: %1 m").arg(truncated(shown));
}

QString ozvMeasurePath::minimumLabel(const ozvProfileRange& range) {
    return QStringLiteral("min: %1 m").arg(truncated(range.minHeight));
}

// Each extreme gets a boxed label at the panel's corner and, when a column
// shows it, leader lines from the box to that column.
void ozvMeasurePath::drawLabels(QPainter& painter, const QRect& rect, const ozvProfileRange& range,
                                double f, int32_t baseline, int32_t maxX, int32_t minX,
                                double dpiRatio) const {
    painter.save();
    painter.setFont(QFont(QStringLiteral("Arial"), 9));
    const int32_t lineWidth = truncated(dpiRatio);
    const auto box = [&](const QString& text, bool atTop) {
        const QRect bounds = painter.boundingRect(QRect(), kLabelFlags, text);
        const int32_t w = bounds.width() + 5;
        const int32_t h = bounds.height() + 3;
        return atTop ? QRect(rect.left(), rect.top(), w, h)
                     : QRect(rect.left(), rect.bottom() - h + 1, w, h);
    };
    const auto leaders = [&](const QColor& colour, int32_t row, int32_t boxRight, int32_t columnX,
                             int32_t verticalX, int32_t endRow) {
        painter.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(boxRight, row, columnX, row);
        painter.drawLine(verticalX, row, verticalX, endRow);
    };
    const auto label = [&](const QRect& where, const QString& text) {
        painter.fillRect(where, kLabelBoxColour);
        painter.setPen(kLabelTextColour);
        painter.drawText(where.adjusted(2, 2, -2, -2), kLabelFlags, text);
    };

    const QString maxText = maximumLabel(range);
    const QRect maxBox = box(maxText, true);
    if (maxX >= 0)
        leaders(kMaximumColour, maxBox.bottom() + 1, maxBox.right() + 1, maxX, maxX - 1,
                baseline - truncated(range.maxHeight * f));
    label(maxBox, maxText);

    const QString minText = minimumLabel(range);
    const QRect minBox = box(minText, false);
    if (minX >= 0)
        leaders(kMinimumColour, minBox.top() - 1, minBox.right() + 1, minX, minX,
                baseline - truncated(range.minHeight * f));
    label(minBox, minText);
    painter.restore();
}
