/*
 * A proxy over the "Windows" style that gives the application its blue look: the constructor loads
 * six interface images once, the application polish swaps the highlight colour and its unpolish
 * puts the saved palette back. Widget polish recolours by widget kind, while the drawing overrides
 * paint menu items, scroll bars and sliders from palette colours and the loaded images; menus also
 * lose their panel frame. Each drawing routine saves and restores the painter around its work.
 */
#include "app/ozvAppStyle.h"

#include "app/ozvColors.h"
#include "app/ozvInterfaceImage.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

QPixmap interfaceImage(const char* name) {
    return QPixmap::fromImage(ozvInterfaceImage(QLatin1String(name)));
}

bool isClass(const QWidget* widget, const char* className) {
    // An exact class name test: unlike inherits(), it does not match subclasses.
    return qstrcmp(widget->metaObject()->className(), className) == 0;
}

// The widget's background and text colours, whichever roles its kind paints
// them with.
void setColors(QWidget* widget, const QColor& background, const QColor& text) {
    // Both the window and button roles are set in every colour group, so the colours hold whatever
    // role the widget paints with.
    QPalette colors = widget->palette();
    colors.setColor(QPalette::Window, background);
    colors.setColor(QPalette::Button, background);
    colors.setColor(QPalette::WindowText, text);
    colors.setColor(QPalette::ButtonText, text);
    widget->setPalette(colors);
}

void setLineEditColors(QWidget* widget) {
    // Disabled fields turn grey in all three roles; active ones get a white background with dark
    // blue text, and the inactive group keeps its colours.
    QPalette colors = widget->palette();
    const QColor grey(200, 200, 200);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Text})
        colors.setColor(QPalette::Disabled, role, grey);
    colors.setColor(QPalette::Active, QPalette::Window, Qt::white);
    colors.setColor(QPalette::Active, QPalette::Base, Qt::white);
    colors.setColor(QPalette::Active, QPalette::Text, ozvColors::darkBlue());
    widget->setPalette(colors);
}

// Draws the image centred horizontally in the column of the area, its top at
// y; an empty image draws nothing.
void drawCentredAt(QPainter& painter, const QRect& area, int y, const QPixmap& image) {
    if (!image.isNull())
        painter.drawPixmap(area.left() + (area.width() - image.width()) / 2, y, image);
}

void drawCentredIn(QPainter& painter, const QRect& area, const QPixmap& image) {
    drawCentredAt(painter, area, area.top() + (area.height() - image.height()) / 2, image);
}

} // namespace

ozvAppStyle::ozvAppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))),
      m_sliderHandle(interfaceImage("Zoomregl.png")),
      m_scrollThumb(interfaceImage("ScrollBarThumb.png")), m_upArrow(interfaceImage("Scrupf.bmp")),
      m_upArrowDisabled(interfaceImage("Scrupd.bmp")), m_downArrow(interfaceImage("Scrdownf.bmp")),
      m_downArrowDisabled(interfaceImage("Scrdownd.bmp")) {}

void ozvAppStyle::polish(QApplication* application) {
    QProxyStyle::polish(application);
    // The palette is saved before it is changed, so unpolish(QApplication*) can restore it.
    m_savedPalette = QApplication::palette();
    QPalette colors = m_savedPalette;
    colors.setColor(QPalette::All, QPalette::Highlight, ozvColors::lightBlue());
    QApplication::setPalette(colors);
}

void ozvAppStyle::unpolish(QApplication* application) {
    QApplication::setPalette(m_savedPalette);
    QApplication::setFont(QApplication::font());
    QProxyStyle::unpolish(application);
}

void ozvAppStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // The order decides: push buttons match only by exact class, message boxes by exact class or
    // any ozvDialog subclass, while line edits, menu bars and menus match subclasses too; a menu
    // also becomes translucent.
    if (isClass(widget, "QPushButton")) {
        setColors(widget, ozvColors::darkBlue(), Qt::white);
    } else if (isClass(widget, "QMessageBox") || widget->inherits("ozvDialog")) {
        setColors(widget, ozvColors::dialogYellow(), ozvColors::dialogText());
    } else if (widget->inherits("QLineEdit")) {
        setLineEditColors(widget);
    } else if (widget->inherits("QMenuBar")) {
        setColors(widget, ozvColors::darkBlue(), Qt::white);
    } else if (widget->inherits("QMenu")) {
        setColors(widget, ozvColors::darkBlue(), Qt::white);
        widget->setWindowOpacity(kMenuOpacity);
    } else if (isClass(widget, "ozvSearchListBox")) {
        setColors(widget, ozvColors::darkBlue(), Qt::white);
    }
}

