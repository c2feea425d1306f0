// CCoinControlWidgetItem: one row of the coin control tree, an address or one of its outputs. It sorts the amount,
// date and confirmations columns by their numbers (Qt::UserRole) rather than by their texts. GUI thread only.
#ifndef CORVANE_QT_WIDGETS_CCOINCONTROLWIDGETITEM_H
#define CORVANE_QT_WIDGETS_CCOINCONTROLWIDGETITEM_H

#include <QTreeWidgetItem>

class CCoinControlWidgetItem : public QTreeWidgetItem
{
public:
    explicit CCoinControlWidgetItem(QTreeWidget* parent, int type = Type) : QTreeWidgetItem(parent, type) {}
    explicit CCoinControlWidgetItem(QTreeWidgetItem* parent, int type = Type) : QTreeWidgetItem(parent, type) {}
    explicit CCoinControlWidgetItem(int type = Type) : QTreeWidgetItem(type) {}

    bool operator<(const QTreeWidgetItem& other) const override;
};

#endif // CORVANE_QT_WIDGETS_CCOINCONTROLWIDGETITEM_H
