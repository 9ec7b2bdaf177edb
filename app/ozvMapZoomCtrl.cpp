/*
 * Keeps a number field and a slider showing the same zoom percentage, clamped to 0..100, and emits
 * sigZoomChanged for changes the user makes: Return in the field, a slider change other than an
 * ongoing drag, and the two step buttons. Field and slider update each other through the slots.
 * moveSlider raises m_updating around QSlider::setValue, so the synchronous valueChanged that call
 * triggers refreshes the field without being reported a second time. setValue shows a value
 * without emitting anything.
 */
#include "app/ozvMapZoomCtrl.h"

#include "app/ozvButton.h"
#include "app/ozvInterfaceImage.h"

#include <QIntValidator>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>

namespace {

// The percentage range shared by the slider, the field's validator and every clamp.
constexpr int kMinimum = 0;
constexpr int kMaximum = 100;
// Percent per button press; e.g. at 99 a plus press gives clamp(101) = 100.
constexpr int kButtonStep = 2;

int clampPercent(int value) {
    return std::clamp(value, kMinimum, kMaximum);
}

// Shows the image as the widget's background picture.
void setBackgroundPicture(QWidget* widget, const QImage& image) {
    // A null image leaves the palette and the fill setting untouched.
    if (image.isNull())
        return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::Window, QBrush(image));
    widget->setPalette(palette);
    // Without auto-fill the Window brush is not painted behind the widget.
    widget->setAutoFillBackground(true);
}

} // namespace

ozvMapZoomCtrl::ozvMapZoomCtrl(QWidget* parent)
    : QWidget(parent), m_background(ozvInterfaceImage(QStringLiteral("Zoomfeld.bmp"))),
      m_sliderBackground(ozvInterfaceImage(QStringLiteral("ZoomSliderBk.bmp"))),
      m_field(new QLineEdit(this)), m_slider(new QSlider(Qt::Horizontal, this)),
      m_decButton(new ozvButton(kDecZoomId, this, QStringLiteral("btnDecZoomPercents"))),
      m_incButton(new ozvButton(kIncZoomId, this, QStringLiteral("btnIncZoomPercents"))) {
    setBackgroundPicture(this, m_background);
    setFixedSize(m_background.size());

    m_field->setGeometry(120, 16, 40, 14);
    m_field->setFrame(false);
    m_field->setValidator(new QIntValidator(kMinimum, kMaximum, m_field));

    m_slider->setRange(kMinimum, kMaximum);
    m_slider->setPageStep(10);
    m_slider->setValue(kMinimum);
    m_slider->move(11, 14);
    // The slider is 12 pixels narrower than its background picture, and never negative when that
    // picture fails to load.
    m_slider->setFixedSize(std::max(m_sliderBackground.width() - 12, 0), 18);
    // Without tracking, a drag emits valueChanged only on release, so sliderMoved updates the
    // field meanwhile and the zoom is reported once.
    m_slider->setTracking(false);
    setBackgroundPicture(m_slider, m_sliderBackground);

    m_decButton->setPixmaps(QStringLiteral("DecZoom_p.bmp"), QStringLiteral("DecZoom_p.bmp"),
                            QStringLiteral("DecZoom_d.bmp"));
    m_decButton->move(0, 18);
    m_decButton->setUp();
    m_incButton->setPixmaps(QStringLiteral("IncZoom_p.bmp"), QStringLiteral("IncZoom_p.bmp"),
                            QStringLiteral("IncZoom_d.bmp"));
    m_incButton->move(106, 18);
    m_incButton->setUp();

    connect(m_slider, &QSlider::valueChanged, this, &ozvMapZoomCtrl::sltSliderChanged);
    connect(m_slider, &QSlider::sliderMoved, this, &ozvMapZoomCtrl::sltSliderMoved);
    connect(m_field, &QLineEdit::returnPressed, this, &ozvMapZoomCtrl::sltEditChanged);
    connect(m_decButton, &ozvButton::WasPressed, this, &ozvMapZoomCtrl::sltPressedDecZoom);
    connect(m_incButton, &ozvButton::WasPressed, this, &ozvMapZoomCtrl::sltPressedIncZoom);
}

void ozvMapZoomCtrl::setValue(int value) {
    value = clampPercent(value);
    showInField(value);
    moveSlider(value);
}

void ozvMapZoomCtrl::sltEditChanged() {
    bool ok = false;
    // Text that is no number gives 0; the result is clamped, the slider is moved quietly and the
    // signal is emitted here directly.
    int value = m_field->text().toInt(&ok, 10);
    value = clampPercent(ok ? value : 0);
    moveSlider(value);
    Q_EMIT sigZoomChanged(value);
}

void ozvMapZoomCtrl::sltSliderMoved(int value) {
    showInField(clampPercent(value));
}

void ozvMapZoomCtrl::sltSliderChanged(int value) {
    value = clampPercent(value);
    showInField(value);
    // False during moveSlider, so only the user's slider changes are reported.
    if (!m_updating)
        Q_EMIT sigZoomChanged(value);
}

void ozvMapZoomCtrl::sltPressedDecZoom(ozvButton*) {
    stepBy(-kButtonStep);
}

void ozvMapZoomCtrl::sltPressedIncZoom(ozvButton*) {
    stepBy(kButtonStep);
}

void ozvMapZoomCtrl::showInField(int value) {
    m_field->setText(QString::number(value));
}

void ozvMapZoomCtrl::moveSlider(int value) {
    // QSlider::setValue emits valueChanged synchronously when the value changes, which reaches
    // sltSliderChanged while the flag is still set; the field still updates there.
    m_updating = true;
    m_slider->setValue(value);
    m_updating = false;
}

void ozvMapZoomCtrl::stepBy(int delta) {
    // Steps from the slider's value, not the field's text, which may hold an unconfirmed edit.
    const int value = clampPercent(m_slider->value() + delta);
    moveSlider(value);
    Q_EMIT sigZoomChanged(value);
}
