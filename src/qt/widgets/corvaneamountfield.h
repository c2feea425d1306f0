// CorvaneAmountField: the amount input of the wallet pages (send entries, the custom fee, the receive form): a spin
// box whose text is the amount in its display unit, beside a selector of the unit. The field keeps no amount of its
// own: the text is the value, read each time it is asked for, and a change of unit rewrites the text so that the
// amount in mirells stays. GUI thread only.
#ifndef CORVANE_QT_WIDGETS_CORVANEAMOUNTFIELD_H
#define CORVANE_QT_WIDGETS_CORVANEAMOUNTFIELD_H

#include "primitives/amount.h"

#include <QWidget>

class AmountSpinBox;
class QValueComboBox;

class CorvaneAmountField : public QWidget
{
    Q_OBJECT

    // CAmount is a 64-bit integer; the user property lets a data-widget mapper read and write the amount.
    Q_PROPERTY(CAmount value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit CorvaneAmountField(QWidget* parent = nullptr);

    // The text read in the current unit; 0, with *valid_out false, for text that is no amount from 0 to the maximum.
    CAmount value(bool* valid_out = nullptr) const;
    void setValue(const CAmount& value);

    void setSingleStep(const CAmount& step);
    // The amount becomes read-only; the unit can still be switched.
    void setReadOnly(bool fReadOnly);

    // An invalid field is shown red until it gets the focus or is marked valid again.
    void setValid(bool valid);
    // Marks the field by whether its text is an amount, and says so.
    bool validate();

    void setDisplayUnit(int unit);
    // Empties the amount (without valueChanged) and selects the first unit.
    void clear();
    // Hides QWidget::setEnabled: the spin box and the selector change, the field itself stays enabled.
    void setEnabled(bool fEnabled);

    // Tab order prev, spin box, unit selector; returns the selector for the caller to chain on.
    QWidget* setupTabChain(QWidget* prev);

Q_SIGNALS:
    void valueChanged();

protected:
    // A focus-in on the spin box clears the red mark of a failed validate.
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void unitChanged(int idx);

private:
    AmountSpinBox* amount;
    QValueComboBox* unit;
};

#endif // CORVANE_QT_WIDGETS_CORVANEAMOUNTFIELD_H
