// The wallet's key and dump commands: importing private keys, watched addresses, scripts and public keys, proven
// single transactions; revealing a private key; stopping a rescan; and the wallet dump file.
//
// The dump file is text, one line per entry, each ended by "\n":
//   "# Wallet dump created by Corvane <version>"
//   "# * Created on <time>"
//   "# * Best block at time of backup was <height> (<hash>),"
//   "#   mined on <time>"
//   ""
//   [ "# extended private masterkey: <xprv>", "" ]   only with an HD master key the wallet holds
//   "<WIF> <birth time> <tag> # addr=<address>[ hdkeypath=<path>]"   one per key, by birth time then key id
//   ""
//   "# End of dump"
// Times are "YYYY-MM-DDTHH:MM:SSZ" in UTC. The tag is label=<EncodeDumpString(label)> for a key in the address
// book, hdmaster=1, reserve=1 (key pool), inactivehdmaster=1 (a former master, path "m") or change=1. The reader
// skips empty lines and lines starting with "#", and reads only the key, the time and the tags before "#".
#include "rpc/rpcdump.h"

#include "consensus/chainparams.h"
#include "key/base58.h"
#include "key/core_io.h"
#include "key/dstencode.h"
#include "net/merkleblock.h"
#include "node/chainstate.h"
#include "node/validation.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/streams.h"
#include "rpc/protocol.h"
#include "rpc/rpcwallet.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "script/ismine.h"
#include "script/standard.h"
#include "util/atomicfile.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/translation.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <univalue.h>

#include <boost/filesystem/operations.hpp>
#include <boost/variant/get.hpp>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <locale>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// A rescan starts this long before the earliest key time, for blocks whose time runs behind.
const int64_t TIMESTAMP_WINDOW = 7200;
// DecodeDumpTime spells out the same fields in its own format string and tests the closing Z apart
// from them, so a change here has to be made there as well, or dumps can no longer be read back.
const char* const DUMP_TIME_FORMAT = "%Y-%m-%dT%H:%M:%SZ";

// Files and directories the node keeps in its network directory; a dump must never land on one of them.
const char* const NODE_FILES[] = {
    "blocks",          "chainstate",    "database",
    "peers.dat",       "banlist.dat",   "fee_estimates.dat",
    "mempool.dat",     "debug.log",     ".lock",
    "db.log",          ".cookie",       "onion_private_key",
    "reindex.pending", "bootstrap.dat", "bootstrap.dat.old",
};

// The path with every symbolic link of its existing part followed; the path itself when that fails.
fs::path Resolved(const fs::path& path)
{
    // The dump file usually does not exist yet, so plain canonicalisation would fail on it. The
    // weak form follows links in the part that exists and appends the rest normalised. On an error
    // the fallback still removes "." and ".." but follows no links.
    boost::system::error_code ec;
    const fs::path absolute = fs::absolute(path);
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

// Whether path is base or lies inside it, component by component.
bool IsWithin(const fs::path& path, const fs::path& base)
{
    // Comparing whole components keeps similar names apart: /d/blocks/x lies in /d/blocks,
    // /d/blocks2 does not, because its third component differs, and /d does not either, because it
    // runs out first. A path counts as lying within itself.
    auto it = path.begin();
    for (auto itBase = base.begin(); itBase != base.end(); ++itBase, ++it)
        if (it == path.end() || *it != *itBase) return false;
    return true;
}

} // namespace

// Turns a label into one token without blanks, since importwallet splits its lines at spaces: "a
// b%" becomes "a%20b%25". The percent sign is escaped too, so that DecodeDumpString can tell an
// escape from plain text. A '#' may stay, because the reader looks for it only at the start of a
// token and this token starts with "label=".
std::string EncodeDumpString(const std::string& str)
{
    std::string ret;
    for (const unsigned char c : str) {
        if (c <= 32 || c >= 128 || c == '%')
            ret += strprintf("%%%02x", c);
        else
            ret += c;
    }
    return ret;
}

// Reverses EncodeDumpString. A '%' with fewer than two characters after it is no escape and is
// kept as it stands, so "50%" and "%4" come back unchanged.
std::string DecodeDumpString(const std::string& str)
{
    std::string ret;
    for (size_t pos = 0; pos < str.length(); pos++) {
        unsigned char c = str[pos];
        if (c == '%' && pos + 2 < str.length()) {
            // No check of the two digits: what is not a hex digit decodes by the same arithmetic.
            const auto nibble = [](char h) { return ((static_cast<signed char>(h) >> 6) * 9 + (h & 15)) & 0xff; };
            // Shifting a character right by 6 gives 0 for a digit and 1 for a letter of either
            // case, and each letter adds 9 to its low four bits. For "%2a", '2' gives 2 and 'a'
            // (0x61) gives 9 + 1 = 10, which together make 0x2a.
            c = static_cast<unsigned char>((nibble(str[pos + 1]) << 4) | nibble(str[pos + 2]));
            // Together with the loop's own increment this passes over the whole three-character
            // escape.
            pos += 2;
        }
        ret += static_cast<char>(c);
    }
    return ret;
}

