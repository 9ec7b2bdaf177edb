// Draws one frame of a map database into a PNG file: how a person looks at
// the renderer without the application. With --profile the file holds the
// height profile of a measuring line across the frame instead, drawn as the
// map page draws it below the map.
//
//   render_frame [options] <description.rns> <output.png>

#include "core/gdrCodePageSetting.h"
#include "core/gdrCodec.h"
#include "core/gdrPathResolver.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrNotifier.h"
#include "render/gdrRenderer.h"
#include "render/ozvMeasurePath.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// Centimetres per inch. drawFrame uses it with --dpi to give the view a physical size: 1024 pixels
// at 96 dpi make 1024 / 96 * 2.54, about 27.09 cm.
constexpr double kCmPerInch = 2.54;

// The engine's messages (a missing data file) go to the error stream.
class StderrNotifier : public gdrNotifier {
public:
    // Writes caption and text on one line, both converted to UTF-8, so non-ASCII texts reach the C
    // error stream intact.
    void critical(const QString& caption, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
    }
};

// Prefixes the message with the tool's name and returns exit status 1, so main can end with return
// fail(...) in one step.
int fail(const QString& message) {
    std::fprintf(stderr, "render_frame: %s\n", qUtf8Printable(message));
    return 1;
}

// "a,b,..." as exactly count finite numbers.
std::optional<std::vector<double>> numberList(const QString& text, qsizetype count) {
    // Splitting never gives an empty list: an empty text is one empty part, which fails the count
    // check or, when count is 1, the number check.
    const QStringList parts = text.split(u',');
    if (parts.size() != count)
        return std::nullopt;
    std::vector<double> values;
    for (const QString& part : parts) {
        bool ok = false;
        // Each part is trimmed, so "10, 20" is accepted. The isfinite test also rejects any
        // infinite or NaN value the conversion lets through.
        const double value = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        values.push_back(value);
    }
    return values;
}

// "a,b" as two numbers.
std::optional<std::pair<double, double>> numberPair(const QString& text) {
    const auto values = numberList(text, 2);
    if (!values)
        return std::nullopt;
    return std::make_pair((*values)[0], (*values)[1]);
}

std::optional<double> number(const QString& text) {
    bool ok = false;
    // Follows the same rule as numberList: an empty, non-numeric or non-finite text gives nullopt.
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A place on the globe in degrees, the longitude from -180 to 180.
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
};

// Everything the command line asks for.
struct FrameRequest {
    QString database;
    QString output;
    QString pool;
    QString scheme;
    // Defaults that apply when --size is not given. parseRequest replaces both together or returns
    // an error.
    int32_t width = 1024;
    int32_t height = 768;
    double dpi = 96;
    double latitude = 0;  // degrees
    double longitude = 0; // degrees
    // parseRequest never leaves both scale and zoom set. When neither is set, drawFrame falls back
    // to zoom 1.
    std::optional<double> scale;
    std::optional<double> zoom;
    // Bits to turn on and bits to turn off, handed together to setDrawFlags. parseRequest keeps
    // the two masks disjoint.
    int32_t setFlags = 0;
    int32_t clearFlags = 0;
    // The U and V light angles in degrees. drawFrame converts them to radians with kDegree before
    // passing them to the database.
    std::optional<std::pair<double, double>> light; // degrees
    std::optional<double> heightAmp;
    std::optional<gdrBgra> background;
    bool fast = false;
    // Only matters for a fast frame. parseRequest sets fast whenever fast-shaded is given.
    bool fastShaded = false;
    // The ends of a measuring line whose profile is written instead of the
    // frame.
    std::optional<std::pair<GeoPoint, GeoPoint>> profile;
};

