#include "qt/models/handovermessage.h"

namespace HandOverMessage {

Status Parse(const QByteArray& buffer, int nMaxBytes, QString& message)
{
    if (buffer.size() > nMaxBytes) return Status::MALFORMED;
    if (buffer.size() < 4) return Status::INCOMPLETE;

    QDataStream in(buffer);
    in.setVersion(STREAM_VERSION);
    quint32 nLength = 0;
    in >> nLength;
    // A text of UTF-16 code units has an even length; one longer than the limit could never arrive whole.
    if (nLength != NULL_TEXT_LENGTH && (nLength % 2 != 0 || nLength > static_cast<quint32>(nMaxBytes - 4))) {
        return Status::MALFORMED;
    }
    const int nWhole = 4 + (nLength == NULL_TEXT_LENGTH ? 0 : static_cast<int>(nLength));
    if (buffer.size() < nWhole) return Status::INCOMPLETE;

    QDataStream text(buffer);
    text.setVersion(STREAM_VERSION);
    text >> message;
    return Status::WHOLE;
}

} // namespace HandOverMessage
