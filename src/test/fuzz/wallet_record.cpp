// One record of wallet.dat as the wallet loader decodes it: the input holds the record's key and value, each as a
// length-prefixed byte string. Decoded into a fresh wallet without a file; a record either loads or is refused.
#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "node/validation.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "util/clientversion.h"
#include "wallet/wallet.h"
#include "wallet/walletrecord.h"

static void Initialize()
{
    SelectParams("regtest");
    ECC_Start();
    static const ECCVerifyHandle verifyHandle;
}

FUZZ_TARGET_INIT(wallet_record, Initialize)
{
    CDataStream ss(data, data + size, SERIALIZE_DISK, CLIENT_VERSION);
    std::vector<unsigned char> vchKey, vchValue;
    if (!fuzz::TryRead(ss, vchKey) || !fuzz::TryRead(ss, vchValue)) return;
    CDataStream ssKey(vchKey, SERIALIZE_DISK, CLIENT_VERSION);
    CDataStream ssValue(vchValue, SERIALIZE_DISK, CLIENT_VERSION);

    CWallet wallet;
    CWalletScanState wss;
    std::string strType, strErr;
    LOCK2(cs_main, wallet.cs_walletData);
    ReadKeyValue(&wallet, ssKey, ssValue, wss, strType, strErr);
}
