/*
 * Keeps no value of its own: reading, writing and the change signal go through the combo box's
 * current index, so a selection made in code or by hand is announced alike.
 */
#include "qt/widgets/qvaluecombobox.h"

QValueComboBox::QValueComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, static_cast<void (QComboBox::*)(int)>(&QComboBox::currentIndexChanged), this,
            &QValueComboBox::handleSelectionChanged);
}

QVariant QValueComboBox::value() const { return itemData(currentIndex(), role); }

void QValueComboBox::setValue(const QVariant& value)
{
    setCurrentIndex(findData(value, role, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void QValueComboBox::setRole(int _role) { role = _role; }

void QValueComboBox::handleSelectionChanged(int) { Q_EMIT valueChanged(); }
