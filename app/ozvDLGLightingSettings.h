#pragma once

#include "app/ozvDialog.h"

#include <QList>
#include <QPixmap>
#include <QPoint>

class ozvViewDef;

// The relief lighting of the current view: shading on or off, one of three
// contrasts, four light heights and four light directions around a wind
// rose, each a group of image buttons of which one is down. It reports
// indices into the view's choices; the main window applies them.
class ozvDLGLightingSettings : public ozvDialog {
    Q_OBJECT

public:
    static constexpr int32_t kCommandId = 202;
    static constexpr QSize kSize{300, 462};

    static constexpr int32_t kOnOffId = 2000;
    static constexpr int32_t kFirstContrastId = 2001;
    static constexpr int32_t kContrastCount = 3;
    static constexpr int32_t kFirstLightHeightId = 2004;
    static constexpr int32_t kLightHeightCount = 4;
    static constexpr int32_t kFirstDirectionId = 2008; // north, east, south, west
    static constexpr int32_t kDirectionCount = 4;

    static constexpr int32_t kContrastRow = 45;
    static constexpr int32_t kLightHeightRow = 140;
    static constexpr int32_t kOnOffRow = 260;
    static constexpr int32_t kDirectionRow = 308;
    static constexpr QPoint kWindRosePos{120, 340};

    explicit ozvDLGLightingSettings(QWidget* parent = nullptr);

    // Shows the view's choices (no view: nothing happens); emits nothing.
    void setView(ozvViewDef* view);
    ozvViewDef* view() const { return m_view; }
    // Every button but the on/off switch.
    void enableControls(bool enabled);

    // The button with that id, or none (no direction buttons without the
    // wind rose).
    ozvButton* button(int32_t id) const;
    const QList<ozvButton*>& buttons() const { return m_buttons; }

Q_SIGNALS:
    void changeContrast(int index);
    void changeLightAngle(int index);
    void changeLightDirection(int index);
    void changeEnableLighting(bool on);

public Q_SLOTS:
    void eventButtonPressed(ozvButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The radio buttons of the group from firstId, created disabled, one
    // below the other from the row down.
    void addGroup(int32_t firstId, int32_t count, int32_t row);
    ozvButton* addButton(int32_t id, const QString& normal, const QString& down,
                         const QString& disabled);
    // Connects the button and appends it to the list.
    ozvButton* keepButton(ozvButton* button);
    void addDirectionButtons();
    // The one of the group at index down, the others up; an index outside
    // the group changes nothing.
    void chooseInGroup(int32_t firstId, int32_t count, int32_t index);
    void setControlsEnabled(int32_t firstId, int32_t count, bool enabled);

    ozvViewDef* m_view = nullptr;
    QPixmap m_windRose;
    QList<ozvButton*> m_buttons;
};