std::string EncodeDumpTime(int64_t nTime) { return DateTimeStrFormat(DUMP_TIME_FORMAT, nTime); }

// Gives seconds since the epoch, or 0 when the text does not parse or lacks the Z;
// "1970-01-02T00:00:00Z" gives 86400. The epoch itself also gives 0, so a caller cannot tell the
// two apart. In importwallet a 0 becomes the earliest key time and sends the rescan back to the
// first block.
int64_t DecodeDumpTime(const std::string& str)
{
    std::istringstream iss(str);
    // The classic locale keeps the parse independent of whatever global locale the process has
    // set.
    iss.imbue(std::locale::classic());
    std::tm tm = {};
    iss >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
    if (iss.fail() || iss.get() != 'Z') return 0;
    // timegm reads the fields as UTC. mktime would take them as local time and shift every birth
    // time by the machine's offset.
    return timegm(&tm);
}

// Gathers every path that must not be overwritten, then compares the target with each by resolved
// location and by file identity. The path may name a file that does not exist yet.
bool IsNodeFile(const fs::path& path, const std::string& strWalletFile)
{
    const fs::path pathData = GetDataDir();
    // Without a data directory there is nothing to compare with, so every path counts as no node
    // file.
    if (pathData.empty()) return false;
    std::vector<fs::path> vKept;
    vKept.push_back(pathData / strWalletFile);
    for (const char* pszName : NODE_FILES)
        vKept.push_back(pathData / pszName);
    vKept.push_back(GetPidFile());
    fs::path pathConf(GetArg("-conf"));
    // A relative -conf is taken against GetDataDir(false), not against the GetDataDir() used for
    // the names above, so the two bases must not be merged.
    if (!pathConf.is_complete()) pathConf = GetDataDir(false) / pathConf;
    vKept.push_back(pathConf);

    // Both sides go through Resolved, so a link in the dump path or in the data directory's own
    // path cannot hide that they meet.
    const fs::path target = Resolved(path);
    // With the error_code overloads a file that cannot be examined counts as no match instead of
    // throwing out of the check.
    boost::system::error_code ec;
    for (const fs::path& kept : vKept) {
        // Containment rather than equality, so that a dump inside a kept directory such as blocks
        // is refused as well. For a plain file the test comes down to equality. It also works for
        // kept files that do not exist yet.
        if (IsWithin(target, Resolved(kept))) return true;
        // A hard link names the same file under another name.
        if (fs::is_regular_file(kept, ec) && fs::exists(target, ec) && fs::equivalent(target, kept, ec)) return true;
    }
    return false;
}

// Decides on refusal first, then looks at the directory, and only then writes, so a refused path
// is never touched. Each result other than OK leaves a reason in strError.
DumpWriteResult WriteDumpFile(const fs::path& path, const std::string& strContents, const std::string& strWalletFile,
                              std::string& strError)
{
    // The temporary file beside the target is opened and truncated too, so it must not reach a kept file either.
    const fs::path pathTemp = path.string() + ".new";
    if (IsNodeFile(path, strWalletFile) || IsNodeFile(pathTemp, strWalletFile)) {
        strError = path.string() + " is a file the node keeps";
        return DumpWriteResult::REFUSED;
    }
    boost::system::error_code ec;
    // Made absolute first because a bare name such as "test" has an empty parent path, which would
    // fail the directory test. It then refers to the process's working directory.
    fs::path dir = fs::absolute(path).parent_path();
    // Catches a missing directory or a target that is itself a directory before the write, so the
    // caller reports a bad argument and not a failed write.
    if (!fs::is_directory(dir, ec) || fs::is_directory(path, ec)) {
        strError = "cannot open " + path.string();
        return DumpWriteResult::CANNOT_OPEN;
    }
    if (!ReplaceFileAtomic(path, strContents.data(), strContents.size(), &strError, true)) {
        // The two failures are told apart by the first 13 characters of the message, the length of
        // "cannot create". Rewording that message in ReplaceFileAtomic would turn CANNOT_OPEN into
        // WRITE_FAILED here, and with it the error code dumpwallet sends.
        return strError.compare(0, 13, "cannot create") == 0 ? DumpWriteResult::CANNOT_OPEN
                                                             : DumpWriteResult::WRITE_FAILED;
    }
    return DumpWriteResult::OK;
}

namespace {

// A pruned node has deleted old blocks and cannot scan them again. The import commands call this
// before they change the wallet, so a refused request leaves nothing half imported.
void ThrowIfRescanPruned(bool fRescan)
{
    if (fRescan && fPruneMode) throw JSONRPCError(RPCERR_WALLET, "Rescan is disabled in pruned mode");
}

// Covers the whole chain because the single imports carry no birth time to start from;
// importwallet has times and picks a later block. The caller holds cs_main for the full length of
// the scan.
void RescanFromGenesis(CWallet& wallet) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    wallet.ScanForWalletTransactions(chainActive.Genesis(), true);
}

// Declared ahead because ImportScript and ImportAddress call each other. The recursion is one
// level deep: ImportAddress passes false for fIsRedeemScript, and only true leads back to it.
void ImportAddress(CWallet& wallet, const CTxDestination& dest, const std::string& strLabel)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData);