void ozvAppStyle::unpolish(QWidget* widget) {
    // Background pictures are always drawn from the widget's own origin here,
    // so only push buttons need their background role back.
    if (widget->inherits("QPushButton"))
        widget->setBackgroundRole(QPalette::Button);
    QProxyStyle::unpolish(widget);
}

void ozvAppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    // Only menu items that come with a menu item option are recoloured; everything else goes to
    // the base style unchanged.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A copy is recoloured, leaving the caller's option as it was.
    QStyleOptionMenuItem recoloured = *item;
    // Enabled items take white through ButtonText, disabled ones grey through Text; Light is set
    // in both cases.
    if (item->state & State_Enabled)
        recoloured.palette.setColor(QPalette::ButtonText, Qt::white);
    else
        recoloured.palette.setColor(QPalette::Text, QColor(100, 100, 100));
    recoloured.palette.setColor(QPalette::Light, QColor(200, 200, 200));
    QProxyStyle::drawControl(element, &recoloured, painter, widget);
}

void ozvAppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // Both kinds need the slider option; when the cast fails the base style draws the control.
    if (slider && control == CC_ScrollBar) {
        drawScrollBar(*slider, *painter, widget);
    } else if (slider && control == CC_Slider) {
        drawSlider(*slider, *painter, widget);
    } else {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
}

int ozvAppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    if (metric == PM_MenuPanelWidth)
        return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void ozvAppStyle::drawScrollBar(const QStyleOptionSlider& option, QPainter& painter,
                                const QWidget* widget) const {
    const QRect bar = option.rect;
    const QRect thumb = subControlRect(CC_ScrollBar, &option, SC_ScrollBarSlider, widget);
    const int centreX = (bar.left() + bar.right()) / 2;
    const bool enabled = option.state & State_Enabled;

    painter.save();
    painter.fillRect(bar, ozvColors::darkBlue());
    // A 5-pixel light blue track centred on the bar: with left 0 and right 16, centreX is 8 and
    // the track covers x 6 to 10.
    painter.fillRect(QRect(centreX - 2, bar.top(), 5, bar.height()), ozvColors::lightBlue());

    const QPixmap& up = enabled ? m_upArrow : m_upArrowDisabled;
    const QPixmap& down = enabled ? m_downArrow : m_downArrowDisabled;
    drawCentredAt(painter, bar, bar.top(), up);
    // The down arrow ends flush with the bar: for a bar from y 0 to 99 and an arrow 16 high it
    // starts at y 84.
    drawCentredAt(painter, bar, bar.bottom() + 1 - down.height(), down);

    const int thumbX = (thumb.left() + thumb.right()) / 2;
    // The thumb gets a dark red strip, 5 pixels wide, centred like the track, and its picture on
    // top.
    painter.fillRect(QRect(thumbX - 2, thumb.top(), 5, thumb.height()), QColor(154, 35, 35));
    drawCentredIn(painter, thumb, m_scrollThumb);
    painter.restore();
}

void ozvAppStyle::drawSlider(const QStyleOptionSlider& option, QPainter& painter,
                             const QWidget* widget) const {
    const QRect control = option.rect;
    const QRect handle = subControlRect(CC_Slider, &option, SC_SliderHandle, widget);
    const int w = control.width();
    const int h = control.height();

    painter.save();
    painter.fillRect(control, ozvColors::darkBlue());
    // From here on coordinates are relative to the control's top left corner.
    painter.translate(control.topLeft());
    painter.setPen(ozvColors::lightBlue());
    painter.setBrush(Qt::NoBrush);
    // A stroked rectangle covers its size plus the pen: w x (h - 5) pixels.
    painter.drawRect(QRect(0, 3, w - 1, h - 6));
    // Eleven light blue dots spaced w / 11 apart, starting at half the handle width: with w 110
    // and a handle 10 wide they sit at x 5, 15, up to 105.
    for (int i = 0; i < 11; ++i)
        painter.fillRect(QRect(handle.width() / 2 + i * w / 11, h / 2 - 1, 2, 2),
                         ozvColors::lightBlue());
    // The translation is undone before the handle is drawn, since its rectangle is in widget
    // coordinates.
    painter.translate(-control.topLeft());
    // The handle picture is drawn only when the handle is requested and its rectangle is valid.
    if ((option.subControls & SC_SliderHandle) && handle.isValid())
        drawCentredIn(painter, handle, m_sliderHandle);
    painter.restore();
}