// Fills the request from the command line; an error message when it is not
// usable.
QString parseRequest(const QCommandLineParser& parser, FrameRequest& request) {
    // Exactly two positional arguments are required; a third is refused rather than ignored.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return u"expected a map description (.rns) and an output file (.png)"_s;
    request.database = positional[0];
    request.output = positional[1];
    request.pool = parser.value(u"pool"_s);
    request.scheme = parser.value(u"scheme"_s);

    if (parser.isSet(u"size"_s)) {
        // "1024x768" splits into two parts. Any other shape leaves okW and okH false, so the check
        // below reports the error.
        const QStringList size = parser.value(u"size"_s).split(u'x');
        bool okW = false;
        bool okH = false;
        if (size.size() == 2) {
            request.width = size[0].toInt(&okW);
            request.height = size[1].toInt(&okH);
        }
        // The product is formed in 64 bits so large sides cannot overflow it. 20000x20000 gives
        // 400,000,000, which exceeds 2^28 (268,435,456) and is refused.
        if (!okW || !okH || request.width <= 0 || request.height <= 0 ||
            int64_t(request.width) * request.height > (int64_t(1) << 28))
            return u"--size wants WIDTHxHEIGHT, at most 2^28 pixels"_s;
    }
    if (parser.isSet(u"dpi"_s)) {
        const auto dpi = number(parser.value(u"dpi"_s));
        if (!dpi || *dpi <= 0)
            return u"--dpi wants a positive number"_s;
        request.dpi = *dpi;
    }
    if (parser.isSet(u"centre"_s)) {
        const auto centre = numberPair(parser.value(u"centre"_s));
        // Only the latitude is range-checked here; any finite longitude passes.
        if (!centre || std::fabs(centre->first) > 90)
            return u"--centre wants LATITUDE,LONGITUDE in degrees"_s;
        request.latitude = centre->first;
        request.longitude = centre->second;
    }
    if (parser.isSet(u"scale"_s) && parser.isSet(u"zoom"_s))
        return u"give either --scale or --zoom"_s;
    if (parser.isSet(u"scale"_s)) {
        request.scale = number(parser.value(u"scale"_s));
        if (!request.scale || *request.scale <= 0)
            return u"--scale wants a positive scale denominator"_s;
    }
    if (parser.isSet(u"zoom"_s)) {
        request.zoom = number(parser.value(u"zoom"_s));
        if (!request.zoom || *request.zoom <= 0)
            return u"--zoom wants a positive factor"_s;
    }
    if (parser.isSet(u"flags"_s)) {
        bool ok = false;
        // Base 0 lets toUInt read "0x50" as hexadecimal and "80" as decimal.
        const uint32_t flags = parser.value(u"flags"_s).toUInt(&ok, 0);
        if (!ok || flags > 0xFF)
            return u"--flags wants a byte (for example 0x50)"_s;
        request.setFlags = int32_t(flags);
        // Every low-byte bit the user leaves out is cleared, so the byte replaces the whole flag
        // set: 0x50 sets 0x50 and clears 0xAF.
        request.clearFlags = int32_t(~flags & 0xFF);
    }
    if (parser.isSet(u"shading"_s))
        request.setFlags |= gdrDrawFlag::ReliefShading;
    if (parser.isSet(u"sphere"_s))
        request.setFlags |= gdrDrawFlag::SphereShading;
    // --shading and --sphere are added after --flags, so their bits are removed from the cleared
    // mask here. With --flags 0 --shading, the ReliefShading bit is set and every other low bit
    // cleared.
    request.clearFlags &= ~request.setFlags;
    if (parser.isSet(u"light"_s)) {
        request.light = numberPair(parser.value(u"light"_s));
        if (!request.light)
            return u"--light wants U,V in degrees"_s;
    }
    if (parser.isSet(u"height-amp"_s)) {
        request.heightAmp = number(parser.value(u"height-amp"_s));
        if (!request.heightAmp)
            return u"--height-amp wants a number"_s;
    }
    if (parser.isSet(u"background"_s)) {
        bool ok = false;
        // The text is read as hexadecimal, and values above 0xFFFFFF are refused.
        const uint32_t rgb = parser.value(u"background"_s).toUInt(&ok, 16);
        if (!ok || rgb > 0xFFFFFF)
            return u"--background wants RRGGBB in hexadecimal"_s;
        gdrBgra colour;
        // 0xFF is or-ed into the byte above the 24 colour bits, so 336699 becomes 0xFF336699.
        colour.setValue(0xFF000000u | rgb);
        request.background = colour;
    }
    // --fast-shaded implies a fast frame. The two options differ only in fastShaded.
    request.fast = parser.isSet(u"fast"_s) || parser.isSet(u"fast-shaded"_s);
    request.fastShaded = parser.isSet(u"fast-shaded"_s);
    if (parser.isSet(u"profile"_s)) {
        const auto ends = numberList(parser.value(u"profile"_s), 4);
        // As with --centre, only the two latitudes are range-checked.
        if (!ends || std::fabs((*ends)[0]) > 90 || std::fabs((*ends)[2]) > 90)
            return u"--profile wants LAT1,LON1,LAT2,LON2 in degrees"_s;
        request.profile =
            std::make_pair(GeoPoint{(*ends)[0], (*ends)[1]}, GeoPoint{(*ends)[2], (*ends)[3]});
    }
    // An empty string means success; every caller tests isEmpty.
    return {};
}

