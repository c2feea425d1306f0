// The hand-over message: what a second corvane-qt writes to the running one over the local socket, one text (a
// payment URI or a file name) in QDataStream's Qt 4.0 form: a big-endian 32-bit byte length (0xFFFFFFFF for a null
// text), then that many bytes of UTF-16 code units. The reader here works on the bytes received so far, so that it
// runs the same with a socket, a test or a fuzzer; any thread.
#ifndef CORVANE_QT_MODELS_HANDOVERMESSAGE_H
#define CORVANE_QT_MODELS_HANDOVERMESSAGE_H

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <cstdint>

namespace HandOverMessage {

// The serialisation both ends must share.
static const QDataStream::Version STREAM_VERSION = QDataStream::Qt_4_0;
// The length word of a null text in that format.
static const quint32 NULL_TEXT_LENGTH = 0xFFFFFFFF;

enum class Status {
    WHOLE,      // message holds the text; bytes after it are not read
    INCOMPLETE, // more bytes may still make a message
    MALFORMED,  // no more bytes can: more than nMaxBytes, or a length word that is odd or too large
};

// Reads the message at the front of buffer, which may be at most nMaxBytes long (the length word included).
// message is set only when the result is WHOLE.
Status Parse(const QByteArray& buffer, int nMaxBytes, QString& message);

} // namespace HandOverMessage

#endif // CORVANE_QT_MODELS_HANDOVERMESSAGE_H
