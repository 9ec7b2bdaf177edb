#pragma once

#include "app/ozvCaptionPanel.h"

#include <QString>

#include <array>
#include <cstdint>

class QLabel;
class ozvViewDef;

// The information pane at the bottom of the side panel: the map scale, the
// position and height under the mouse pointer and the last measured
// distance, each a caption and a value.
class ozvInfoDisplay : public ozvCaptionPanel {
    Q_OBJECT

public:
    enum Row { Scale, Position, Height, Distance, RowCount };

    static constexpr int kHeight = 100;
    // A height that stands for "no height known".
    static constexpr int32_t kNoHeight = 2147483647;
    // A distance that stands for "nothing measured".
    static constexpr double kNoDistance = 1e308;

    explicit ozvInfoDisplay(QWidget* parent = nullptr);

    // The distance is cleared; false for no view.
    bool setView(const ozvViewDef* view);
    // "1:" and the scale denominator rounded to a whole number.
    void setScale(double scale);
    // Radians; not a number for no position (the pointer off the globe),
    // which shows nothing.
    void setPosition(double latitude, double longitude);
    // Metres, or kNoHeight.
    void setHeight(int32_t height);
    // Metres, shown in kilometres; kNoDistance for none.
    void setDistance(double distance);

    // The position text of a point (radians): degrees, letter, minutes and
    // seconds of the longitude, then of the latitude.
    static QString positionText(double latitude, double longitude);

    QLabel* caption(Row row) const { return m_captions[row]; }
    QLabel* value(Row row) const { return m_values[row]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, RowCount> m_captions{};
    std::array<QLabel*, RowCount> m_values{};
};
