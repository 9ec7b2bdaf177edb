// The scale the view shows is the scale of the map it draws: on the screen
// and on paper, two drawn points measured on the device lie the ground
// distance divided by the shown scale apart.
#include "../map/shapeFixture.h"

#include "map/gdrDatabase.h"
#include "render/ozvView.h"

#include <QDir>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr double kCmPerInch = 2.54;

// Points drawn as blue squares of 16 pixels (a point's symbol shows with
// its label only) with yellow names.
const QByteArray kPointSet =
    "LabelFieldName=NAME\nDrawParas\n{\n0\n{\nIsIconActive=1\nIcon\n{\nW=16\nH=16\n"
    "File=sym.png\n}\nLabelColor\n{\nR=255\nG=255\nB=0\nA=255\n}\nLabelFont\n{\n"
    "FaceName=Liberation Sans\nPointSize=12\nWeight=50\n}\n}\n}\n";

// An A4 page at 150 dpi (5906 dots per metre).
constexpr int kPageWidth = 1240;
constexpr int kPageHeight = 1754;
constexpr int kPageDotsPerMetre = 5906;
constexpr double kPageDpi = kPageDotsPerMetre * 0.0254;

// The distance in pixels between the centres of the blue symbols left and
// right of the middle of their spread; -1 without two of them.
double symbolDistance(const QImage& image) {
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == kBlue) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const double middle = (left + right) / 2.0;
    double sum[2] = {0, 0};
    int count[2] = {0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = left; x <= right; ++x)
            if (image.pixel(x, y) == kBlue) {
                const int side = x < middle ? 0 : 1;
                sum[side] += x;
                ++count[side];
            }
    if (count[0] == 0 || count[1] == 0)
        return -1;
    return sum[1] / count[1] - sum[0] / count[0];
}

// A paint engine that keeps the texts drawn and nothing else.
class TextRecorder : public QPaintEngine {
public:
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts.append(item.text()); }
    Type type() const override { return User; }

    QStringList texts;
};

// A page with the recorder as its engine: the A4 page's metrics, or those
// of another device (a twin of the screen).
class RecordedPage : public QPaintDevice {
public:
    explicit RecordedPage(const QPaintDevice* twin = nullptr) : m_twin(twin) {}
    QPaintEngine* paintEngine() const override { return &recorder; }
    mutable TextRecorder recorder;

protected:
    int metric(PaintDeviceMetric metric) const override {
        if (m_twin)
            return twinMetric(metric);
        switch (metric) {
        case PdmWidth:
            return kPageWidth;
        case PdmHeight:
            return kPageHeight;
        case PdmWidthMM:
            return kPageWidth * 1000 / kPageDotsPerMetre;
        case PdmHeightMM:
            return kPageHeight * 1000 / kPageDotsPerMetre;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return int(std::lround(kPageDpi));
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int twinMetric(PaintDeviceMetric metric) const {
        switch (metric) {
        case PdmWidth:
            return m_twin->width();
        case PdmHeight:
            return m_twin->height();
        case PdmWidthMM:
            return m_twin->widthMM();
        case PdmHeightMM:
            return m_twin->heightMM();
        case PdmDpiX:
            return m_twin->logicalDpiX();
        case PdmDpiY:
            return m_twin->logicalDpiY();
        case PdmPhysicalDpiX:
            return m_twin->physicalDpiX();
        case PdmPhysicalDpiY:
            return m_twin->physicalDpiY();
        case PdmDepth:
            return m_twin->depth();
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

    const QPaintDevice* m_twin;
};

// The scale line the recorder saw ("Maßstab 1:<n>"), or an empty text.
QString printedScaleLine(const RecordedPage& page) {
    const QRegularExpression scaleLine(u"^Maßstab 1:\\d+$"_s);
    for (const QString& text : page.recorder.texts)
        if (scaleLine.match(text).hasMatch())
            return text;
    return {};
}

// Two blue symbols on the equator at longitudes -1 and 1 on a map of one
// stage, in a view the test shapes.
class ViewScaleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.isValid());
        ASSERT_TRUE(writeSymbolIcon(fixture, kBlue));
        ASSERT_TRUE(writeShapefile(fixture, u"punkt"_s, SHPT_POINT, {"NAME"},
                                   {{{{{-1, 0}}}, {"W"}}, {{{{1, 0}}}, {"O"}}}));
        QString error;
        ASSERT_TRUE(map.compile(shapeGroupBlock(0, "g", shapeLayerBlock("punkt", 5, 0, kPointSet)),
                                &error, "AbsMinScale=1000\n"))
            << error.toStdString();
        // The view draws with a string pool read from its file.
        const QByteArray poolPath = fixture.path(u"pool.str"_s);
        ASSERT_TRUE(map.pool().save(poolPath.constData(), false, false));
        ASSERT_TRUE(pool.load(poolPath.constData()));
        ASSERT_TRUE(database.load(map.descriptionPath().constData(), &pool));
        view = new ozvView(&window);
        view->setDatabase(&database);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Centimetres on the map the ground distance between the symbols stands
    // for at a scale: two degrees of a great circle.
    double expectedCm(double scale) const {
        return database.planetRadius() * 2 * kDegree * 100 / scale;
    }

    MapFixture fixture;
    ShapeMap map{fixture, 1};
    gdrStringPoolFile pool;
    gdrDatabase database;
    QWidget window;
    ozvView* view = nullptr;
};

} // namespace

TEST_F(ViewScaleTest, TheShownScaleIsTheScaleOfTheScreen) {
    const QSize shapes[] = {{850, 700}, {1280, 860}, {700, 1000}};
    for (const QSize& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.width() << " x " << shape.height());
        window.resize(shape);
        view->setViewRect(QRect(QPoint(0, 0), shape));
        ASSERT_TRUE(view->setScaleAndCentre(2e6, 0, 0));
        view->repaintAll();
        const double pixels = symbolDistance(view->grab().toImage());
        ASSERT_GT(pixels, 100);
        // The screen's pixel as the screen reports its size.
        const double cmPerPixel = view->widthMM() * 0.1 / view->width();
        const double expected = expectedCm(view->scale());
        EXPECT_NEAR(pixels * cmPerPixel, expected, expected * 0.01) << "shown 1:" << view->scale();
    }
}

