// CorvaneAddressEntryValidator: the validator an address field runs on every keystroke and paste. It strips blanks
// and zero-width characters (what a paste from a web page or a mail often brings along) and refuses any character
// that can be in no address of the network: Base58 characters, or the network's cash-address prefix, a colon and
// cash-address characters, in any letter case. It does not judge whether the address is complete or valid
// (CorvaneAddressCheckValidator does). Constant after construction; used in the GUI thread.
#ifndef CORVANE_QT_WIDGETS_CORVANEADDRESSENTRYVALIDATOR_H
#define CORVANE_QT_WIDGETS_CORVANEADDRESSENTRYVALIDATOR_H

#include <QValidator>

#include <string>

class CorvaneAddressEntryValidator : public QValidator
{
    Q_OBJECT

public:
    // cashaddrprefix: the network's, without the colon ("corvane", "corvtest", "corvreg").
    CorvaneAddressEntryValidator(const std::string& cashaddrprefix, QObject* parent);

    // Removes the blanks from input in place; Intermediate only for an empty input, else Acceptable or Invalid.
    State validate(QString& input, int& pos) const override;

private:
    std::string cashAddrPrefix;
};

#endif // CORVANE_QT_WIDGETS_CORVANEADDRESSENTRYVALIDATOR_H
