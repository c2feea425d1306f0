// CorvaneAddressCheckValidator: the check validator of an address field, applied when the field loses focus or its
// owner asks: it accepts only a complete, valid address of the selected network, in either form. Stateless; used in
// the GUI thread.
#ifndef CORVANE_QT_WIDGETS_CORVANEADDRESSCHECKVALIDATOR_H
#define CORVANE_QT_WIDGETS_CORVANEADDRESSCHECKVALIDATOR_H

#include <QValidator>

class CorvaneAddressCheckValidator : public QValidator
{
    Q_OBJECT

public:
    explicit CorvaneAddressCheckValidator(QObject* parent);

    // Acceptable or Invalid, never Intermediate; the input is not changed.
    State validate(QString& input, int& pos) const override;
};

#endif // CORVANE_QT_WIDGETS_CORVANEADDRESSCHECKVALIDATOR_H
