// RecentRequestEntry: one payment request the user made on the receive page, as the wallet keeps it. A plain
// value, owned by whoever holds it (the recent-requests model keeps the shown ones), used on the GUI thread.
//
// Stored form (the value of the wallet's destination data "rr" + id of the request's address; disk type,
// version 130200, neither of which changes the layout), little-endian:
//   int32   nVersion     1 for new entries
//   int64   id           at least 1
//   uint32  date         seconds since 1970-01-01 00:00 UTC
//   ...     recipient    the SendCoinsRecipient's stored form (sendcoinsrecipient.h)
// Neither version is tested when reading; bytes after the recipient are ignored.
#ifndef CORVANE_QT_MODELS_RECENTREQUESTENTRY_H
#define CORVANE_QT_MODELS_RECENTREQUESTENTRY_H

#include "primitives/serialize.h"
#include "qt/models/sendcoinsrecipient.h"

#include <QDateTime>

#include <cstdint>

class RecentRequestEntry
{
public:
    // The version new records get.
    static const int CURRENT_VERSION = 1;
    // The stream version the record is written with and read with.
    static const int STORE_VERSION = 130200;

    int nVersion = CURRENT_VERSION;
    int64_t id = 0;
    QDateTime date; // local time; kept to the second
    SendCoinsRecipient recipient;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        uint32_t nDate = date.toTime_t();
        READWRITE(nVersion, id, nDate, recipient);
        if (ser_action.ForRead()) date = QDateTime::fromTime_t(nDate);
    }
};

#endif // CORVANE_QT_MODELS_RECENTREQUESTENTRY_H
