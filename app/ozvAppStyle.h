#pragma once

#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionSlider>

// The application's look over the toolkit's "Windows" style: dark blue menus,
// menu bar and push buttons with white text, yellow message boxes and tool
// dialogs, white line edits, light blue highlights, and scroll bars and
// sliders drawn from bitmaps of the interface directory (a missing bitmap
// draws nothing).
class ozvAppStyle : public QProxyStyle {
public:
    static constexpr double kMenuOpacity = 0.9;

    // Reads the bitmaps from the interface directory.
    ozvAppStyle();

    void polish(QApplication* application) override;
    void polish(QWidget* widget) override;
    void unpolish(QApplication* application) override;
    void unpolish(QWidget* widget) override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    // Popup menus have no frame.
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    void drawScrollBar(const QStyleOptionSlider& option, QPainter& painter,
                       const QWidget* widget) const;
    void drawSlider(const QStyleOptionSlider& option, QPainter& painter,
                    const QWidget* widget) const;

    QPalette m_savedPalette;
    QPixmap m_sliderHandle;
    QPixmap m_scrollThumb;
    QPixmap m_upArrow;
    QPixmap m_upArrowDisabled;
    QPixmap m_downArrow;
    QPixmap m_downArrowDisabled;
};
