// QValueComboBox: a combo box whose value is the data of the selected item under one item role, not its text or
// index. The value is the widget's user property, so a data-widget mapper or an item delegate reads and writes it.
// GUI thread only.
#ifndef CORVANE_QT_WIDGETS_QVALUECOMBOBOX_H
#define CORVANE_QT_WIDGETS_QVALUECOMBOBOX_H

#include <QComboBox>
#include <QVariant>

class QValueComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit QValueComboBox(QWidget* parent = nullptr);

    // The current item's data under the role; an invalid variant when nothing is selected.
    QVariant value() const;
    // Selects the first item whose data matches exactly (strings case-sensitively); none matching selects nothing.
    void setValue(const QVariant& value);

    // The role under which items carry their value (Qt::UserRole unless set).
    void setRole(int role);

Q_SIGNALS:
    void valueChanged();

private Q_SLOTS:
    void handleSelectionChanged(int idx);

private:
    int role = Qt::UserRole;
};

#endif // CORVANE_QT_WIDGETS_QVALUECOMBOBOX_H
