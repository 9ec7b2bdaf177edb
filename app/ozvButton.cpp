/*
 * Image buttons and the strip that lays them out in a row. A button holds three pictures and two
 * flags, down and disabled. It shows one picture by making it the widget's background brush. The
 * strip creates each button and passes its press signal on as its own. It finds buttons by id for
 * every state change, so callers address them by number, not by pointer. The strip paints its own
 * light blue rounded band on dark blue behind the buttons.
 */
#include "app/ozvButton.h"

#include "app/ozvColors.h"
#include "app/ozvInterfaceImage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Leaves image untouched when the interface bitmap cannot be read, so a failed load keeps any
// picture loaded before.
bool loadInterfaceImage(const QString& name, QPixmap& image) {
    const QImage loaded = ozvInterfaceImage(name);
    if (loaded.isNull())
        return false;
    image = QPixmap::fromImage(loaded);
    return true;
}

} // namespace

ozvButton::ozvButton(int32_t id, QWidget* parent, const QString& objectName)
    : QWidget(parent), m_id(id) {
    setObjectName(objectName);
}

bool ozvButton::setPixmaps(const QString& normal, const QString& down, const QString& disabled) {
    if (!loadInterfaceImage(normal, m_normalImage) || !loadInterfaceImage(down, m_downImage) ||
        !loadInterfaceImage(disabled, m_disabledImage))
        return false;
    setFixedSize(m_normalImage.size());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return true;
}

void ozvButton::setDown() {
    if (!m_disabled)
        showImage(m_downImage);
    m_down = true;
}

void ozvButton::setUp() {
    if (!m_disabled)
        showImage(m_normalImage);
    m_down = false;
}

void ozvButton::enable() {
    m_disabled = false;
    showImage(m_down ? m_downImage : m_normalImage);
}

// The disabled picture replaces whatever was shown, while the down flag is kept so that enable()
// can bring back the right picture.
void ozvButton::disable() {
    showImage(m_disabledImage);
    m_disabled = true;
}

// Accepted so the release does not travel on to the parent; a disabled button takes it without
// signalling.
void ozvButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!m_disabled)
        Q_EMIT WasPressed(this);
}

// The pixmap becomes the Window brush and autofill paints it, so the picture appears without a
// paintEvent of the button's own; after setPixmaps the widget is the normal image's size.
void ozvButton::showImage(const QPixmap& image) {
    QPalette colors = palette();
    colors.setBrush(QPalette::Window, QBrush(image));
    setPalette(colors);
    setAutoFillBackground(true);
}

ozvButtonStrip::ozvButtonStrip(QWidget* parent, const QString& objectName) : QWidget(parent) {
    setObjectName(objectName);
}

ozvButton* ozvButtonStrip::addButton(int32_t id, const QString& normal, const QString& down,
                                     const QString& disabled) {
    // The strip is the parent and owns the button. The button is listed and set up even when
    // setPixmaps fails; requiredWidth then leaves it out because it has no images.
    auto* added = new ozvButton(id, this);
    connect(added, &ozvButton::WasPressed, this, &ozvButtonStrip::eventButtonPressed);
    m_buttons.append(added);
    added->setPixmaps(normal, down, disabled);
    added->setUp();
    // Every button is placed again from the start, so the row keeps kGap spacing whatever was
    // added before.
    placeButtons(kFirstX, kButtonY);
    return added;
}

void ozvButtonStrip::placeButtons(int32_t x, int32_t y) {
    for (ozvButton* placed : m_buttons) {
        placed->move(x, y);
        x += placed->width() + kGap;
    }
}

// Example: two 40-pixel buttons placed at x 8 and 50 give a right edge of 90 and a width of 98.
int32_t ozvButtonStrip::requiredWidth() const {
    int32_t right = 0;
    for (const ozvButton* placed : m_buttons) {
        if (placed->hasImages())
            right = std::max(right, placed->x() + placed->width());
    }
    return right + kFirstX;
}

// Linear search; with duplicate ids only the first listed button is ever reached.
ozvButton* ozvButtonStrip::button(int32_t id) const {
    for (ozvButton* candidate : m_buttons) {
        if (candidate->id() == id)
            return candidate;
    }
    return nullptr;
}

void ozvButtonStrip::setButtonDown(int32_t id) {
    if (ozvButton* found = button(id))
        found->setDown();
}

void ozvButtonStrip::setButtonUp(int32_t id) {
    if (ozvButton* found = button(id))
        found->setUp();
}

void ozvButtonStrip::disableButton(int32_t id) {
    if (ozvButton* found = button(id))
        found->disable();
}

void ozvButtonStrip::enableButton(int32_t id) {
    if (ozvButton* found = button(id))
        found->enable();
}

bool ozvButtonStrip::isButtonDown(int32_t id) const {
    const ozvButton* found = button(id);
    return found && found->isDown();
}

void ozvButtonStrip::eventButtonPressed(ozvButton* pressed) {
    Q_EMIT ButtonWasPressed(pressed);
}

// Example with height 60: g is 48, and two 48-pixel rounded squares sit at the left and right ends
// from y 12. The band between them runs from x 24 to w - 24. The white rectangle from y 52 is
// painted last and covers the bottom of that blue shape.
void ozvButtonStrip::paintEvent(QPaintEvent*) {
    const int32_t w = width();
    const int32_t h = height();
    const int32_t g = h - 12;
    QPainter painter(this);
    painter.fillRect(rect(), ozvColors::darkBlue());

    painter.setPen(Qt::NoPen);
    painter.setBrush(ozvColors::lightBlue());
    painter.drawRoundedRect(QRect(0, 12, g, g), 30, 30, Qt::RelativeSize);
    painter.drawRoundedRect(QRect(w - g, 12, g, g), 40, 20, Qt::RelativeSize);
    painter.fillRect(QRect(g / 2, 12, w - g, g), ozvColors::lightBlue());

    painter.fillRect(QRect(0, 52, w, h - 52), Qt::white);
}
