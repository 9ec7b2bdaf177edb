#pragma once

#include <QImage>
#include <QWidget>

class QLineEdit;
class QSlider;
class ozvButton;

// The zoom control at the top left of the map page: a slider from 0 (whole
// globe) to 100 (closest), a number field and minus and plus buttons. It
// reports the user's choice; the page decides what a value means.
class ozvMapZoomCtrl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDecZoomId = 1012;
    static constexpr int kIncZoomId = 1013;

    explicit ozvMapZoomCtrl(QWidget* parent = nullptr);

    // Shows the value without reporting it.
    void setValue(int value);

Q_SIGNALS:
    void sigZoomChanged(int value);

public Q_SLOTS:
    void sltEditChanged();
    void sltSliderMoved(int value);
    void sltSliderChanged(int value);
    void sltPressedDecZoom(ozvButton* button);
    void sltPressedIncZoom(ozvButton* button);

private:
    void showInField(int value);
    // Moves the slider without reporting the move as the user's.
    void moveSlider(int value);
    void stepBy(int delta);

    QImage m_background;
    QImage m_sliderBackground;
    QLineEdit* m_field;
    QSlider* m_slider;
    ozvButton* m_decButton;
    ozvButton* m_incButton;
    bool m_updating = false;
};