// Watches one output script. With fIsRedeemScript set it also stores the script under its hash and
// watches the P2SH address made from it. An import that repeats an earlier one succeeds and just
// sets the label again.
void ImportScript(CWallet& wallet, const CScript& script, const std::string& strLabel, bool fIsRedeemScript)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData)
{
    // Watching is for scripts the wallet cannot spend, so a spendable one is an error. A redeem
    // script is not tested itself; its P2SH output script meets this test in the nested call.
    if (!fIsRedeemScript && ::IsMine(wallet, script) == MINE_SPENDABLE)
        throw JSONRPCError(RPCERR_WALLET, "The wallet already contains the private key for this address or script");

    // A new script changes which outputs count as the wallet's, so amounts cached under the old
    // set must be reckoned again.
    wallet.MarkDirty();
    // Asking first whether the script is already watched makes a duplicate pass as success; only a
    // failed addition throws.
    if (!wallet.HaveWatchOnly(script) && !wallet.AddWatchOnly(script))
        throw JSONRPCError(RPCERR_WALLET, "Error adding address to wallet");

    // A P2SH output shows only the hash of its script. The wallet therefore needs the script
    // itself, stored under CScriptID, to see what such an output asks for, as well as the address
    // to watch for.
    if (fIsRedeemScript) {
        if (!wallet.HaveCScript(CScriptID(script)) && !wallet.AddCScript(script))
            throw JSONRPCError(RPCERR_WALLET, "Error adding p2sh redeemScript to wallet");
        ImportAddress(wallet, CScriptID(script), strLabel);
    } else {
        // A script that matches no address form is still watched, but it has no destination to
        // file a label under, so the label is dropped.
        CTxDestination destination;
        if (ExtractDestination(script, destination)) wallet.SetAddressBook(destination, strLabel, "receive");
    }
}

void ImportAddress(CWallet& wallet, const CTxDestination& dest, const std::string& strLabel)
{
    ImportScript(wallet, GetScriptForDestination(dest), strLabel, false);
    if (IsValidDestination(dest)) wallet.SetAddressBook(dest, strLabel, "receive");
}

// Adds a private key and its label, then scans for its history if asked. Everything that can be
// wrong with the arguments is checked before the wallet changes.
UniValue importprivkey(const UniValue& params, CWallet& wallet)
{
    // Each command that needs both locks takes cs_main before cs_walletData. Reversing the order
    // in one of them could deadlock against the others.
    LOCK2(cs_main, wallet.cs_walletData);
    EnsureWalletIsUnlocked(wallet);

    const std::string strSecret = params[0].get_str();
    const std::string strLabel = params[1].get_str();
    const bool fRescan = params[2].get_bool();
    ThrowIfRescanPruned(fRescan);

    CCorvaneSecret vchSecret;
    if (!vchSecret.SetString(strSecret))
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid private key encoding");
    // Text that decodes well can still hold a number that is zero or beyond the curve's order, so
    // validity is a separate test with its own message.
    const CKey key = vchSecret.GetKey();
    if (!key.IsValid()) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
    const CPubKey pubkey = key.GetPubKey();
    // Confirms that the derived public key really belongs to the private one before anything is
    // filed under its id.
    if (!key.VerifyPubKey(pubkey))
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
    const CKeyID vchAddress = pubkey.GetID();

    wallet.MarkDirty();
    // The label is set before the test for a known key, so importing a key the wallet already
    // holds changes its label and returns, without a rescan even when one was asked for.
    wallet.SetAddressBook(vchAddress, strLabel, "receive");
    if (wallet.HaveKey(vchAddress)) return NullUniValue;

    // The key's history is unknown: a creation time of 1 makes every later rescan cover the whole chain.
    CKeyMetadata meta(1);
    wallet.LoadKeyMetadata(pubkey, meta);
    if (!wallet.AddKeyPubKey(key, pubkey)) throw JSONRPCError(RPCERR_WALLET, "Error adding key to wallet");
    wallet.SetEarliestKeyTime(1);
    if (fRescan) RescanFromGenesis(wallet);
    return NullUniValue;
}

UniValue importaddress(const UniValue& params, CWallet& wallet)
{
    const std::string strLabel = params[1].get_str();
    const bool fRescan = params[2].get_bool();
    ThrowIfRescanPruned(fRescan);
    const bool fP2SH = params[3].get_bool();

    LOCK2(cs_main, wallet.cs_walletData);
    const std::string& strAddress = params[0].get_str();
    // Address first, hex second: text that decodes as an address is never tried as a script.
    const CTxDestination dest = DecodeDestination(strAddress);
    if (IsValidDestination(dest)) {
        // An address holds only a hash, and the P2SH form has to be built from the script itself.
        if (fP2SH)
            throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY,
                               "Cannot use the p2sh flag with an address - use a script instead");
        ImportAddress(wallet, dest, strLabel);
    } else if (IsHex(strAddress)) {
        const std::vector<unsigned char> data(ParseHex(strAddress));
        ImportScript(wallet, CScript(data.begin(), data.end()), strLabel, fP2SH);
    } else {
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Corvane address or script");
    }

    if (fRescan) {
        RescanFromGenesis(wallet);
        // Runs after the scan, so that it also covers the transactions the scan has just added.
        wallet.ReacceptWalletTransactions();
    }
    return NullUniValue;
}

