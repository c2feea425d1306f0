// The recipient record: what a fresh one holds, and its stored form byte by byte, both ways.
#include "qt/models/sendcoinsrecipient.h"

#include "primitives/streams.h"
#include "test/qt/qttest_registry.h"

#include <QByteArray>
#include <QTest>

#include <ios>
#include <string>

namespace {

// The stored form is written with the disk type and the wallet's client version; neither changes the layout.
const int STORE_VERSION = 130200;

// Serializes through the record's own stream operator and hands back the raw bytes. They can hold
// zero bytes, so a caller must go by size() and not treat the result as a C string.
std::string Stored(const SendCoinsRecipient& r)
{
    CDataStream ss(SERIALIZE_DISK, STORE_VERSION);
    ss << r;
    return ss.str();
}

// The inverse of Stored: it reads into a freshly constructed recipient, so a field the stream does
// not carry keeps its default. Bytes left over after the record go unnoticed, while a read past
// the end leaves here as an exception.
SendCoinsRecipient Restored(const std::string& bytes)
{
    CDataStream ss(bytes.begin(), bytes.end(), SERIALIZE_DISK, STORE_VERSION);
    SendCoinsRecipient r;
    ss >> r;
    return r;
}

} // namespace

class SendCoinsRecipientTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // These defaults matter beyond construction, since Restored starts from the same state before
    // it reads.
    void fresh()
    {
        const SendCoinsRecipient r;
        QVERIFY(r.address.isEmpty() && r.label.isEmpty() && r.message.isEmpty() && r.authenticatedMerchant.isEmpty());
        QCOMPARE(r.amount, CAmount(0));
        QCOMPARE(r.fSubtractFeeFromAmount, false);
        QCOMPARE(r.nVersion, 1);
        QVERIFY(!r.paymentRequest.IsInitialized());
    }

    void storedForm()
    {
        // Each byte of the amount differs, so a wrong byte order or width would show. The label is
        // one character but two bytes in UTF-8, which proves that its length prefix counts bytes.
        SendCoinsRecipient r("ab", QString::fromUtf8("é"), 0x0102030405060708LL, "");
        r.authenticatedMerchant = "M";
        // Set against its default of false, so that the last check below can tell a dropped flag
        // from a stored one.
        r.fSubtractFeeFromAmount = true;
        // The pieces join into one hex string of 22 bytes: 4 + 3 + 3 + 8 + 1 + 1 + 2. Strings
        // carry a length byte in front, and integers are little-endian, so the amount ends in its
        // highest byte, 01.
        const QByteArray expected = QByteArray::fromHex("01000000"         // version
                                                        "026162"           // address "ab"
                                                        "02c3a9"           // label "é" in UTF-8
                                                        "0807060504030201" // amount
                                                        "00"               // message
                                                        "00"               // no payment request
                                                        "014d");           // merchant "M"
        const std::string bytes = Stored(r);
        // The size is passed explicitly because the version's second byte is already zero; without
        // it the array would end after one byte.
        QCOMPARE(QByteArray(bytes.data(), int(bytes.size())), expected);

        const SendCoinsRecipient back = Restored(bytes);
        QCOMPARE(back.nVersion, 1);
        QCOMPARE(back.address, r.address);
        QCOMPARE(back.label, r.label);
        QCOMPARE(back.amount, r.amount);
        QCOMPARE(back.message, r.message);
        QCOMPARE(back.authenticatedMerchant, r.authenticatedMerchant);
        // The flag is not stored.
        QCOMPARE(back.fSubtractFeeFromAmount, false);
    }

    void storedPaymentRequest()
    {
        payments::PaymentDetails details;
        details.set_time(1700000000);
        details.set_memo("m");
        payments::PaymentRequest request;
        request.set_serialized_payment_details(details.SerializeAsString());
        const std::string strRequest = request.SerializeAsString();

        SendCoinsRecipient r("A", "", 1, "");
        // Has to succeed before Stored runs, or the slot would have no request to show.
        QVERIFY(r.paymentRequest.parse(QByteArray::fromStdString(strRequest)));
        const std::string bytes = Stored(r);
        // The request's own bytes fill the slot, behind their length.
        const std::string slot = std::string(1, char(strRequest.size())) + strRequest;
        // The offset adds up what precedes the slot: version 4, "A" with its length 2, empty label
        // 1, amount 8, empty message 1, so the slot starts at byte 16. The single length byte in
        // front holds only for a request shorter than 253 bytes, which this one is.
        QCOMPARE(bytes.substr(4 + 2 + 1 + 8 + 1, slot.size()), slot);

        const SendCoinsRecipient back = Restored(bytes);
        QVERIFY(back.paymentRequest.IsInitialized());
        // Looks inside the nested details, which the outer request carries as serialized bytes, so
        // both layers must have been parsed again.
        QCOMPARE(back.paymentRequest.parsedDetails().memo(), std::string("m"));
        std::string strBack;
        QVERIFY(back.paymentRequest.SerializeToString(&strBack));
        QCOMPARE(strBack, strRequest);
    }

    void readsWhatOthersWrote()
    {
        // Another version, and payment-request bytes that are no request: the record reads on without one.
        const QByteArray stored = QByteArray::fromHex("05000000"
                                                      "0141"
                                                      "00"
                                                      "0100000000000000"
                                                      "026869"
                                                      "03010203"
                                                      "00");
        // The slot's length, 3, tells the reader how much to take, so 01 02 03 are consumed even
        // though they do not parse, and the final 00 is still read as the empty merchant.
        const SendCoinsRecipient r = Restored(stored.toStdString());
        QCOMPARE(r.nVersion, 5);
        QCOMPARE(r.address, QString("A"));
        QCOMPARE(r.amount, CAmount(1));
        QCOMPARE(r.message, QString("hi"));
        QVERIFY(!r.paymentRequest.IsInitialized());
        QVERIFY(r.authenticatedMerchant.isEmpty());

        // Cut inside the merchant string.
        const QByteArray cut = QByteArray::fromHex("01000000"
                                                   "0141"
                                                   "00"
                                                   "0100000000000000"
                                                   "00"
                                                   "00"
                                                   "0341");
        // The last length byte promises three bytes but only 41 follows. The fields before it are
        // complete, so the failure comes from the merchant alone, and it must reach the caller
        // instead of yielding a half-read record.
        QVERIFY_EXCEPTION_THROWN(Restored(cut.toStdString()), std::ios_base::failure);
    }
};

CORVANE_QT_TEST(SendCoinsRecipientTests)

#include "sendcoinsrecipient_tests.moc"