// The code page the atlas takes for the tree the description lies in: a
// tree keeps its descriptions in atlas/ beside its appdef.txt. A
// description outside a tree keeps ISO 8859-1. An error message when the
// tree's appdef.txt cannot be read.
QString applyTreeCodePage(const QString& description) {
    // The description's folder. Its parent is taken as the tree, so atlas/x.rns looks for
    // kAppDefName in the folder above atlas.
    const QDir data = QFileInfo(description).absoluteDir();
    const QString appDef = gdrPathResolver::resolve(
        QDir::cleanPath(data.filePath(u"../"_s + gdrCodePageSetting::kAppDefName)));
    // A missing file is no error and leaves the code page as it was. Only an existing file that
    // applyFromFile rejects gives a message.
    if (!QFileInfo::exists(appDef) || gdrCodePageSetting::applyFromFile(appDef))
        return {};
    return u"cannot read "_s + appDef;
}

// The view pixel of a place; none when it lies behind the globe or outside
// the view.
std::optional<QPoint> screenPoint(const gdrRenderer& renderer, const GeoPoint& place) {
    uint32_t worldX = 0;
    uint32_t worldY = 0;
    // The longitude is shifted by 180 degrees, as drawFrame does for setCentre, so -180..180
    // becomes 0..360. For example, longitude -90 becomes 90 degrees, or pi/2 radians.
    gdrRenderer::geoToWorld((place.longitude + 180.0) * kDegree, place.latitude * kDegree, worldX,
                            worldY);
    const gdrScreenPoint point = renderer.toScreen(worldX, worldY);
    // A pixel the renderer reports off screen gives none, so drawProfile can reject ends that are
    // not visible in the frame.
    if (!renderer.isOnScreen(point))
        return std::nullopt;
    return QPoint(point.x, point.y);
}

// The profile panel of a measuring line between two places of the frame
// just drawn, the frame's width wide; an error message on failure.
QString drawProfile(gdrRenderer& renderer, const std::pair<GeoPoint, GeoPoint>& ends,
                    QImage& image) {
    const auto from = screenPoint(renderer, ends.first);
    const auto to = screenPoint(renderer, ends.second);
    if (!from || !to)
        return u"both ends of --profile must lie on the globe within the frame"_s;
    ozvMeasurePath path;
    // The segment is given in pixels of the view just rendered, so the renderer must still hold
    // that view. A negative length is taken as failure.
    const double length = path.addSegment(renderer, from->x(), from->y(), to->x(), to->y());
    if (length < 0)
        return u"both ends of --profile must lie on the globe within the frame"_s;
    // The frame is replaced by a panel of the same width and ozvMeasurePath's panel height, so the
    // saved PNG holds only the profile.
    image = QImage(image.width(), ozvMeasurePath::kPanelHeight, QImage::Format_RGB32);
    if (image.isNull())
        return u"cannot make an image of that size"_s;
    QPainter painter(&image);
    path.drawProfile(painter, image.rect(), renderer);
    double lowest = 0;
    double highest = 0;
    // The range is read after path.drawProfile and printed with the ends and the length on
    // standard output.
    renderer.profileHeightRange(lowest, highest);
    std::printf("profile from (%d, %d) to (%d, %d), %.0f m, heights %.0f to %.0f m\n", from->x(),
                from->y(), to->x(), to->y(), length, lowest, highest);
    return {};
}