// Watches a public key through both output forms that pay it directly. The key is checked before
// the locks are taken, as that needs no wallet state.
UniValue importpubkey(const UniValue& params, CWallet& wallet)
{
    const std::string strLabel = params[1].get_str();
    const bool fRescan = params[2].get_bool();
    ThrowIfRescanPruned(fRescan);

    const std::string& strPubKey = params[0].get_str();
    if (!IsHex(strPubKey)) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Pubkey must be a hex string");
    const std::vector<unsigned char> data(ParseHex(strPubKey));
    const CPubKey pubKey(data.begin(), data.end());
    // Full validity means that the bytes are a point on the curve and not just of the right length
    // and prefix.
    if (!pubKey.IsFullyValid()) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Pubkey is not a valid public key");

    LOCK2(cs_main, wallet.cs_walletData);
    // The first import covers outputs that pay the key's hash, the second those that carry the raw
    // key. The address alone would miss the second kind, since its script is a different one.
    ImportAddress(wallet, pubKey.GetID(), strLabel);
    ImportScript(wallet, GetScriptForRawPubKey(pubKey), strLabel, false);
    if (fRescan) {
        RescanFromGenesis(wallet);
        wallet.ReacceptWalletTransactions();
    }
    return NullUniValue;
}

UniValue dumpprivkey(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    EnsureWalletIsUnlocked(wallet);

    const std::string strAddress = params[0].get_str();
    const CTxDestination dest = AddressFromValue(params[0]);
    // The pointer form of boost::get gives null when the destination is of another type, such as a
    // script hash; the reference form would throw boost::bad_get instead of a JSON-RPC error.
    const CKeyID* keyID = boost::get<CKeyID>(&dest);
    if (!keyID) throw JSONRPCError(RPCERR_TYPE, "Address does not refer to a key");
    CKey vchSecret;
    // Fails for an address the wallet merely watches, since it then has no private key to reveal.
    if (!wallet.GetKey(*keyID, vchSecret))
        throw JSONRPCError(RPCERR_WALLET, "Private key for address " + strAddress + " is not known");
    return CCorvaneSecret(vchSecret).ToString();
}

// Returns true only to a call that places the request; false means that no rescan is running or
// that one has already been asked to stop.
UniValue abortrescan(const UniValue&, CWallet& wallet)
{
    // No lock: the rescan to stop holds both.
    if (!wallet.fRescanRunning || wallet.fRescanAbortRequested) return false;
    // This is only a request. The call returns at once and does not wait for the scan to end.
    wallet.fRescanAbortRequested = true;
    return true;
}

// Adds one transaction on the strength of a merkle proof, without reading its block. The proof
// must lead to the root in its header, the header must belong to the active chain, and the
// transaction must be among the proven ones.
UniValue importprunedfunds(const UniValue& params, CWallet& wallet)
{
    CTransaction tx;
    if (!DecodeHexTx(tx, params[0].get_str())) throw JSONRPCError(RPCERR_DESERIALIZATION, "TX decode failed");
    const uint256 hashTx = tx.GetHash();

    CDataStream ssMB(ParseHexV(params[1], "proof"), SERIALIZE_NETWORK, PROTOCOL_VERSION);
    CMerkleBlock merkleBlock;
    ssMB >> merkleBlock;

    std::vector<uint256> vMatch;
    std::vector<unsigned int> vIndex;
    // ExtractMatches rebuilds the root from the partial tree and fills both vectors on the way.
    // Their contents mean nothing until that root equals the one in the header.
    if (merkleBlock.tree.ExtractMatches(vMatch, vIndex) != merkleBlock.blockHeader.hashMerkleRoot)
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Something wrong with merkleblock");

    const uint256 hashBlock = merkleBlock.blockHeader.GetHash();
    int nPosInBlock = -1;
    {
        // Anybody can make up a header with a fitting root. Finding its hash in the active chain
        // is what ties the proof to a block this node has accepted.
        LOCK(cs_main);
        const CBlockIndex* pindex = LookupBlockIndex(hashBlock);
        if (!pindex || !chainActive.Contains(pindex))
            throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found in chain");
        const auto it = std::find(vMatch.begin(), vMatch.end(), hashTx);
        if (it == vMatch.end())
            throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Transaction given doesn't exist in proof");
        // vMatch and vIndex run in parallel: when the transaction is vMatch[1] and vIndex is {2,
        // 5}, its position in the block is 5.
        nPosInBlock = static_cast<int>(vIndex[it - vMatch.begin()]);
    }

    CWalletTx wtx(&wallet, tx);
    // The block's hash and the position come from the proof, because a pruned node may no longer
    // have the block to look them up in.
    wtx.hashInBlock = hashBlock;
    wtx.nPosInBlock = nPosInBlock;

    LOCK2(cs_main, wallet.cs_walletData);
    // The address or script has to be in the wallet beforehand; this command adds a transaction
    // and never a key or script.
    if (!wallet.IsMine(tx))
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "No addresses in wallet correspond to included transaction");
    // A wallet without a file leaves the pointer null, and AddToWallet gets that null in place of
    // a database.
    std::unique_ptr<CWalletDB> pwalletdb;
    if (wallet.HasWalletFile()) pwalletdb.reset(new CWalletDB(wallet.GetWalletFileName(), "r+", false));
    if (!wallet.AddToWallet(wtx, false, pwalletdb.get()))
        throw JSONRPCError(RPCERR_WALLET, "Error adding transaction to wallet");
    return NullUniValue;
}

