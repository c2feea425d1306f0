// ProxyAddressValidator: the check validator of the options window's proxy address fields. It accepts a numeric
// address, with or without a port, that a connection can be made to; a host name is refused, since it would need a
// name lookup. Stateless; used in the GUI thread.
#ifndef CORVANE_QT_WIDGETS_PROXYADDRESSVALIDATOR_H
#define CORVANE_QT_WIDGETS_PROXYADDRESSVALIDATOR_H

#include <QValidator>

class ProxyAddressValidator : public QValidator
{
    Q_OBJECT

public:
    explicit ProxyAddressValidator(QObject* parent = nullptr);

    // Acceptable or Invalid, never Intermediate.
    State validate(QString& input, int& pos) const override;
};

#endif // CORVANE_QT_WIDGETS_PROXYADDRESSVALIDATOR_H
