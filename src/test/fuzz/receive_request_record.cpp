// The stored receive requests of the wallet, read as the recent-requests list reads them when the wallet opens: a
// record that reads writes back to bytes that read to the same record.
#include "test/fuzz/fuzz.h"

#include "qt/models/recentrequestentry.h"

#include <QtGlobal>

#include <google/protobuf/stubs/logging.h>

#include <exception>

namespace {

// A record whose payment request does not read logs the reason, here and in protobuf; the fuzzer would spend its
// time writing them.
void DiscardQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void Initialize()
{
    qInstallMessageHandler(DiscardQtMessage);
    google::protobuf::SetLogHandler(nullptr);
}

} // namespace

FUZZ_TARGET_INIT(receive_request_record, Initialize)
{
    CDataStream ss(data, data + size, SERIALIZE_DISK, RecentRequestEntry::STORE_VERSION);
    RecentRequestEntry entry;
    try {
        ss >> entry;
    } catch (const std::exception&) {
        return;
    }
    const fuzz::Bytes vchFirst = fuzz::Serialized(entry, SERIALIZE_DISK, RecentRequestEntry::STORE_VERSION);
    CDataStream again(vchFirst, SERIALIZE_DISK, RecentRequestEntry::STORE_VERSION);
    RecentRequestEntry entryAgain;
    again >> entryAgain;
    FUZZ_ASSERT(again.empty());
    FUZZ_ASSERT(entryAgain.id == entry.id && entryAgain.date == entry.date && entryAgain.nVersion == entry.nVersion);
    FUZZ_ASSERT(entryAgain.recipient.address == entry.recipient.address);
    FUZZ_ASSERT(entryAgain.recipient.label == entry.recipient.label);
    FUZZ_ASSERT(entryAgain.recipient.amount == entry.recipient.amount);
    FUZZ_ASSERT(entryAgain.recipient.message == entry.recipient.message);
    FUZZ_ASSERT(entryAgain.recipient.authenticatedMerchant == entry.recipient.authenticatedMerchant);
    FUZZ_ASSERT(fuzz::Serialized(entryAgain, SERIALIZE_DISK, RecentRequestEntry::STORE_VERSION) == vchFirst);
}