UniValue removeprunedfunds(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    uint256 hash;
    // No parse result is checked here, so a mistyped id shows up below as a transaction the wallet
    // does not have.
    hash.SetHex(params[0].get_str());
    std::vector<uint256> vHash{hash};
    std::vector<uint256> vHashOut;
    if (wallet.ZapSelectTx(vHash, vHashOut) != WALLET_LOAD_OK)
        throw JSONRPCError(RPCERR_INTERNAL, "Could not properly delete the transaction.");
    // A successful status with an empty result list means that nothing matched the id, which is
    // reported apart from a failed deletion.
    if (vHashOut.empty()) throw JSONRPCError(RPCERR_INTERNAL, "Transaction does not exist in wallet.");
    return NullUniValue;
}

// The tag of a key line: the first of the key's roles that applies.
std::string KeyTag(const CWallet& wallet, const CKeyID& keyid, const CKeyID& idMaster,
                   const std::set<CKeyID>& setKeyPool, const CKeyMetadata& meta)
{
    // The order decides for keys with several roles: a labelled key from the pool is written as
    // label=, which makes importwallet restore its address book entry, where reserve=1 would
    // suppress it. The "m" test comes after the current master's, so it finds only former ones.
    CAddressBookData data;
    if (wallet.GetAddressBookEntry(keyid, data)) return "label=" + EncodeDumpString(data.strLabel);
    if (keyid == idMaster) return "hdmaster=1";
    if (setKeyPool.count(keyid)) return "reserve=1";
    if (meta.strKeyPath == "m") return "inactivehdmaster=1";
    return "change=1";
}

// Builds the whole dump as a string and writes no file. It holds private keys in clear text, so
// the result should go nowhere but to the dump file.
std::string DumpText(const CWallet& wallet) EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData)
{
    std::map<CKeyID, int64_t> mapKeyBirth;
    wallet.GetKeyBirthTimes(mapKeyBirth);
    std::set<CKeyID> setKeyPool;
    wallet.GetAllReserveKeys(setKeyPool);

    std::vector<std::pair<int64_t, CKeyID>> vKeyBirth;
    // Time goes first in the pair so that the sort orders by birth and falls back to the key id on
    // a tie: (100, B), (50, C), (100, A) comes out as C, A, B.
    for (const auto& entry : mapKeyBirth)
        vKeyBirth.emplace_back(entry.second, entry.first);
    std::sort(vKeyBirth.begin(), vKeyBirth.end());

    std::ostringstream file;
    file << strprintf("# Wallet dump created by Corvane %s\n", CLIENT_BUILD);
    file << strprintf("# * Created on %s\n", EncodeDumpTime(GetTime()));
    // The tip is dereferenced here and below, so the chain must hold at least its first block.
    file << strprintf("# * Best block at time of backup was %i (%s),\n", chainActive.Height(),
                      chainActive.Tip()->GetBlockHash().ToString());
    file << strprintf("#   mined on %s\n", EncodeDumpTime(chainActive.Tip()->GetBlockTime()));
    file << "\n";

    const CKeyID idMaster = wallet.KeyPool().GetHDChain().idHDMasterKey;
    CKey keyMaster;
    if (!idMaster.IsNull() && wallet.GetKey(idMaster, keyMaster)) {
        CExtKey masterKey;
        // The stored key serves as the BIP32 seed, so the printed extended key is derived from it
        // and is not the same key in another encoding.
        masterKey.SetMaster(keyMaster.begin(), keyMaster.size());
        file << "# extended private masterkey: " << EncodeExtKey(masterKey, Params()) << "\n\n";
    }

    for (const auto& entry : vKeyBirth) {
        const CKeyID& keyid = entry.second;
        CKey key;
        // An id without an available private key gets no line, and the rest of the dump goes on.
        if (!wallet.GetKey(keyid, key)) continue;
        CKeyMetadata meta;
        wallet.GetKeyMetadata(keyid, meta);
        file << strprintf("%s %s %s # addr=%s", CCorvaneSecret(key).ToString(), EncodeDumpTime(entry.first),
                          KeyTag(wallet, keyid, idMaster, setKeyPool, meta), EncodeDestination(keyid));
        // The address and the path stand behind the "#" and are for human readers; importwallet
        // stops at that token.
        if (!meta.strKeyPath.empty()) file << " hdkeypath=" << meta.strKeyPath;
        file << "\n";
    }
    file << "\n";
    file << "# End of dump\n";
    return file.str();
}

