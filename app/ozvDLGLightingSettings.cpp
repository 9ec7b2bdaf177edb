/*
 * Builds the lighting controls from image buttons: two radio groups (contrast and light height),
 * an on/off switch, and four direction buttons placed around a wind rose. Every button passes
 * through keepButton, which connects it to eventButtonPressed and stores it in m_buttons. All
 * lookups by id scan that list. setView copies a view's choices into the buttons without emitting
 * anything. A press updates its group and emits the group index. paintEvent draws the captions and
 * the label beside each button.
 */
#include "app/ozvDLGLightingSettings.h"

#include "app/ozvButton.h"
#include "app/ozvInterfaceImage.h"
#include "app/ozvViewList.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int32_t kLeft = 16;
constexpr int32_t kButtonX = 100;
constexpr int32_t kButtonStep = 24;
constexpr int32_t kLabelGap = 8;
constexpr int32_t kLabelWidth = 100;

// The image names of a direction button: "DO<side>d", "f" and "x".
QString directionImage(const char* side, char kind) {
    return u"dialogs/lightingsettings/DO"_s + QLatin1String(side) + QLatin1Char(kind) + u".bmp"_s;
}

} // namespace

ozvDLGLightingSettings::ozvDLGLightingSettings(QWidget* parent)
    : ozvDialog(kCommandId, parent, u"DLGLightingSettings"_s, false) {
    resize(kSize);
    setWindowTitle(tr("BELEUCHTUNGSEINSTELLUNGEN", "LIGHTING_DIALOG"));

    // The groups start disabled; setView enables them only when the view's lighting is on.
    addGroup(kFirstContrastId, kContrastCount, kContrastRow);
    addGroup(kFirstLightHeightId, kLightHeightCount, kLightHeightRow);
    ozvButton* onOff = addButton(kOnOffId, u"dialogs/check_r.bmp"_s, u"dialogs/check_p.bmp"_s,
                                 u"dialogs/check_r.bmp"_s);
    onOff->setUp();
    onOff->move(kLeft, kOnOffRow);

    m_windRose = QPixmap::fromImage(ozvInterfaceImage(u"dialogs/lightingsettings/windrose.bmp"_s));
    // When the wind rose image fails to load, no direction buttons exist. button() then returns
    // null for their ids, and chooseInGroup and setControlsEnabled skip them.
    if (!m_windRose.isNull())
        addDirectionButtons();
}

ozvButton* ozvDLGLightingSettings::addButton(int32_t id, const QString& normal, const QString& down,
                                             const QString& disabled) {
    auto* added = new ozvButton(id, this);
    added->setPixmaps(normal, down, disabled);
    return keepButton(added);
}

ozvButton* ozvDLGLightingSettings::keepButton(ozvButton* button) {
    connect(button, &ozvButton::WasPressed, this, &ozvDLGLightingSettings::eventButtonPressed);
    m_buttons.append(button);
    return button;
}

// Ids run from firstId upward. For contrast, 2001–2003 go to y 45, 69 and 93, all at x 100.
void ozvDLGLightingSettings::addGroup(int32_t firstId, int32_t count, int32_t row) {
    for (int32_t i = 0; i < count; ++i) {
        ozvButton* added = keepButton(createRadioButton(firstId + i));
        added->disable();
        added->move(kButtonX, row + i * kButtonStep);
    }
}

void ozvDLGLightingSettings::addDirectionButtons() {
    // The order here must match the ids from kFirstDirectionId and the positions array below.
    static const char* const kSides[kDirectionCount] = {"Nord", "Ost", "Sued", "West"};
    const int32_t x = kWindRosePos.x();
    const int32_t y = kWindRosePos.y();
    const int32_t w = m_windRose.width();
    const int32_t h = m_windRose.height();
    for (int32_t i = 0; i < kDirectionCount; ++i) {
        ozvButton* added =
            addButton(kFirstDirectionId + i, directionImage(kSides[i], 'd'),
                      directionImage(kSides[i], 'f'), directionImage(kSides[i], 'x'));
        added->disable();
        // The size is read after the pixmaps are set, because the position depends on it.
        const int32_t bw = added->width();
        const int32_t bh = added->height();
        // Each button sits just outside the matching edge of the rose and is centred along it. For
        // a 100×100 rose at (120, 340) and a 20×20 button, north is at (160, 320) and west at
        // (100, 380).
        const QPoint positions[kDirectionCount] = {
            {x + w / 2 - bw / 2, y - bh}, // north
            {x + w, y + h / 2 - bh / 2},  // east
            {x + w / 2 - bw / 2, y + h},  // south
            {x - bw, y + h / 2 - bh / 2}, // west
        };
        added->move(positions[i]);
    }
}

ozvButton* ozvDLGLightingSettings::button(int32_t id) const {
    // Returns the first button with a matching id.
    for (ozvButton* candidate : m_buttons) {
        if (candidate->id() == id)
            return candidate;
    }
    return nullptr;
}

