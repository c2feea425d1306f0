// The hand-over message read from the bytes received so far: whole texts (null, empty, with bytes after them),
// texts still arriving, and lengths no writer makes.
#include "qt/models/handovermessage.h"

#include "test/qt/qttest_registry.h"

#include <QTest>

namespace {

// A four-byte length and eight UTF-16 characters of two bytes each: 20 bytes.
const int MAX_BYTES = 4 + 2 * 8;

// The bytes as QDataStream writes a QString: a big-endian length in bytes, then UTF-16. The
// version must match the reader's.
QByteArray Written(const QString& text)
{
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    out.setVersion(HandOverMessage::STREAM_VERSION);
    out << text;
    return block;
}

} // namespace

// Lets QTest keep a Status in a table column and QFETCH take it out again.
Q_DECLARE_METATYPE(HandOverMessage::Status)

class HandOverMessageTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        using Status = HandOverMessage::Status;
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("isNull");

        QTest::newRow("nothing yet") << QByteArray() << Status::INCOMPLETE << QString() << true;
        QTest::newRow("part of the length") << QByteArray::fromHex("000000") << Status::INCOMPLETE << QString() << true;
        // The whole block is 4 + 6 = 10 bytes; seven hold the length and one and a half
        // characters.
        QTest::newRow("part of the text") << Written("abc").left(7) << Status::INCOMPLETE << QString() << true;
        QTest::newRow("whole") << Written("abc") << Status::WHOLE << "abc" << false;
        QTest::newRow("bytes after the text are not read") << Written("ab") + "junk" << Status::WHOLE << "ab" << false;
        QTest::newRow("empty text") << Written("") << Status::WHOLE << "" << false;
        QTest::newRow("null text") << QByteArray::fromHex("ffffffff") << Status::WHOLE << QString() << true;
        QTest::newRow("the longest text") << Written("12345678") << Status::WHOLE << "12345678" << false;
        // All three announced bytes are there, but UTF-16 text has an even length, so waiting for
        // more would not help.
        QTest::newRow("odd length") << QByteArray::fromHex("00000003616263") << Status::MALFORMED << QString() << true;
        // 0x12 is 18, and 4 + 18 exceeds 20: refused on the length alone, before any text arrives.
        QTest::newRow("length beyond the limit")
            << QByteArray::fromHex("00000012") << Status::MALFORMED << QString() << true;
        // 21 bytes are refused although the text in front is whole; the "junk" row passes as its
        // 12 bytes are within the limit.
        QTest::newRow("more bytes than the limit")
            << Written("12345678") + "x" << Status::MALFORMED << QString() << true;
    }
    void parse()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(HandOverMessage::Status, status);
        QFETCH(QString, message);
        QFETCH(bool, isNull);
        QString strRead;
        QCOMPARE(HandOverMessage::Parse(buffer, MAX_BYTES, strRead), status);
        QCOMPARE(strRead, message);
        // QString compares null and empty as equal, so only this check tells them apart.
        QCOMPARE(strRead.isNull(), isNull);
    }
};

CORVANE_QT_TEST(HandOverMessageTests)

#include "handovermessage_tests.moc"