UniValue dumpwallet(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    EnsureWalletIsUnlocked(wallet);

    const std::string strFile = params[0].get_str();
    // Every key in clear text: built in memory, then written whole with owner-only access.
    const std::string strText = DumpText(wallet);
    std::string strError;
    // The switch has no default, so a compiler can warn when a new result is left out.
    // WRITE_FAILED leaves the switch for the general error after it, the one message that passes
    // strError on.
    switch (WriteDumpFile(strFile, strText, wallet.GetWalletFileName(), strError)) {
    case DumpWriteResult::OK:
        return NullUniValue;
    case DumpWriteResult::REFUSED:
        throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Cannot write wallet dump over a file the node keeps: " + strFile);
    case DumpWriteResult::CANNOT_OPEN:
        throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Cannot open wallet dump file");
    case DumpWriteResult::WRITE_FAILED:
        break;
    }
    throw JSONRPCError(RPCERR_MISC, "Error writing wallet dump file: " + strError);
}

// Reads a dump line by line, adds the keys the wallet lacks, then scans once from a block chosen
// by the earliest birth time among them. A line that yields no usable key is passed over without
// an error.
UniValue importwallet(const UniValue& params, CWallet& wallet)
{
    // This command always rescans and offers no way to skip it, so a pruned node refuses it
    // outright.
    if (fPruneMode) throw JSONRPCError(RPCERR_WALLET, "Importing wallets is disabled in pruned mode");

    LOCK2(cs_main, wallet.cs_walletData);
    EnsureWalletIsUnlocked(wallet);

    std::ifstream file(params[0].get_str().c_str(), std::ios::in | std::ios::ate | std::ios::binary);
    if (!file.is_open()) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Cannot open wallet dump file");
    // The file was opened at its end, so the position is its size. At least 1 is used because the
    // size is a divisor for the progress below, and an empty file would give 0.
    const int64_t nFilesize = std::max<int64_t>(1, file.tellg());
    file.seekg(0, file.beg);

    // Starts at the tip's time and only moves back, so a file that adds no key leads to a scan of
    // just the latest blocks.
    int64_t nTimeBegin = chainActive.Tip()->GetBlockTime();
    bool fGood = true;

    wallet.NotifyWalletProgress(_("Importing..."), 0);
    while (file.good()) {
        // Progress stays within 1 to 99, leaving 0 and 100 for the start and the end: position 500
        // of 2000 gives 25, and position 0 gives 1.
        const int64_t nPos = std::max<int64_t>(0, file.tellg());
        wallet.NotifyWalletProgress(
            "", std::max(1, std::min(99, static_cast<int>(static_cast<double>(nPos) / nFilesize * 100))));
        std::string line;
        std::getline(file, line);
        if (line.empty() || line[0] == '#') continue;

        std::vector<std::string> vstr;
        // Splits at every single blank, so "K T label=a # addr=x" gives five tokens. Two blanks in
        // a row give an empty token, which matches no tag and does no harm after the time, but
        // before it would push the time out of place.
        size_t nStart = 0;
        while (true) {
            const size_t nBlank = line.find(' ', nStart);
            vstr.push_back(line.substr(nStart, nBlank == std::string::npos ? std::string::npos : nBlank - nStart));
            if (nBlank == std::string::npos) break;
            nStart = nBlank + 1;
        }
        if (vstr.size() < 2) continue;

        CCorvaneSecret vchSecret;
        if (!vchSecret.SetString(vstr[0])) continue;
        const CKey key = vchSecret.GetKey();
        // A secret outside the curve's range reads as text but is no key: skipped like unreadable text.
        if (!key.IsValid()) continue;
        const CPubKey pubkey = key.GetPubKey();
        if (!key.VerifyPubKey(pubkey)) continue;
        const CKeyID keyid = pubkey.GetID();
        // A key already present keeps its label and creation time, and its birth time does not
        // move the start of the rescan.
        if (wallet.HaveKey(keyid)) {
            LogPrintf("Skipping import of %s (key already present)\n", EncodeDestination(keyid));
            continue;
        }

        const int64_t nTime = DecodeDumpTime(vstr[1]);
        std::string strLabel;
        bool fLabel = true;
        // Tags start at the third token and end at "#". A later tag overrides an earlier one, so
        // label= after change=1 still makes an entry. With neither of the two suppressing tags and
        // no label, the key is entered under an empty label.
        for (size_t nStr = 2; nStr < vstr.size(); nStr++) {
            if (vstr[nStr].compare(0, 1, "#") == 0) break;
            if (vstr[nStr] == "change=1" || vstr[nStr] == "reserve=1") fLabel = false;
            if (vstr[nStr].compare(0, 6, "label=") == 0) {
                // Skips the six characters of "label=" and undoes the escapes: "label=my%20shop"
                // gives "my shop".
                strLabel = DecodeDumpString(vstr[nStr].substr(6));
                fLabel = true;
            }
        }

        LogPrintf("Importing %s...\n", EncodeDestination(keyid));
        // The creation time goes in first, so that the key's record carries it.
        wallet.LoadKeyMetadata(pubkey, CKeyMetadata(nTime));
        if (!wallet.AddKeyPubKey(key, pubkey)) {
            // One failed key does not stop the import. The others are still added and scanned for,
            // and the error is thrown at the very end.
            fGood = false;
            continue;
        }
        if (fLabel) wallet.SetAddressBook(keyid, strLabel, "receive");
        nTimeBegin = std::min(nTimeBegin, nTime);
    }
    file.close();
    wallet.NotifyWalletProgress("", 100);

    // Start at the newest block at least TIMESTAMP_WINDOW older than the earliest key, or at the first block.
    const CBlockIndex* pindex = chainActive.Tip();
    // With an earliest key time of 1000000 the walk stops at the first block whose time is 992800
    // or less. The test on pprev keeps pindex from becoming null, which the code below relies on.
    while (pindex && pindex->pprev && pindex->GetBlockTime() > nTimeBegin - TIMESTAMP_WINDOW)
        pindex = pindex->pprev;

    const int64_t nEarliest = wallet.GetEarliestKeyTime();
    // The wallet's earliest key time may only move back, as older keys still need their range; 0
    // counts as not set.
    if (nEarliest == 0 || nEarliest > nTimeBegin) wallet.SetEarliestKeyTime(nTimeBegin);

    // Both ends count: with the tip at 100 and the start at 90, eleven blocks are scanned.
    LogPrintf("Rescanning last %i blocks\n", chainActive.Height() - pindex->nHeight + 1);
    wallet.ScanForWalletTransactions(pindex, false);
    wallet.MarkDirty();

    // Thrown only after the scan, so the keys that were added stay in the wallet with their
    // transactions found.
    if (!fGood) throw JSONRPCError(RPCERR_WALLET, "Error adding some keys to wallet");
    return NullUniValue;
}