// Loads the database and draws the frame into image, or the profile panel
// when the request has one; an error message on failure.
QString drawFrame(const FrameRequest& request, QImage& image) {
    StderrNotifier notifier;
    // The notifier lives on this function's stack. The Uninstall guard clears it on every return
    // path before it is destroyed.
    gdrNotifier::install(&notifier);
    struct Uninstall {
        ~Uninstall() { gdrNotifier::install(nullptr); }
    } uninstall;

    gdrStringPoolFile pool;
    // Paths go through gdrCodec::fromUnicode because the loaders take char pointers. An empty
    // --pool means no pool file and a null pool pointer for database->load.
    if (!request.pool.isEmpty() && !pool.load(gdrCodec::fromUnicode(request.pool).constData()))
        return u"cannot read the string pool file "_s + request.pool;

    // The database and the renderer are large: keep them off the stack.
    auto database = std::make_unique<gdrDatabase>();
    if (!database->load(gdrCodec::fromUnicode(request.database).constData(),
                        request.pool.isEmpty() ? nullptr : &pool))
        return u"cannot load the map database "_s + request.database +
               u" (description or data file missing or unreadable)"_s;
    // The scheme, light angles and height amplification are set on the database before the
    // renderer is given it.
    if (!request.scheme.isEmpty() &&
        !database->loadHeightColorMapper(gdrCodec::fromUnicode(request.scheme).constData()))
        return u"cannot read the height-colour scheme file "_s + request.scheme;
    if (request.light)
        database->setLightAngles(request.light->first * kDegree, request.light->second * kDegree);
    if (request.heightAmp)
        database->setHeightAmp(*request.heightAmp);

    auto renderer = std::make_unique<gdrRenderer>();
    gdrViewGeometry geometry;
    geometry.width = request.width;
    geometry.height = request.height;
    // The physical size comes from pixels and dpi: 1024 pixels at 96 dpi is 1024 / 96 * 2.54,
    // about 27.09 cm.
    geometry.widthCm = request.width / request.dpi * kCmPerInch;
    geometry.heightCm = request.height / request.dpi * kCmPerInch;
    if (request.background)
        geometry.background = *request.background;
    renderer->setGeometry(geometry);
    // Checked right after setGeometry, which sizes the render target from the geometry.
    if (renderer->screenTarget().isEmpty())
        return u"cannot make a render target of that size"_s;
    renderer->setDatabase(database.get());
    // The latitude is passed unshifted, while the longitude gets the same 180-degree shift as in
    // screenPoint.
    renderer->setCentre(request.latitude * kDegree, (request.longitude + 180.0) * kDegree);
    // A scale takes precedence; otherwise the given zoom is used, or 1 when neither option was
    // set.
    if (request.scale)
        renderer->setScale(*request.scale);
    else
        renderer->setZoom(request.zoom.value_or(1.0));
    renderer->setDrawFlags(request.setFlags, request.clearFlags);
    renderer->setFastFramesUnshaded(!request.fastShaded);

    image = QImage(request.width, request.height, QImage::Format_RGB32);
    if (image.isNull())
        return u"cannot make an image of that size"_s;
    QPainter painter(&image);
    int32_t result = gdrRenderer::RenderFailed;
    if (request.fast) {
        // A fast frame draws only the relief through renderRelief, while the full render is given
        // the whole frame rectangle. Any non-zero result counts as failure.
        result = renderer->renderRelief(painter);
    } else {
        result = renderer->render(painter, QRect(0, 0, request.width, request.height));
    }
    // The painter is ended here because drawProfile may replace image with the profile panel.
    painter.end();
    if (result != 0)
        return u"the frame failed: a tile of the data file could not be read"_s;
    // Both values are printed after rendering, so the one derived from whichever option was given
    // is reported too.
    std::printf("scale 1:%.0f, zoom %.4f\n", renderer->scale(), renderer->zoom());
    if (request.profile)
        return drawProfile(*renderer, *request.profile, image);
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // Headless unless told otherwise: the frame goes to a file.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Draws one frame of a map database into a PNG file. Lighting angles are "
        "degrees; the longitude of --centre runs from -180 to 180. Texts are read in "
        "the code page of the tree's appdef.txt (beside the description's folder)."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"description"_s, u"the map description (.rns)"_s);
    parser.addPositionalArgument(u"output"_s, u"the PNG file to write"_s);
    parser.addOptions({
        {u"pool"_s, u"string pool file of the database"_s, u"file"_s},
        {u"size"_s, u"frame size in pixels (default 1024x768)"_s, u"WxH"_s},
        {u"dpi"_s, u"screen resolution that turns pixels into centimetres (default 96)"_s,
         u"dpi"_s},
        {u"centre"_s, u"view centre in degrees (default 0,0)"_s, u"lat,lon"_s},
        {u"scale"_s, u"scale denominator"_s, u"n"_s},
        {u"zoom"_s, u"zoom factor (default 1)"_s, u"z"_s},
        {u"flags"_s, u"draw flags byte, replacing the initial 0x08"_s, u"byte"_s},
        {u"shading"_s, u"relief shading (flag 0x10)"_s},
        {u"sphere"_s, u"sphere brightness at zoom 2 or less (flag 0x40)"_s},
        {u"light"_s, u"light angles U,V in degrees"_s, u"u,v"_s},
        {u"height-amp"_s, u"height amplification of the relief light"_s, u"amp"_s},
        {u"scheme"_s, u"height-colour scheme file"_s, u"file"_s},
        {u"background"_s, u"background colour"_s, u"RRGGBB"_s},
        {u"fast"_s, u"a fast frame: the relief only, unshaded"_s},
        {u"fast-shaded"_s, u"a fast frame with relief shading"_s},
        {u"profile"_s,
         u"write the height profile of the measuring line between two places of the "
         "frame instead of the frame, the frame's width wide"_s,
         u"lat1,lon1,lat2,lon2"_s},
    });
    // process prints help or a parse error and exits the program itself.
    parser.process(app);

    FrameRequest request;
    const QString error = parseRequest(parser, request);
    if (!error.isEmpty())
        return fail(error);
    // The code page is applied before drawFrame, so the database's texts are read in it.
    if (const QString codePageError = applyTreeCodePage(request.database); !codePageError.isEmpty())
        return fail(codePageError);
    QImage image;
    const QString drawError = drawFrame(request, image);
    if (!drawError.isEmpty())
        return fail(drawError);
    // The saved image is the frame or, with --profile, the panel that replaced it.
    if (!image.save(request.output, "PNG"))
        return fail(u"cannot write "_s + request.output);
    return 0;
}
