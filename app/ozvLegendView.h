#pragma once

#include "app/ozvCaptionPanel.h"

#include <QString>
#include <QTreeWidgetItem>

class QTreeWidget;
class ozvLegend;
class ozvLegendNode;
class ozvViewDef;

// A legend item without a check box; it shows the node it was made for.
class ozvLegendListItem : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    explicit ozvLegendListItem(ozvLegendNode* node);

    ozvLegendNode* node() const { return m_node; }

protected:
    ozvLegendListItem(ozvLegendNode* node, int type);

private:
    ozvLegendNode* m_node;
};

// A legend item with a check box, ticked as its node is enabled.
class ozvLegendCheckItem : public ozvLegendListItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 2;

    explicit ozvLegendCheckItem(ozvLegendNode* node);

    bool isOn() const { return checkState(0) == Qt::Checked; }
};

// The legend pane of the side panel: the current view's legend as a fully
// expanded tree. Clicking a check-box item records its state in the node
// and reports the node's three names with it.
class ozvLegendView : public ozvCaptionPanel {
    Q_OBJECT

public:
    static constexpr int kListTop = 28;
    // The list leaves this much of the pane's height for the caption above
    // it and the margin below.
    static constexpr int kListHeightLoss = 50;

    explicit ozvLegendView(QWidget* parent = nullptr);

    // Shows the view's legend, or nothing for none. The view (and its
    // legend) must outlive the items shown, or be replaced first.
    void setView(ozvViewDef* view);
    ozvViewDef* view() const { return m_view; }
    // Appends the legend's items to those shown.
    void refresh(ozvLegend& legend);
    // Appends items for the node's children below parent (at the top when
    // none), in order, each expanded.
    void fillItems(ozvLegendNode& node, QTreeWidgetItem* parent);

    QTreeWidget* listView() const { return m_list; }

Q_SIGNALS:
    // A legend box was clicked: the item's group, object and parameter
    // names and the box's state.
    void sigLegendFeatureChanged(const QString& groupName, const QString& objectName,
                                 const QString& paraName, bool on);

public Q_SLOTS:
    void sltListViewClicked(QTreeWidgetItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidget* m_list;
    ozvViewDef* m_view = nullptr;
};