void ozvDLGLightingSettings::chooseInGroup(int32_t firstId, int32_t count, int32_t index) {
    // An index outside the group leaves every member as it was.
    if (index < 0 || index >= count)
        return;
    for (int32_t i = 0; i < count; ++i) {
        ozvButton* member = button(firstId + i);
        if (!member)
            continue;
        if (i == index)
            member->setDown();
        else
            member->setUp();
    }
}

void ozvDLGLightingSettings::setControlsEnabled(int32_t firstId, int32_t count, bool enabled) {
    for (int32_t i = 0; i < count; ++i) {
        ozvButton* member = button(firstId + i);
        if (!member)
            continue;
        if (enabled)
            member->enable();
        else
            member->disable();
    }
}

void ozvDLGLightingSettings::enableControls(bool enabled) {
    setControlsEnabled(kFirstContrastId, kContrastCount, enabled);
    setControlsEnabled(kFirstLightHeightId, kLightHeightCount, enabled);
    setControlsEnabled(kFirstDirectionId, kDirectionCount, enabled);
}

void ozvDLGLightingSettings::setView(ozvViewDef* view) {
    if (!view)
        return;
    m_view = view;
    const ozvLightingChoices& lighting = view->lighting;
    if (lighting.on)
        button(kOnOffId)->setDown();
    else
        button(kOnOffId)->setUp();
    chooseInGroup(kFirstContrastId, kContrastCount, lighting.contrastIndex);
    chooseInGroup(kFirstLightHeightId, kLightHeightCount, lighting.heightIndex);
    chooseInGroup(kFirstDirectionId, kDirectionCount, lighting.directionIndex);
    // Enabling comes after choosing, so disabled groups still show the view's stored choice.
    enableControls(lighting.on);
}

void ozvDLGLightingSettings::eventButtonPressed(ozvButton* pressed) {
    const int32_t id = pressed->id();
    if (id == kOnOffId) {
        // The switch toggles: its new state is the opposite of whether it is down now.
        const bool on = !pressed->isDown();
        if (on)
            pressed->setDown();
        else
            pressed->setUp();
        enableControls(on);
        Q_EMIT changeEnableLighting(on);
    } else if (id >= kFirstContrastId && id < kFirstContrastId + kContrastCount) {
        // The index is the offset from the group's first id; for example, id 2006 in the
        // light-height group gives index 2.
        chooseInGroup(kFirstContrastId, kContrastCount, id - kFirstContrastId);
        Q_EMIT changeContrast(id - kFirstContrastId);
    } else if (id >= kFirstLightHeightId && id < kFirstLightHeightId + kLightHeightCount) {
        chooseInGroup(kFirstLightHeightId, kLightHeightCount, id - kFirstLightHeightId);
        Q_EMIT changeLightAngle(id - kFirstLightHeightId);
    } else if (id >= kFirstDirectionId && id < kFirstDirectionId + kDirectionCount) {
        chooseInGroup(kFirstDirectionId, kDirectionCount, id - kFirstDirectionId);
        Q_EMIT changeLightDirection(id - kFirstDirectionId);
    }
}

void ozvDLGLightingSettings::paintEvent(QPaintEvent* event) {
    ozvDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(textBrown());

    painter.setFont(dialogFont(10));
    painter.drawText(QPoint(kLeft, kContrastRow), tr("Kontrast:", "LIGHTING_DIALOG"));
    painter.drawText(QPoint(kLeft, kLightHeightRow), tr("Lichthöhe:", "LIGHTING_DIALOG"));
    painter.drawText(QPoint(kLeft, kDirectionRow), tr("Lichtrichtung:", "LIGHTING_DIALOG"));

    painter.setFont(dialogFont(9));
    // This list has no direction ids, and every id it does hold is created unconditionally. The
    // dereference of beside below therefore always has a button.
    const struct {
        int32_t id;
        QString text;
    } labels[] = {
        {kFirstContrastId, tr("Schwach", "LIGHTING_DIALOG")},
        {kFirstContrastId + 1, tr("Mittel", "LIGHTING_DIALOG")},
        {kFirstContrastId + 2, tr("Stark", "LIGHTING_DIALOG")},
        {kFirstLightHeightId, tr("Niedrig", "LIGHTING_DIALOG")},
        {kFirstLightHeightId + 1, tr("Mittel", "LIGHTING_DIALOG")},
        {kFirstLightHeightId + 2, tr("Hoch", "LIGHTING_DIALOG")},
        {kFirstLightHeightId + 3, tr("Sehr hoch", "LIGHTING_DIALOG")},
        {kOnOffId, tr("Schummerung", "LIGHTING_DIALOG")},
    };
    for (const auto& label : labels) {
        const ozvButton* beside = button(label.id);
        // The on/off label may run to the dialog's width. Other labels are clipped to 100 px.
        const int32_t labelWidth = label.id == kOnOffId ? width() : kLabelWidth;
        const QRect area(beside->x() + beside->width() + kLabelGap, beside->y(), labelWidth,
                         beside->height());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label.text);
    }

    // The rose is drawn last, over anything painted at its position.
    if (!m_windRose.isNull())
        painter.drawPixmap(kWindRosePos, m_windRose);
}
