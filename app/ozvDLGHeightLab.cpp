/*
 * Shows two rows, each made of a text, a line edit and a text after it. One row sets the cut-off
 * height and the other the sea level. The constructor creates both fields, connects Return in each
 * to its slot and places the fields using the dialog font's metrics. paintEvent draws the texts
 * around the fields with the same metrics. Both slots call readFields, which parses both fields
 * into the members and emits both values together.
 */
#include "app/ozvDLGHeightLab.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// An empty field, and text that is no decimal integer, give 0.
int32_t fieldValue(const QLineEdit& field) {
    // toInt with base 10 fails on "", "12a" or a number beyond int range, and ok then stays false;
    // "-5" gives -5.
    bool ok = false;
    const int32_t value = field.text().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// m_rows copies the field pointers, so it works only because m_cutOffField and m_seaLevelField are
// declared, and therefore initialised, before m_rows.
ozvDLGHeightLab::ozvDLGHeightLab(QWidget* parent)
    : ozvDialog(kCommandId, parent, u"DLGHeightLab"_s, false), m_cutOffField(createField()),
      m_seaLevelField(createField()), m_rows{{tr("Höhen oberhalb ", "HEIGHT_LAB_DIALOG"),
                                              tr(" m abschneiden.", "HEIGHT_LAB_DIALOG"),
                                              kCutOffBaseline, m_cutOffField},
                                             {tr("Meeresspiegel anheben auf ", "HEIGHT_LAB_DIALOG"),
                                              u" m."_s, kSeaLevelBaseline, m_seaLevelField}} {
    // The font must be set before placeFields, which measures the row texts with font().
    setFont(dialogFont(9));
    setWindowTitle(tr("HÖHENLABOR", "HEIGHT_LAB_DIALOG"));
    setFixedSize(kSize);
    connect(m_cutOffField, &QLineEdit::returnPressed, this,
            &ozvDLGHeightLab::sltEDTCutOffHeightChanged);
    connect(m_seaLevelField, &QLineEdit::returnPressed, this,
            &ozvDLGHeightLab::sltEDTSeaLevelHeightChanged);
    placeFields();
}

QLineEdit* ozvDLGHeightLab::createField() {
    // Starts at "0" so the text agrees with the members' initial values.
    auto* field = new QLineEdit(u"0"_s, this);
    field->setFrame(false);
    field->setFixedWidth(kFieldWidth);
    field->setFont(dialogFont(9));
    QPalette colors = field->palette();
    colors.setColor(QPalette::Text, textBrown());
    field->setPalette(colors);
    return field;
}

void ozvDLGHeightLab::placeFields() {
    const QFontMetrics metrics(font());
    for (const Row& row : m_rows) {
        const QRect before = metrics.boundingRect(row.before);
        // The field's top sits one text height above the baseline. With a before-text 100 wide and
        // 15 high on baseline 50, the field lands at (116, 35) and is 15 high.
        row.field->move(kLeft + before.width(), row.baseline - before.height());
        row.field->setFixedHeight(before.height());
    }
}

void ozvDLGHeightLab::paintEvent(QPaintEvent* event) {
    ozvDialog::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(textBrown());
    const QFontMetrics metrics(font());
    for (const Row& row : m_rows) {
        painter.drawText(QPoint(kLeft, row.baseline), row.before);
        // This must match placeFields: with a before-text 100 wide, the after-text starts at 16 +
        // 100 + 64 = 180, just right of the field.
        const int32_t afterX = kLeft + metrics.boundingRect(row.before).width() + kFieldWidth;
        painter.drawText(QPoint(afterX, row.baseline), row.after);
    }
}

void ozvDLGHeightLab::readFields() {
    m_cutOffHeight = fieldValue(*m_cutOffField);
    m_seaLevel = fieldValue(*m_seaLevelField);
    // Emits both values whichever field took Return, so receivers always get the pair.
    Q_EMIT changed(m_cutOffHeight, m_seaLevel);
}

void ozvDLGHeightLab::sltEDTCutOffHeightChanged() {
    readFields();
}

void ozvDLGHeightLab::sltEDTSeaLevelHeightChanged() {
    readFields();
}
