// The decoder of one wallet-file record (a key and a value, the key starting with the record's type name) into a
// wallet, as LoadWallet runs it over every record of the file. Apart from the database so that a single record can
// be decoded on its own.
#ifndef CORVANE_WALLET_WALLETRECORD_H
#define CORVANE_WALLET_WALLETRECORD_H

#include "primitives/streams.h"
#include "util/uint256.h"
#include "wallet/wallet.h"

#include <string>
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

// Takes one record into pwallet and wss. strType gets the record's type as far as it was read; strErr a message
// for the log, also on success. False for a record that cannot be read or does not fit the wallet (a damaged key, a
// transaction whose hash is not its key); nothing is thrown.
bool ReadKeyValue(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss,
                  std::string& strType, std::string& strErr) EXCLUSIVE_LOCKS_REQUIRED(pwallet->cs_walletData);

#endif // CORVANE_WALLET_WALLETRECORD_H