TEST_F(ViewScaleTest, ThePrintedScaleIsTheScaleOfThePaper) {
    window.resize(850, 700);
    view->setViewRect(QRect(0, 0, 850, 700));
    ASSERT_TRUE(view->setScaleAndCentre(2e6, 0, 0));
    view->repaintAll();

    // The page as the map page prints it: 10 mm left, right and bottom.
    QImage page(kPageWidth, kPageHeight, QImage::Format_RGB32);
    page.setDotsPerMeterX(kPageDotsPerMetre);
    page.setDotsPerMeterY(kPageDotsPerMetre);
    page.fill(Qt::white);
    const int right = page.widthMM() - 11;
    const int bottom = page.heightMM() - 11;
    {
        QPainter painter(&page);
        ASSERT_TRUE(view->print(painter, 10, 0, right, bottom, page));
    }
    RecordedPage recorded;
    {
        QPainter painter(&recorded);
        ASSERT_TRUE(view->print(painter, 10, 0, right, bottom, recorded));
    }
    const double printed = printedScaleLine(recorded).section(u':', 1).toDouble();
    ASSERT_GT(printed, 0) << recorded.recorder.texts.join(u" | "_s).toStdString();

    const double pixels = symbolDistance(page);
    ASSERT_GT(pixels, 100);
    const double expected = expectedCm(printed);
    EXPECT_NEAR(pixels * kCmPerInch / kPageDpi, expected, expected * 0.01)
        << "printed 1:" << printed;
}

// A page of the screen's size and resolution whose map is as high as the
// view's has the screen's scale: the scale asked for prints as such, though
// the view's own figure may fall a hair short of it.
TEST_F(ViewScaleTest, APageLikeTheScreenPrintsTheScaleAskedFor) {
    window.resize(850, 700);
    view->setViewRect(QRect(0, 0, 850, 700));
    for (const double asked : {1e6, 2e6, 7.5e6}) {
        ASSERT_TRUE(view->setScaleAndCentre(asked, 0, 0));
        view->repaintAll();
        RecordedPage page(view);
        // The map's rows 0 .. 699, as many as the view has.
        const int bottom = int(std::ceil(699 * 25.4 / view->logicalDpiY()));
        ASSERT_EQ(int(bottom * view->logicalDpiY() / 25.4), 699);
        {
            QPainter painter(&page);
            ASSERT_TRUE(view->print(painter, 0, 0, 225, bottom, page));
        }
        EXPECT_EQ(printedScaleLine(page).toStdString(),
                  u"Maßstab 1:%1"_s.arg(qint64(asked)).toStdString());
    }
}
