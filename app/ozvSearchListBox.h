#pragma once

#include "app/ozvSearchFields.h"

#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class QScrollBar;
class gdrSearchIndex;
class ozvMarkerFindList;

// The painted result list of the search panel: one row per result of a
// search index, read from the record table while the row is shown, with
// the row's list icon, a scroll bar while the rows do not fit and the full
// text of a shortened row as its tooltip. Every mouse release selects the
// row under the pointer and reports it. In marker mode the rows are the
// labels of the panel's marker list instead.
class ozvSearchListBox : public QWidget {
    Q_OBJECT

public:
    static constexpr int kScrollBarWidth = 16;
    static constexpr int kTextX = 16;
    // Rows are measured as the text "Wyq" centred in a box this high.
    static constexpr int kMeasureBoxHeight = 16;
    // Icons larger than this are not list icons.
    static constexpr QSize kMaxIconSize{256, 256};

    explicit ozvSearchListBox(QWidget* parent = nullptr);

    // Shows the current result of the index, which stays borrowed until the
    // next fill; none shows no rows. The list starts at its first row with
    // nothing selected.
    void fill(gdrSearchIndex* index);
    // The panel's marker list, borrowed for the list's lifetime.
    void setMarkerList(const ozvMarkerFindList* markers) { m_markers = markers; }
    // Lists the labels the marker list has now (on; a fill then lists them
    // again) or nothing until the next fill (off), from the first row with
    // nothing selected.
    void setMarkerMode(bool on);
    bool isMarkerMode() const { return m_markerMode; }
    // An inactive list is a plain dark blue area that ignores the mouse.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Selects the row and reports it as clicked.
    void selectRow(int32_t row);
    int32_t selectedRow() const { return m_selectedRow; }
    int32_t rowCount() const { return m_rowCount; }
    int32_t firstRow() const { return m_firstRow; }
    // The rows that start within the list (the last may be partly visible).
    int32_t visibleRows() const;
    // The row whose rectangle holds the point, or -1; its full text and
    // its rectangle.
    int32_t rowText(const QPoint& point, QString* text = nullptr, QRect* rect = nullptr);
    QScrollBar* scrollBar() const { return m_scrollBar; }

    // A text too wide for its room, cut to room x length / width characters
    // of which the last three are "...".
    static QString shortened(const QString& text, int roomWidth, int textWidth);

Q_SIGNALS:
    void clicked(int row);
    void doubleclicked(int row);

public Q_SLOTS:
    void sltScrollBarChanged(int value);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Row {
        QString text;
        QString icon; // the layer field's value
    };

    Row readRow(int32_t row);
    int rowHeight() const;
    // Rows are placed from the first row down while rows remain and the
    // next one starts within the list; visit(row, rectangle) for each.
    template <typename Visit> void forEachShownRow(Visit visit) const;
    void setUpScrollBar();
    // The list icon of a layer value; null when it does not load.
    QPixmap icon(const QString& name);
    // Back to the first row with nothing selected, the scroll bar set up.
    void resetRows(int32_t rowCount);
    void takeMarkerLabels();

    QScrollBar* m_scrollBar;
    gdrSearchIndex* m_index = nullptr;
    ozvSearchFields m_fields;
    QHash<QString, QPixmap> m_icons;
    int32_t m_rowCount = 0;
    int32_t m_firstRow = 0;
    int32_t m_selectedRow = -1;
    bool m_active = false;
    const ozvMarkerFindList* m_markers = nullptr;
    bool m_markerMode = false;
    QStringList m_markerLabels;
};
