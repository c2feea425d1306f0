#include "qt/widgets/proxyaddressvalidator.h"

#include "interfaces/node.h"

namespace {
// The port of a proxy address written without one; only the address part is judged.
const int DEFAULT_PROXY_PORT = 9050;
} // namespace

ProxyAddressValidator::ProxyAddressValidator(QObject* parent) : QValidator(parent) {}

QValidator::State ProxyAddressValidator::validate(QString& input, int& pos) const
{
    (void)pos;
    return interfaces::IsValidNumericAddress(input.toStdString(), DEFAULT_PROXY_PORT) ? Acceptable : Invalid;
}
