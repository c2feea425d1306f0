// Payment URIs ("corvane:<address>?amount=1.5&label=...&message=..."), the example address of the address fields'
// placeholder, and the dust test a send entry applies before taking a recipient. GUI thread only: they read the
// selected network's parameters and the process configuration, which start-up fixes before any window opens.
#ifndef CORVANE_QT_MODELS_PAYMENTURI_H
#define CORVANE_QT_MODELS_PAYMENTURI_H

#include "primitives/amount.h"
#include "qt/models/sendcoinsrecipient.h"

#include <QString>

#include <string>

class CChainParams;
class CFeeRate;
class Config;
class QUrl;

namespace interfaces {
class Node;
}

namespace GUIUtil {

// The network's cash-address prefix when cash addresses are shown (a URI is then the cash address itself), else
// "corvane" on every network.
QString corvaneURIScheme(const CChainParams& params, bool fUseCashAddr);
QString corvaneURIScheme(const Config& config);

// The recipient's address, then its amount (whole CORV, no grouping), label and message as query items, each
// percent-encoded; items that are zero or empty are left out.
QString formatCorvaneURI(const Config& config, const SendCoinsRecipient& info);

// Reads a URI of the given scheme into *out (when not null). The address is not checked. False, with *out
// untouched, for an invalid URL, another scheme, an amount that does not parse, or an unknown item whose key
// starts with "req-"; other unknown items are ignored.
bool parseCorvaneURI(const QString& scheme, const QUrl& uri, SendCoinsRecipient* out);
// The same for a text, which may also be written with "//" after the scheme.
bool parseCorvaneURI(const QString& scheme, QString uri, SendCoinsRecipient* out);

// A convincing address of the network in the form the user sees, with a spoilt checksum so that nobody can pay to
// it; empty when no such text can be made.
std::string DummyAddress(const CChainParams& params, const Config& config);

// Whether paying amount to the address (of the selected network; a text that does not decode counts as an empty
// script) makes an output below the dust threshold at the node's relay fee.
bool isDust(interfaces::Node& node, const QString& address, const CAmount& amount);
// The same at a given relay fee, for callers that hold a wallet rather than the node.
bool isDust(const CFeeRate& minRelayFee, const QString& address, const CAmount& amount);

} // namespace GUIUtil

#endif // CORVANE_QT_MODELS_PAYMENTURI_H