// The arguments and the note the three import commands share: a label for what they add, and whether to look for
// its transactions in the chain.
const CRPCArg ARG_IMPORT_LABEL{"label", UniValue::VNULL, false, "\"\"",
                               "2. \"label\"            (string, optional, default=\"\") An optional label\n"};
// The three handlers that share this argument read params[2] with get_bool and no null test, so
// they rely on the default given here being filled in when the argument is left out.
const CRPCArg ARG_IMPORT_RESCAN{
    "rescan", UniValue::VNULL, false, "true",
    "3. rescan               (boolean, optional, default=true) Rescan the wallet for transactions\n"};
const std::string RESCAN_NOTE = "\nNote: This call can take minutes to complete if rescan is true.\n";

// The examples of the two watch-only imports: strWhat (with rescan), then with a label and without rescan.
std::string WatchImportExamples(const std::string& strMethod, const std::string& strWhat, const std::string& strArg)
{
    // strArg must arrive with its own quotes. Given "\"myscript\"", the command line example reads
    // "myscript" "testing" false, and the JSON-RPC one has the same values separated by commas.
    return "\nExamples:\n"
           "\nImport " +
           strWhat + " with rescan\n" + HelpExampleCli(strMethod, strArg) + "\nImport using a label without rescan\n" +
           HelpExampleCli(strMethod, strArg + " \"testing\" false") + "\nAs a JSON-RPC call\n" +
           HelpExampleRpc(strMethod, strArg + ", \"testing\", false");
}

} // namespace

