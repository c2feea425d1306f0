// PaymentServer: the one object of the graphical wallet that takes payment instructions from outside the main
// window. This file holds its process-wide side: the store of trusted root certificates that signed payment requests
// are checked against, built once at start-up in the GUI thread and only read afterwards, and the expiry check of a
// request. The instance side (URIs, request files, the local socket, fetching requests and posting payments) comes
// later.
#ifndef CORVANE_QT_MODELS_PAYMENTSERVER_H
#define CORVANE_QT_MODELS_PAYMENTSERVER_H

#include "qt/models/paymentrequestplus.h"

#include <openssl/types.h>

class PaymentServer
{
public:
    // Takes over store when given one. Otherwise builds the store from -rootcertificates: a PEM file, "-system-"
    // for the system's roots, or empty to verify no merchant at all; roots that are expired, not yet valid,
    // blacklisted or unreadable are left out. A file also becomes the only roots trusted when fetching over HTTPS.
    static void LoadRootCAs(X509_STORE* store = nullptr);
    // The current roots (null before LoadRootCAs); the store keeps ownership.
    static X509_STORE* getCertStore();

    // True when the details carry an expiry (read as signed seconds) that lies before GetTime().
    static bool verifyExpired(const payments::PaymentDetails& requestDetails);
};

#endif // CORVANE_QT_MODELS_PAYMENTSERVER_H
