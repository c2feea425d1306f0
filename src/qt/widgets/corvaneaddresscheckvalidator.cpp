/*
 * Passes the whole text to the address decoder and turns its yes or no into a validator state.
 */
#include "qt/widgets/corvaneaddresscheckvalidator.h"

#include "key/dstencode.h"

CorvaneAddressCheckValidator::CorvaneAddressCheckValidator(QObject* parent) : QValidator(parent) {}

QValidator::State CorvaneAddressCheckValidator::validate(QString& input, int& pos) const
{
    (void)pos;
    return IsValidDestinationString(input.toStdString()) ? QValidator::Acceptable : QValidator::Invalid;
}
