// The records of the wallet file as values: one plain type per kind of record, and the decoder that reads a
// record's key and value (the key starting with the record's type name) into one, through one table of record
// types. Decoding knows no wallet: the wallet applies the values it gets (CWalletLoader of walletload.cpp).
#ifndef CORVANE_WALLET_WALLETRECORD_H
#define CORVANE_WALLET_WALLETRECORD_H

#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/script.h"
#include "primitives/streams.h"
#include "script/standard.h"
#include "util/uint256.h"
#include "wallet/crypter.h"
#include "wallet/records.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// What the decoder learns while one file is read.
struct CWalletScanState {
    unsigned int nPlainKeys = 0;
    unsigned int nCryptedKeys = 0;
    unsigned int nKeyMetadata = 0;
    bool fCryptedKeys = false;
    bool fUnorderedItems = false;
    int nFileVersion = 0;
    std::vector<uint256> vTxToRewrite;
};

// "name" and "purpose": the label and the purpose of an address-book entry.
struct CNameRecord {
    CTxDestination dest;
    std::string strName;
};
struct CPurposeRecord {
    CTxDestination dest;
    std::string strPurpose;
};
// "destdata": one free value of an address-book entry.
struct CDestDataRecord {
    CTxDestination dest;
    std::string strKey;
    std::string strValue;
};
// "tx": a checked wallet transaction whose hash is its key, old layouts repaired.
struct CTxRecord {
    CWalletTx wtx;
};
// "watchs": a watched script; fWatched unless its value byte is other than '1'.
struct CWatchRecord {
    CScript script;
    bool fWatched;
};
// "key" and "wkey": a private key checked against its public key.
struct CKeyRecord {
    CKey key;
    CPubKey pubkey;
};
// "mkey": a master key under its id.
struct CMasterKeyRecord {
    unsigned int nID;
    CMasterKey kMasterKey;
};
// "ckey": an encrypted private key.
struct CCryptedKeyRecord {
    CPubKey pubkey;
    std::vector<unsigned char> vchCryptedSecret;
};
// "keymeta": when and how a key was made.
struct CKeyMetaRecord {
    CPubKey pubkey;
    CKeyMetadata meta;
};
// "defaultkey".
struct CDefaultKeyRecord {
    CPubKey pubkey;
};
// "pool": one key of the key pool under its index.
struct CPoolRecord {
    int64_t nIndex;
    CKeyPool keypool;
};
// "cscript": a redeem script (its id in the key is not checked).
struct CRedeemScriptRecord {
    CScript script;
};
// "orderposnext".
struct COrderPosNextRecord {
    int64_t nOrderPosNext;
};
// "purgepending": an encryption committed but its purge of the plain keys did not finish.
struct CPurgePendingRecord {
};
// "hdchain".
struct CHDChainRecord {
    CHDChain chain;
};

// One decoded record. std::monostate for a record that holds nothing for the wallet: those the scan state
// alone takes ("version", "acentry"), those read elsewhere, and types this program does not know.
typedef std::variant<std::monostate, CNameRecord, CPurposeRecord, CDestDataRecord, CTxRecord, CWatchRecord, CKeyRecord,
                     CMasterKeyRecord, CCryptedKeyRecord, CKeyMetaRecord, CDefaultKeyRecord, CPoolRecord,
                     CRedeemScriptRecord, COrderPosNextRecord, CPurgePendingRecord, CHDChainRecord>
    CWalletRecord;

// Reads one record into record and wss. strType gets the record's type as far as it was read; strErr a message
// for the log, also on success. False for a record that cannot be read (a damaged key, a transaction that fails
// its checks or whose hash is not its key). Throws what the streams throw.
bool DecodeWalletRecord(CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss, std::string& strType,
                        std::string& strErr, CWalletRecord& record);

// The record types that hold keys: a bad one makes the file corrupt, where any other bad record is only
// non-critical.
bool IsKeyRecordType(const std::string& strType);

// Every record type the decoder has an entry for, in the table's order.
std::vector<std::string> DecodedRecordTypes();

#endif // CORVANE_WALLET_WALLETRECORD_H
