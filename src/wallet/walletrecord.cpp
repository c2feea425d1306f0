/*
 * Turns one raw key and value pair of the wallet file into a typed record for the loader's visitor
 * to apply. DecodeWalletRecord reads the type from the front of the key stream, finds its decoder
 * in a table and hands over both streams, so a decoder starts just after the type. What matters
 * only once the whole file is read, such as the file version, key counts and transactions to
 * rewrite, gathers in the CWalletScanState shared by all calls of one scan. A stream that ends too
 * early throws; ReadKeyValue catches that and reports a bad record.
 */
#include "wallet/walletrecord.h"

#include "key/dstencode.h"
#include "node/txverify.h"
#include "node/validationstate.h"
#include "primitives/hash.h"
#include "support/cleanse.h"
#include "util/tinyformat.h"
#include "wallet/walletdb.h"

#include <exception>
#include <utility>

namespace {

// Reads the fields of a record after its type; false (with strErr where the log says why) for a record that
// cannot be taken.
typedef bool (*RecordDecoder)(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss, std::string& strErr,
                              CWalletRecord& record);

// Judges the header byte alone: 2 and 3 are compressed points, 4 uncompressed, 6 and 7 hybrid.
// Whether the point fits its private key is left to DecodePrivateKey.
bool PubKeyHeaderValid(const CPubKey& pubkey)
{
    if (pubkey.size() == 0) return false;
    const unsigned char ch = pubkey[0];
    return ch == 2 || ch == 3 || ch == 4 || ch == 6 || ch == 7;
}

// The public key a key record is filed under; false, with the error, when its header is not a key's.
bool ReadKeyOfRecord(CDataStream& ssKey, CPubKey& vchPubKey, std::string& strErr)
{
    ssKey >> vchPubKey;
    if (PubKeyHeaderValid(vchPubKey)) return true;
    strErr = "Error reading wallet database: CPubKey corrupt";
    return false;
}

bool DecodeName(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState&, std::string&, CWalletRecord& record)
{
    std::string strAddress, strName;
    ssKey >> strAddress;
    ssValue >> strName;
    record = CNameRecord{DecodeDestination(strAddress), strName};
    return true;
}

bool DecodePurpose(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState&, std::string&, CWalletRecord& record)
{
    std::string strAddress, strPurpose;
    ssKey >> strAddress;
    ssValue >> strPurpose;
    record = CPurposeRecord{DecodeDestination(strAddress), strPurpose};
    return true;
}

bool DecodeTx(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss, std::string& strErr,
              CWalletRecord& record)
{
    uint256 hash;
    ssKey >> hash;
    CWalletTx wtx;
    ssValue >> wtx;
    CValidationState state;
    // The hash in the key must be the transaction's own. A mismatch leaves strErr empty, and
    // ReadWalletFile then asks for a rescan instead of calling the file corrupt.
    if (!(CheckTransaction(wtx, state) && wtx.GetHash() == hash && state.IsValid())) return false;

    // Records of a very old layout carried the flag in this field's place.
    if (wtx.fReceivedTimeIsTxTime >= 31404 && wtx.fReceivedTimeIsTxTime <= 31703) {
        // With bytes left over, the real flag is the first of them: a field of 31500 followed by a
        // 1 becomes 1. fUnused is read only to step over its byte and reach the account.
        if (!ssValue.empty()) {
            char fTmp;
            char fUnused;
            std::string strAccount;
            ssValue >> fTmp >> fUnused >> strAccount;
            // strErr is set although the record is good: ReadWalletFile logs any text it finds,
            // whatever the result.
            strErr = strprintf("LoadWallet() upgrading tx ver=%d %d '%s' %s", wtx.fReceivedTimeIsTxTime, fTmp,
                               strAccount, hash.ToString());
            wtx.strSourceAccount = strAccount;
            wtx.fReceivedTimeIsTxTime = fTmp;
        } else {
            strErr = strprintf("LoadWallet() repairing tx ver=%d %s", wtx.fReceivedTimeIsTxTime, hash.ToString());
            wtx.fReceivedTimeIsTxTime = 0;
        }
        // Only noted here, since the file is still being walked. ReadWalletFile writes these
        // transactions back afterwards, and only when no record was bad.
        wss.vTxToRewrite.push_back(hash);
    }
    // An index of -1 means none was given; a single one is enough to have ReorderTransactions go
    // over all transactions and entries after the walk.
    if (wtx.nOrderIndex == -1) wss.fUnorderedItems = true;
    record = CTxRecord{std::move(wtx)};
    return true;
}

// Only the number and the order index matter here: the entries themselves are read after loading.
bool DecodeAccountingEntry(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss, std::string&,
                           CWalletRecord&)
{
    std::string strAccount;
    ssKey >> strAccount;
    uint64_t nNumber;
    ssKey >> nNumber;
    // Raises the shared counter to at least this entry's number and never lowers it: from 5, an
    // entry 9 makes it 9, and a later entry 7 leaves it there. A failed exchange reloads nCurrent,
    // so the loop tests again against the newest value.
    uint64_t nCurrent = nAccountingEntryNumber;
    while (nNumber > nCurrent && !nAccountingEntryNumber.compare_exchange_weak(nCurrent, nNumber)) {
    }
    // Once something unordered is known the value has nothing more to tell, so it is not decoded.
    if (!wss.fUnorderedItems) {
        CAccountingEntry acentry;
        ssValue >> acentry;
        if (acentry.nEntryOrderIndex == -1) wss.fUnorderedItems = true;
    }
    return true;
}

bool DecodeWatch(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState&, std::string&, CWalletRecord& record)
{
    CScript script;
    ssKey >> script;
    char fYes;
    ssValue >> fYes;
    // Any character but '1' still gives a record: the loader then skips the script but sets the
    // earliest key time to 1 all the same.
    record = CWatchRecord{script, fYes == '1'};
    return true;
}

// The check hash after the private key is missing from the oldest records; where it is there, it vouches for the
// pair and the public key need not be derived again.
bool DecodePrivateKey(const CPubKey& vchPubKey, const CPrivKey& pkey, CDataStream& ssValue, std::string& strErr,
                      CWalletRecord& record)
{
    uint256 hash;
    // Without this inner catch a record lacking the hash would throw out to ReadKeyValue and make
    // the whole file corrupt. A null hash instead sends the key through the full check in Load.
    try {
        ssValue >> hash;
    } catch (const std::exception&) {
        hash.SetNull();
    }
    bool fSkipCheck = false;
    if (!hash.IsNull()) {
        std::vector<unsigned char> vchKey;
        // The hash covers the public key followed by the private key. Reserving the full size
        // first keeps the vector from moving as it grows, which would leave a copy of the private
        // key in freed memory that the cleanse below does not reach.
        vchKey.reserve(vchPubKey.size() + pkey.size());
        vchKey.insert(vchKey.end(), vchPubKey.begin(), vchPubKey.end());
        vchKey.insert(vchKey.end(), pkey.begin(), pkey.end());
        const bool fMatch = Hash(vchKey.begin(), vchKey.end()) == hash;
        memory_cleanse(vchKey.data(), vchKey.size());
        if (!fMatch) {
            strErr = "Error reading wallet database: CPubKey/CPrivKey corrupt";
            return false;
        }
        fSkipCheck = true;
    }
    CKey key;
    if (!key.Load(pkey, vchPubKey, fSkipCheck)) {
        strErr = "Error reading wallet database: CPrivKey corrupt";
        return false;
    }
    record = CKeyRecord{key, vchPubKey};
    return true;
}

bool DecodeKey(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss, std::string& strErr,
               CWalletRecord& record)
{
    CPubKey vchPubKey;
    if (!ReadKeyOfRecord(ssKey, vchPubKey, strErr)) return false;
    // ReadWalletFile compares plain plus encrypted keys with the metadata records: 3 and 2 against
    // 4 differ, so the earliest key time falls back to 1.
    wss.nPlainKeys++;
    CPrivKey pkey;
    ssValue >> pkey;
    return DecodePrivateKey(vchPubKey, pkey, ssValue, strErr, record);
}

// The private key sits inside a CWalletKey here, and the optional check hash follows that whole
// object. These keys are not added to nPlainKeys.
bool DecodeWalletKey(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState&, std::string& strErr,
                     CWalletRecord& record)
{
    CPubKey vchPubKey;
    if (!ReadKeyOfRecord(ssKey, vchPubKey, strErr)) return false;
    CWalletKey wkey;
    ssValue >> wkey;
    return DecodePrivateKey(vchPubKey, wkey.vchWalletKeyPriv, ssValue, strErr, record);
}

// A repeated id is not noticed here; the loader refuses the second record, which makes the file
// corrupt.
bool DecodeMasterKey(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState&, std::string&, CWalletRecord& record)
{
    unsigned int nID;
    ssKey >> nID;
    CMasterKey kMasterKey;
    ssValue >> kMasterKey;
    record = CMasterKeyRecord{nID, kMasterKey};
    return true;
}

bool DecodeCryptedKey(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss, std::string& strErr,
                      CWalletRecord& record)
{
    CPubKey vchPubKey;
    if (!ReadKeyOfRecord(ssKey, vchPubKey, strErr)) return false;
    std::vector<unsigned char> vchPrivKey;
    ssValue >> vchPrivKey;
    wss.nCryptedKeys++;
    // Set before the wallet takes the key: a key the wallet refuses makes the file corrupt, and then nothing
    // reads the scan state any more.
    wss.fCryptedKeys = true;
    record = CCryptedKeyRecord{vchPubKey, vchPrivKey};
    return true;
}

bool DecodeKeyMeta(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss, std::string&, CWalletRecord& record)
{
    CPubKey vchPubKey;
    ssKey >> vchPubKey;
    CKeyMetadata keyMeta;
    ssValue >> keyMeta;
    wss.nKeyMetadata++;
    record = CKeyMetaRecord{vchPubKey, keyMeta};
    return true;
}

// No header check is made: LoadWallet later asks whether the default key is valid, and an invalid
// one counts as a first run.
bool DecodeDefaultKey(CDataStream&, CDataStream& ssValue, CWalletScanState&, std::string&, CWalletRecord& record)
{
    CPubKey vchPubKey;
    ssValue >> vchPubKey;
    record = CDefaultKeyRecord{vchPubKey};
    return true;
}

bool DecodePool(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState&, std::string&, CWalletRecord& record)
{
    int64_t nIndex;
    ssKey >> nIndex;
    CKeyPool keypool;
    ssValue >> keypool;
    record = CPoolRecord{nIndex, keypool};
    return true;
}

bool DecodeVersion(CDataStream&, CDataStream& ssValue, CWalletScanState& wss, std::string&, CWalletRecord&)
{
    ssValue >> wss.nFileVersion;
    // Must come before the version is compared: 10300 would otherwise rank above versions such as
    // 400, while 300 ranks below them.
    if (wss.nFileVersion == 10300) wss.nFileVersion = 300;
    return true;
}

bool DecodeRedeemScript(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState&, std::string&,
                        CWalletRecord& record)
{
    uint160 hash;
    ssKey >> hash;
    CScript script;
    ssValue >> script;
    record = CRedeemScriptRecord{script};
    return true;
}

bool DecodeOrderPosNext(CDataStream&, CDataStream& ssValue, CWalletScanState&, std::string&, CWalletRecord& record)
{
    int64_t nOrderPosNext;
    ssValue >> nOrderPosNext;
    record = COrderPosNextRecord{nOrderPosNext};
    return true;
}

bool DecodeDestData(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState&, std::string&, CWalletRecord& record)
{
    std::string strAddress, strKey, strValue;
    ssKey >> strAddress;
    ssKey >> strKey;
    ssValue >> strValue;
    record = CDestDataRecord{DecodeDestination(strAddress), strKey, strValue};
    return true;
}

bool DecodePurgePending(CDataStream&, CDataStream&, CWalletScanState&, std::string&, CWalletRecord& record)
{
    // The record's presence is the whole message, so neither stream is read further.
    record = CPurgePendingRecord{};
    return true;
}

bool DecodeHDChain(CDataStream&, CDataStream& ssValue, CWalletScanState&, std::string&, CWalletRecord& record)
{
    CHDChain chain;
    ssValue >> chain;
    record = CHDChainRecord{chain};
    return true;
}

// A type takes effect through its row in the table below; a new record struct in CWalletRecord
// also needs an overload in CWalletLoader, or std::visit does not compile.
struct RecordKind {
    const char* pszType;
    RecordDecoder decode;
};

// The records the loader takes. The best-block records, "rescanpending" and "zappedtx" are read where they are
// used; "minversion" before the others.
const RecordKind RECORD_KINDS[] = {
    {"name", DecodeName},
    {"purpose", DecodePurpose},
    {"tx", DecodeTx},
    {"acentry", DecodeAccountingEntry},
    {"watchs", DecodeWatch},
    {"key", DecodeKey},
    {"wkey", DecodeWalletKey},
    {"mkey", DecodeMasterKey},
    {"ckey", DecodeCryptedKey},
    {"keymeta", DecodeKeyMeta},
    {"defaultkey", DecodeDefaultKey},
    {"pool", DecodePool},
    {"version", DecodeVersion},
    {"cscript", DecodeRedeemScript},
    {"orderposnext", DecodeOrderPosNext},
    {"destdata", DecodeDestData},
    {"purgepending", DecodePurgePending},
    {"hdchain", DecodeHDChain},
};

} // namespace

// strType is filled before the decoder runs, so the caller can still tell a key record from others
// when decoding fails or throws.
bool DecodeWalletRecord(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss, std::string& strType,
                        std::string& strErr, CWalletRecord& record)
{
    // Decoders such as DecodeVersion leave the record alone, and this makes the loader apply
    // nothing for them.
    record = std::monostate();
    ssKey >> strType;
    for (const RecordKind& kind : RECORD_KINDS)
        if (strType == kind.pszType) return kind.decode(ssKey, ssValue, wss, strErr, record);
    // An unknown type is no damage: it passes as an empty record.
    return true;
}

// Decides how grave a bad record is: one of these makes a load corrupt, another only non-critical.
// Recover also keeps just these and "hdchain" when salvaging keys.
bool IsKeyRecordType(const std::string& strType)
{
    return strType == "key" || strType == "wkey" || strType == "mkey" || strType == "ckey";
}

// Built from the decoder table, in its order, so the list cannot drift from what is really
// decoded.
std::vector<std::string> DecodedRecordTypes()
{
    std::vector<std::string> vTypes;
    for (const RecordKind& kind : RECORD_KINDS)
        vTypes.push_back(kind.pszType);
    return vTypes;
}