// Returns a reference to a table that is built on the first call and lives until the program ends.
// It copies the file-level argument constants above, so it must not be called while other files'
// static objects are still being set up.
const std::vector<CRPCCommand>& WalletDumpCommands()
{
    // The order of each argument list is the order of the params indexes its handler reads, so an
    // argument cannot be moved here without changing the handler too.
    static const std::vector<CRPCCommand> vCommands = {
        {"wallet",
         "abortrescan",
         false,
         &abortrescan,
         "",
         "\nStops current wallet rescan triggered e.g. by an importprivkey call.\n",
         {},
         "",
         "\nExamples:\n"
         "\nImport a private key\n" +
             HelpExampleCli("importprivkey", "\"mykey\"") + "\nAbort the running wallet rescan\n" +
             HelpExampleCli("abortrescan", "") + "\nAs a JSON-RPC call\n" + HelpExampleRpc("abortrescan", "")},
        {"wallet",
         "dumpprivkey",
         true,
         &dumpprivkey,
         " \"corvaneaddress\"",
         "\nReveals the private key corresponding to 'corvaneaddress'.\n"
         "Then the importprivkey can be used with this output\n",
         {{"corvaneaddress", UniValue::VNULL, true, "",
           "1. \"corvaneaddress\"   (string, required) The corvane address for the private key\n"}},
         "\nResult:\n"
         "\"key\"                (string) The private key\n",
         "\nExamples:\n" + HelpExampleCli("dumpprivkey", "\"myaddress\"") +
             HelpExampleCli("importprivkey", "\"mykey\"") + HelpExampleRpc("dumpprivkey", "\"myaddress\"")},
        {"wallet",
         "dumpwallet",
         true,
         &dumpwallet,
         " \"filename\"",
         "\nDumps all wallet keys in a human-readable format.\n"
         "The file is readable by its owner only; it never replaces a file of the node.\n",
         {{"filename", UniValue::VNULL, true, "", "1. \"filename\"    (string, required) The filename\n"}},
         "",
         HelpExamples("dumpwallet", "\"test\"")},
        {"wallet",
         "importaddress",
         true,
         &importaddress,
         " \"address\" ( \"label\" rescan p2sh )",
         "\nAdds a script (in hex) or address that can be watched as if it were in your wallet but cannot be used "
         "to spend.\n",
         {
             {"script", UniValue::VNULL, true, "",
              "1. \"script\"           (string, required) The hex-encoded script (or address)\n"},
             ARG_IMPORT_LABEL,
             ARG_IMPORT_RESCAN,
             {"p2sh", UniValue::VNULL, false, "false",
              "4. p2sh                 (boolean, optional, default=false) Add the P2SH version of the script as "
              "well\n"},
         },
         RESCAN_NOTE + "If you have the full public key, you should call importpubkey instead of this.\n",
         WatchImportExamples("importaddress", "a script", "\"myscript\"")},
        {"wallet",
         "importprivkey",
         true,
         &importprivkey,
         " \"corvaneprivkey\" ( \"label\" rescan )",
         "\nAdds a private key (as returned by dumpprivkey) to your wallet.\n",
         {
             {"corvaneprivkey", UniValue::VNULL, true, "",
              "1. \"corvaneprivkey\"   (string, required) The private key (see dumpprivkey)\n"},
             ARG_IMPORT_LABEL,
             ARG_IMPORT_RESCAN,
         },
         RESCAN_NOTE,
         "\nExamples:\n"
         "\nDump a private key\n" +
             HelpExampleCli("dumpprivkey", "\"myaddress\"") + "\nImport the private key with rescan\n" +
             HelpExampleCli("importprivkey", "\"mykey\"") + "\nImport using a label and without rescan\n" +
             HelpExampleCli("importprivkey", "\"mykey\" \"testing\" false") + "\nAs a JSON-RPC call\n" +
             HelpExampleRpc("importprivkey", "\"mykey\", \"testing\", false")},
        {"wallet",
         "importprunedfunds",
         true,
         &importprunedfunds,
         "",
         "\nImports funds without rescan. Corresponding address or script must previously be "
         "included in wallet. Aimed towards pruned wallets. The end-user is responsible to "
         "import additional transactions that subsequently spend the imported outputs or "
         "rescan after the point in the blockchain the transaction is included.\n",
         {
             {"rawtransaction", UniValue::VNULL, true, "",
              "1. \"rawtransaction\" (string, required) A raw transaction in hex funding an "
              "already-existing address in wallet\n"},
             {"txoutproof", UniValue::VNULL, true, "",
              "2. \"txoutproof\"     (string, required) The hex output from gettxoutproof that "
              "contains the transaction\n"},
         },
         "",
         ""},
        {"wallet",
         "importpubkey",
         true,
         &importpubkey,
         " \"pubkey\" ( \"label\" rescan )",
         "\nAdds a public key (in hex) that can be watched as if it were in your wallet but cannot be used to "
         "spend.\n",
         {
             {"pubkey", UniValue::VNULL, true, "",
              "1. \"pubkey\"           (string, required) The hex-encoded public key\n"},
             ARG_IMPORT_LABEL,
             ARG_IMPORT_RESCAN,
             // Accepted and ignored.
             {"unused", UniValue::VNULL, false},
         },
         RESCAN_NOTE,
         WatchImportExamples("importpubkey", "a public key", "\"mypubkey\"")},
        {"wallet",
         "importwallet",
         true,
         &importwallet,
         " \"filename\"",
         "\nImports keys from a wallet dump file (see dumpwallet).\n",
         {{"filename", UniValue::VNULL, true, "", "1. \"filename\"    (string, required) The wallet file\n"}},
         "",
         "\nExamples:\n"
         "\nDump the wallet\n" +
             HelpExampleCli("dumpwallet", "\"test\"") + "\nImport the wallet\n" +
             HelpExampleCli("importwallet", "\"test\"") + "\nImport using the json rpc call\n" +
             HelpExampleRpc("importwallet", "\"test\"")},
        {"wallet",
         "removeprunedfunds",
         true,
         &removeprunedfunds,
         " \"txid\"",
         "\nDeletes the specified transaction from the wallet. Meant for use with pruned wallets and as a "
         "companion to importprunedfunds. This will effect wallet balances.\n",
         {{"txid", UniValue::VNULL, true, "",
           "1. \"txid\"           (string, required) The hex-encoded id of the transaction you are deleting\n"}},
         "",
         "\nExamples:\n" +
             HelpExampleCli("removeprunedfunds",
                            "\"a8d0c0184dde994a09ec054286f1ce581bebf46446a512166eae7628734ea0a5\"") +
             "\nAs a JSON-RPC call\n" +
             HelpExampleRpc("removeprunedfunds",
                            "\"a8d0c0184dde994a09ec054286f1ce581bebf46446a512166eae7628734ea0a5\"")},
    };
    return vCommands;
}
