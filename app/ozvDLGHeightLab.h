#pragma once

#include "app/ozvDialog.h"

class QLineEdit;

// The height laboratory: a cut-off height above which the relief takes one
// colour and a sea level up to which it takes another, both typed in metres
// and reported on Return. It has no view and never touches the map.
class ozvDLGHeightLab : public ozvDialog {
    Q_OBJECT

public:
    static constexpr int32_t kCommandId = 204;
    static constexpr QSize kSize{400, 140};
    static constexpr int32_t kFieldWidth = 64;
    static constexpr int32_t kLeft = 16;
    static constexpr int32_t kCutOffBaseline = 50;
    static constexpr int32_t kSeaLevelBaseline = 80;

    explicit ozvDLGHeightLab(QWidget* parent = nullptr);

    int32_t cutOffHeight() const { return m_cutOffHeight; }
    int32_t seaLevel() const { return m_seaLevel; }
    QLineEdit* cutOffField() const { return m_cutOffField; }
    QLineEdit* seaLevelField() const { return m_seaLevelField; }

Q_SIGNALS:
    void changed(int cutOffHeight, int seaLevel);

public Q_SLOTS:
    void sltEDTSeaLevelHeightChanged();
    void sltEDTCutOffHeightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The texts before and after each field.
    struct Row {
        QString before;
        QString after;
        int32_t baseline;
        QLineEdit* field;
    };

    QLineEdit* createField();
    // Each field sits behind the text before it, as high as that text.
    void placeFields();
    void readFields();

    int32_t m_cutOffHeight = 0;
    int32_t m_seaLevel = 0;
    QLineEdit* m_cutOffField;
    QLineEdit* m_seaLevelField;
    Row m_rows[2];
};
