// The hand-over message a second corvane-qt writes to the running one, read from the bytes received so far. The
// reader decides for any bytes; a whole message reads the same with more bytes after it, and a message the writer
// makes of the text it read is whole and reads to the same text.
#include "test/fuzz/fuzz.h"

#include "qt/models/handovermessage.h"
#include "qt/models/paymentserver.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

FUZZ_TARGET(gui_handover)
{
    const QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int nMax = PaymentServer::MAX_HANDOVER_BYTES;
    QString strMessage;
    const HandOverMessage::Status status = HandOverMessage::Parse(buffer, nMax, strMessage);
    if (status != HandOverMessage::Status::WHOLE) return;

    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    out.setVersion(HandOverMessage::STREAM_VERSION);
    out << strMessage;
    FUZZ_ASSERT(written.size() <= buffer.size());
    FUZZ_ASSERT(buffer.startsWith(written));
    QString strAgain;
    FUZZ_ASSERT(HandOverMessage::Parse(written, nMax, strAgain) == HandOverMessage::Status::WHOLE);
    FUZZ_ASSERT(strAgain == strMessage && strAgain.isNull() == strMessage.isNull());
}
