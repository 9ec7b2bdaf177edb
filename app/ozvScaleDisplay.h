#pragma once

#include <QWidget>

// The scale bar along the bottom of the map page: a bar of four alternating
// segments labelled in kilometres from 0 to a round value.
class ozvScaleDisplay : public QWidget {
    Q_OBJECT

public:
    explicit ozvScaleDisplay(QWidget* parent = nullptr);

    // The ground distance in metres that the given number of pixels covers.
    // The bar shows that distance rounded down to its leading digit in
    // kilometres; distances under a kilometre (or no pixels) keep the bar.
    void setScale(int distanceMetres, int pixels);

    int barLength() const { return m_barLength; }
    int barValue() const { return m_barValue; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_barLength = 0; // pixels
    int m_barValue = 0;  // kilometres
};
