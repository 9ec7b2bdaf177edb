/*
 * Shows a legend tree in a QTreeWidget. setView clears the list, and fillItems recurses through
 * the legend's nodes, making a check item for each checkable node and a plain item otherwise; each
 * item keeps a pointer to its node. A click on a check item writes the box state back into the
 * node and reports the node's names. The nodes therefore keep the state when the tree is rebuilt.
 */
#include "app/ozvLegendView.h"

#include "app/ozvColors.h"
#include "app/ozvLegend.h"
#include "app/ozvViewList.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

ozvLegendListItem::ozvLegendListItem(ozvLegendNode* node) : ozvLegendListItem(node, kType) {
    // The user-checkable flag is cleared, so a plain item offers no box to click.
    setFlags(flags() & ~Qt::ItemIsUserCheckable);
}

// The protected constructor lets the check item pass its own type, which sltListViewClicked uses
// to tell the two kinds apart before its static_cast.
ozvLegendListItem::ozvLegendListItem(ozvLegendNode* node, int type)
    : QTreeWidgetItem(type), m_node(node) {}

ozvLegendCheckItem::ozvLegendCheckItem(ozvLegendNode* node) : ozvLegendListItem(node, kType) {
    setFlags(flags() | Qt::ItemIsUserCheckable);
    // The box starts from the node's state, which an earlier click may have changed.
    setCheckState(0, node->isEnabled() ? Qt::Checked : Qt::Unchecked);
}

ozvLegendView::ozvLegendView(QWidget* parent)
    : ozvCaptionPanel(tr("LEGENDE", "LEGENDVIEW"), parent), m_list(new QTreeWidget(this)) {
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Topographisch")});
    m_list->setHeaderHidden(true);
    m_list->header()->setStretchLastSection(false);
    m_list->setRootIsDecorated(true);
    m_list->setSortingEnabled(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Boxes change by mouse clicks only, so every change is reported.
    m_list->setFocusPolicy(Qt::NoFocus);
    QPalette colours = m_list->palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
        colours.setColor(role, ozvColors::darkBlue());
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
        colours.setColor(role, Qt::white);
    m_list->setPalette(colours);
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { sltListViewClicked(item); });
}

void ozvLegendView::setView(ozvViewDef* view) {
    // clear() deletes the old items before m_view changes, so no item outlives the legend its node
    // pointer refers to.
    m_list->clear();
    m_view = view;
    if (!view)
        return;
    refresh(view->legend());
    if (QTreeWidgetItem* first = m_list->topLevelItem(0))
        m_list->scrollToItem(first);
}

void ozvLegendView::refresh(ozvLegend& legend) {
    fillItems(legend.root(), nullptr);
}

void ozvLegendView::fillItems(ozvLegendNode& node, QTreeWidgetItem* parent) {
    for (int32_t i = 0; i < node.childCount(); ++i) {
        ozvLegendNode* child = node.childAt(i);
        QTreeWidgetItem* item =
            child->isCheckable() ? new ozvLegendCheckItem(child) : new ozvLegendListItem(child);
        if (parent)
            parent->addChild(item);
        else
            m_list->addTopLevelItem(item);
        item->setText(0, child->label());
        // A pixmap (not an icon) keeps the image at its own size.
        if (!child->image().isNull())
            item->setData(0, Qt::DecorationRole, child->image());
        fillItems(*child, item);
        item->setExpanded(true);
    }
}

void ozvLegendView::sltListViewClicked(QTreeWidgetItem* item) {
    // Plain items and clicks beside any item are ignored; the type check is what makes the
    // static_cast below valid.
    if (!item || item->type() != ozvLegendCheckItem::kType)
        return;
    const auto* checkItem = static_cast<ozvLegendCheckItem*>(item);
    ozvLegendNode* node = checkItem->node();
    const bool on = checkItem->isOn();
    node->setEnabled(on);
    Q_EMIT sigLegendFeatureChanged(node->groupName(), node->objectName(), node->paraName(), on);
}

void ozvLegendView::resizeEvent(QResizeEvent* event) {
    ozvCaptionPanel::resizeEvent(event);
    m_list->move(0, kListTop);
    // The list height is the pane height less kListHeightLoss, clamped at 0: a 300-pixel pane
    // gives a 250-pixel list, and a 40-pixel pane gives 0.
    m_list->setFixedSize(width(), std::max(0, height() - kListHeightLoss));
    m_list->setColumnWidth(0, m_list->width());
}
