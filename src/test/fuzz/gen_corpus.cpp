// Writes the seed corpus of the fuzz targets: a few valid inputs per target, made from the node's own objects (the
// regtest genesis block, the committed test chain of test/functional/data, keys made here) and serialized by the
// node's own writers, so that the fuzzer starts from inputs that reach deep into each reader.
//
//   gen_corpus SOURCE_DIR OUTPUT_DIR     writes OUTPUT_DIR/<target>/<seed name> (src/test/fuzz/corpus)
#include "test/fuzz/fixture_chain.h"
#include "test/fuzz/fuzz.h"
#include "test/fuzz/script_spend.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "key/base58.h"
#include "key/cashaddrenc.h"
#include "net/addrdb.h"
#include "net/addrman.h"
#include "net/banentry.h"
#include "net/blockencodings.h"
#include "net/bloom.h"
#include "net/merkleblock.h"
#include "net/netbase.h"
#include "net/protocol.h"
#include "node/txmempool.h"
#include "node/undo.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/hash.h"
#include "primitives/key.h"
#include "primitives/merkle.h"
#include "primitives/pubkey.h"
#include "script/interpreter.h"
#include "script/sighash.h"
#include "script/standard.h"
#include "util/clientversion.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

namespace fs = boost::filesystem;

namespace {

// Fills the output tree in a single pass. main selects regtest, starts the elliptic-curve code,
// reads the test chain, and makes one compressed key and one sample spend that the group functions
// take as arguments. Those functions turn objects into bytes through Net, Disk or a stream filled
// by hand, join pieces with Cat, and end in WriteSeed, which puts the file under g_pathOut. So
// g_pathOut has to be set before the first write, and the network chosen before the first use of
// Params(). The groups read nothing from one another, so their order is free.
fs::path g_pathOut;

// A failed write ends the program with status 1, so an incomplete corpus is not mistaken for a
// finished one. A seed that already exists under the name is overwritten; files under other names
// stay as they are.
void WriteSeed(const std::string& strTarget, const std::string& strName, const fuzz::Bytes& vch)
{
    const fs::path dir = g_pathOut / strTarget;
    fs::create_directories(dir);
    FILE* file = std::fopen((dir / strName).string().c_str(), "wb");
    // The null test comes first, so fwrite is not reached without a file. An empty vch compares 0
    // with 0 and leaves an empty seed.
    if (file == nullptr || std::fwrite(vch.data(), 1, vch.size(), file) != vch.size()) {
        std::cerr << "cannot write " << (dir / strName).string() << "\n";
        std::exit(1);
    }
    std::fclose(file);
}

// Writes the characters alone, with no length in front and no terminating zero, so the seed can be
// read and edited as plain text.
void WriteText(const std::string& strTarget, const std::string& strName, const std::string& str)
{
    WriteSeed(strTarget, strName, fuzz::Bytes(str.begin(), str.end()));
}

// Containers get their length in front: Net of 32 bytes gives 33, the first being 0x20. Scripts
// and byte strings joined with Cat rely on this to be split again.
template <typename T> fuzz::Bytes Net(const T& obj)
{
    return fuzz::Serialized(obj, SERIALIZE_NETWORK, PROTOCOL_VERSION);
}
// The stored form, under the same stream type and version that the fee_estimates target opens its
// files with.
template <typename T> fuzz::Bytes Disk(const T& obj) { return fuzz::Serialized(obj, SERIALIZE_DISK, CLIENT_VERSION); }

// Takes a by value, so the caller's buffer keeps its content. Nothing marks the seam, so the
// reader must know from the format where the first part ends.
fuzz::Bytes Cat(fuzz::Bytes a, const fuzz::Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A block-file record: message start, size, block.
fuzz::Bytes Record(const CBlock& block)
{
    // Serialized ahead of the header because the header states this length.
    const fuzz::Bytes vchBlock = Disk(block);
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    // Four bytes of message start and four of size put the block at offset 8 of its record, the
    // offset that the index entries below use. The size counts the block alone.
    ss << FLATDATA(Params().MessageStart()) << static_cast<uint32_t>(vchBlock.size());
    return Cat(fuzz::Bytes(ss.begin(), ss.end()), vchBlock);
}

// A whole framed message with its checksum.
fuzz::Bytes Frame(const std::string& strCommand, const fuzz::Bytes& vchPayload)
{
    CDataStream ss(SERIALIZE_NETWORK, INITIAL_STREAM_VERSION);
    // The header is written with its length now and its checksum patched in below, at a fixed
    // offset inside the bytes already in the stream.
    ss << CMessageHeader(Params().MessageStart(), strCommand.c_str(), vchPayload.size());
#ifdef CORVANE_FUZZING_BUILD_UNSAFE
    // The checksum the fuzz build's node expects.
    unsigned char vchChecksum[CMessageHeader::CHECKSUM_SIZE];
    WriteLE32(vchChecksum, StandInChecksum(vchPayload.begin(), vchPayload.end()));
    std::memcpy(&ss[CMessageHeader::CHECKSUM_OFFSET], vchChecksum, CMessageHeader::CHECKSUM_SIZE);
#else
    const uint256 hash = Hash(vchPayload.begin(), vchPayload.end());
    // The checksum is the first CHECKSUM_SIZE bytes of the payload's hash; an empty payload is
    // hashed the same way.
    std::memcpy(&ss[CMessageHeader::CHECKSUM_OFFSET], hash.begin(), CMessageHeader::CHECKSUM_SIZE);
#endif
    return Cat(fuzz::Bytes(ss.begin(), ss.end()), vchPayload);
}

// Keys from fixed secrets, so that the corpus comes out the same on every run.
CKey NewKey(bool fCompressed)
{
    // The flag picks the label as well as the form of the public key, so the two keys have
    // different secrets and not just different encodings.
    const std::string strSeed = fCompressed ? "compressed" : "uncompressed";
    const uint256 secret = Hash(strSeed.begin(), strSeed.end());
    CKey key;
    key.AssignSecret(secret.begin(), secret.end(), fCompressed);
    return key;
}

// Spends output 0 of txPrev. The result is well formed but not signed: its input script pushes 71
// fixed bytes. Records and StoredBlocks take vout[0] and vout[1] from it by index, so both outputs
// must stay.
CMutableTransaction SampleSpend(const CTransaction& txPrev, const CKey& key)
{
    CMutableTransaction tx;
    tx.nVersion = 1;
    tx.nTime = txPrev.nTime + 100;
    // A sequence one below the maximum keeps the lock time of 10 in force; with 0xffffffff on its
    // one input the transaction would ignore nLockTime.
    tx.vin.emplace_back(COutPoint(txPrev.GetHash(), 0), CScript() << fuzz::Bytes(71, 0x30), 0xfffffffe);
    tx.vout.emplace_back(1000, GetScriptForDestination(key.GetPubKey().GetID()));
    tx.vout.emplace_back(2000, CScript() << OP_RETURN << fuzz::Bytes(8, 0x42));
    tx.nLockTime = 10;
    return tx;
}

// Block i of the vector has height i + 1, since the chain starts on top of genesis; vBlocks[19] is
// height 20 and needs a second transaction. Across all groups the highest index used is 21, so the
// chain must hold at least 22 blocks.
void Records(const std::vector<CBlock>& vBlocks, const CTransaction& txSpend)
{
    const CBlock& genesis = Params().GenesisBlock();
    WriteSeed("transaction", "genesis_coinbase", Net(genesis.vtx[0]));
    WriteSeed("transaction", "spend", Net(txSpend));
    // A CTransaction cannot be changed in place, so the version is set on a mutable copy and a new
    // transaction is built from it.
    CMutableTransaction txV2(txSpend);
    txV2.nVersion = 2;
    WriteSeed("transaction", "version2", Net(CTransaction(txV2)));
    WriteSeed("transaction", "fixture_spend", Net(vBlocks[19].vtx[1]));

    WriteSeed("block", "genesis", Net(genesis));
    WriteSeed("block", "fixture_1", Net(vBlocks[0]));
    WriteSeed("block", "fixture_with_spends", Net(vBlocks[19]));
    WriteSeed("block_header", "genesis", Net(genesis.GetBlockHeader()));
    WriteSeed("block_header", "fixture_1", Net(vBlocks[0].GetBlockHeader()));

    WriteSeed("coins", "fixture_coinbase", Disk(CCoins(vBlocks[0].vtx[0], 1)));
    CCoins coins(vBlocks[19].vtx[1], 20);
    WriteSeed("coins", "fixture_spend", Disk(coins));
    // resize keeps the outputs already there and fills up to 20: with two present, indexes 2 to 19
    // become copies of the OP_1 output. Clearing index 3 then leaves a spent gap between unspent
    // outputs.
    coins.vout.resize(20, CTxOut(5, CScript() << OP_1));
    coins.vout[3].SetNull();
    WriteSeed("coins", "many_outputs", Disk(coins));

    CBlockUndo blockundo;
    blockundo.vTxUndo.resize(2);
    // Three spent outputs over two transactions. The second entry is built from its output alone
    // and takes the constructor's defaults for the rest, while the other two differ in flags,
    // height and time.
    blockundo.vTxUndo[0].vSpent.emplace_back(vBlocks[0].vtx[0].vout[0], true, false, 1, 1, vBlocks[0].nTime);
    blockundo.vTxUndo[1].vSpent.emplace_back(txSpend.vout[0]);
    blockundo.vTxUndo[1].vSpent.emplace_back(txSpend.vout[1], false, true, 300, 2, 0);
    WriteSeed("undo", "two_transactions", Disk(blockundo));

    CBlockIndex index(genesis.GetBlockHeader());
    index.nHeight = 0;
    index.nStatus = BLOCK_VALID_SIGNATURES | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA;
    index.nFile = 0;
    // Offset 8 is where the data starts in the first record of a file, right after message start
    // and size.
    index.nBlockDataPos = 8;
    index.nUndoDataPos = 8;
    index.nTx = 1;
    uint256 hashGenesis = genesis.GetHash();
    // The index holds a pointer to the hash, not a copy, so hashGenesis has to live until the
    // entry is serialized.
    index.pBlockHash = &hashGenesis;
    WriteSeed("block_index", "genesis", Disk(CDiskBlockIndex(&index)));

    fuzz::Bytes vchFile;
    for (size_t i = 0; i < 3; i++)
        vchFile = Cat(vchFile, Record(vBlocks[i]));
    WriteSeed("block_import", "fixture_first_three", vchFile);
    // The child comes before its parent, and the seven bytes between the records make a reader
    // search for the next message start instead of continuing where the last record ended.
    WriteSeed("block_import", "garbage_between",
              Cat(Cat(Record(vBlocks[1]), fuzz::Bytes(7, 0x70)), Record(vBlocks[0])));
}

// The fields of a stored_records input: the index entry, the parent of the undo record, the two files.
fuzz::Bytes StoredRecords(const uint256& hashBlock, uint32_t nBlockDataPos, const uint256& hashParent,
                          uint32_t nUndoDataPos, const fuzz::Bytes& vchBlockFile, const fuzz::Bytes& vchUndoFile)
{
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    // The fixed part is 32 + 4 + 32 + 4 + 4 = 76 bytes. Just the block file has its length
    // written; the undo file is whatever follows it, so an empty one adds nothing.
    ss << hashBlock << nBlockDataPos << hashParent << nUndoDataPos << static_cast<uint32_t>(vchBlockFile.size());
    return Cat(Cat(fuzz::Bytes(ss.begin(), ss.end()), vchBlockFile), vchUndoFile);
}

// An undo-file record: message start, size, undo data, checksum over the parent's hash and the data.
fuzz::Bytes UndoRecord(const CBlockUndo& blockundo, const uint256& hashParent)
{
    const fuzz::Bytes vchUndo = Disk(blockundo);
    CHashWriter hasher(SERIALIZE_HASH, PROTOCOL_VERSION);
    // The parent's hash goes into the checksum but not into the record, which ties the record to
    // its block: the same undo data read against another parent fails the check. The order, hash
    // first and data second, is part of the format.
    hasher << hashParent << blockundo;
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    // The size leaves out the checksum. For 100 bytes of undo data the field says 100 and the
    // record takes 8 + 100 + 32 = 140 bytes.
    ss << FLATDATA(Params().MessageStart()) << static_cast<uint32_t>(vchUndo.size());
    CDataStream ssChecksum(SERIALIZE_DISK, CLIENT_VERSION);
    ssChecksum << hasher.GetHash();
    return Cat(Cat(fuzz::Bytes(ss.begin(), ss.end()), vchUndo), fuzz::Bytes(ssChecksum.begin(), ssChecksum.end()));
}

// A staked block after prev whose coinstake spends txStake's first output to the key, signed by it.
CBlock SignedStakeBlock(const CBlock& prev, const CTransaction& txStake, const CKey& key)
{
    CBlock block;
    block.nVersion = 7;
    block.hashPrevBlock = prev.GetHash();
    // Both transactions copy this time, so it is set before they are built.
    block.nTime = prev.nTime + 16;
    block.nBits = prev.nBits;
    CMutableTransaction coinbase;
    coinbase.nTime = block.nTime;
    coinbase.vin.emplace_back(COutPoint(), CScript() << 21 << OP_0);
    coinbase.vout.emplace_back(0, CScript());
    block.vtx.emplace_back(coinbase);
    CMutableTransaction coinstake;
    coinstake.nTime = block.nTime;
    coinstake.vin.emplace_back(COutPoint(txStake.GetHash(), 0), CScript() << std::vector<unsigned char>(71, 0x30));
    // The empty first output is what marks a transaction as a coinstake, so the payment goes to
    // index 1.
    coinstake.vout.emplace_back(0, CScript());
    // Pays to the public key itself and not to its hash, so the key that checks the block's
    // signature can be read from this output.
    coinstake.vout.emplace_back(txStake.vout[0].nValue, GetScriptForRawPubKey(key.GetPubKey()));
    block.vtx.emplace_back(coinstake);
    // The order matters from here: the root covers both finished transactions, and the signature
    // covers the block hash, which covers the root. Changing a transaction or header field after
    // this leaves a block whose signature no longer fits.
    block.hashMerkleRoot = BlockMerkleRoot(block);
    key.Sign(block.GetHash(), block.vchBlockSig);
    return block;
}

// Stored blocks and undo records as the node writes them, each read against its own entry: the fuzzer damages them.
void StoredBlocks(const std::vector<CBlock>& vBlocks, const CTransaction& txSpend, const CKey& key)
{
    const CBlock& genesis = Params().GenesisBlock();
    CBlockUndo blockundo;
    blockundo.vTxUndo.resize(1);
    blockundo.vTxUndo[0].vSpent.emplace_back(vBlocks[0].vtx[0].vout[0], true, false, 1, 1, vBlocks[0].nTime);
    blockundo.vTxUndo[0].vSpent.emplace_back(txSpend.vout[1], false, true, 300, 2, 0);
    const CBlock& spends = vBlocks[19];
    WriteSeed("stored_records", "fixture_with_spends",
              StoredRecords(spends.GetHash(), 8, spends.hashPrevBlock, 8, Record(spends),
                            UndoRecord(blockundo, spends.hashPrevBlock)));
    const CBlock staked = SignedStakeBlock(vBlocks[20], vBlocks[0].vtx[0], key);
    const fuzz::Bytes vchFirst = Record(genesis);
    // Undo data for no transactions, there to fill the front of the undo file so that the record
    // under test is not the first.
    const fuzz::Bytes vchUndoFirst = UndoRecord(CBlockUndo(), genesis.hashPrevBlock);
    // Positions count from the start of the file: if the first record takes 300 bytes, the second
    // one's data begins at 300 + 8 = 308. The block and undo files have first records of different
    // lengths, so their positions are worked out separately.
    WriteSeed("stored_records", "second_record_staked",
              StoredRecords(staked.GetHash(), vchFirst.size() + 8, staked.hashPrevBlock, vchUndoFirst.size() + 8,
                            Cat(vchFirst, Record(staked)),
                            Cat(vchUndoFirst, UndoRecord(blockundo, staked.hashPrevBlock))));
    // The entry still names undo position 8, which lies beyond the end of an empty file, so the
    // block can be read but its undo data cannot.
    WriteSeed("stored_records", "genesis_no_undo",
              StoredRecords(genesis.GetHash(), 8, genesis.hashPrevBlock, 8, Record(genesis), fuzz::Bytes()));
}

void Scripts(const CKey& key)
{
    const CPubKey pubkey = key.GetPubKey();
    const CScript scriptP2PKH = GetScriptForDestination(pubkey.GetID());
    // A one-of-one multisig. Spending it through its hash needs the full script in the input, as
    // scriptSigP2SH supplies.
    const CScript scriptRedeem = CScript() << OP_1 << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_1
                                           << OP_CHECKMULTISIG;
    const CScript scriptP2SH = GetScriptForDestination(CScriptID(scriptRedeem));

    // Signs input 0 of the spending transaction for the given script code and SPEND_AMOUNT; a
    // verifier that uses another amount or transaction gets another hash. The hash type byte is
    // appended after signing, because the script interpreter expects it as the last byte of the
    // signature.
    auto sign = [&key](const CScript& scriptCode, const CScript& scriptSigWithoutSig) {
        const uint256 hash =
            SignatureHash(scriptCode, fuzz::SpendingTx(scriptSigWithoutSig), 0, SIGHASH_ALL, fuzz::SPEND_AMOUNT);
        std::vector<unsigned char> vchSig;
        key.Sign(hash, vchSig);
        vchSig.push_back(SIGHASH_ALL);
        return vchSig;
    };
    // The signature hash blanks the input script, so a signature made over any input script fits the final one.
    const CScript scriptSigP2PKH = CScript() << sign(scriptP2PKH, CScript())
                                             << std::vector<unsigned char>(pubkey.begin(), pubkey.end());
    // OP_0 feeds the extra element that OP_CHECKMULTISIG pops. The redeem script is pushed last,
    // since that is the element hashed against the output, and it is also the script code that is
    // signed, in place of scriptP2SH.
    const CScript scriptSigP2SH = CScript() << OP_0 << sign(scriptRedeem, CScript())
                                            << std::vector<unsigned char>(scriptRedeem.begin(), scriptRedeem.end());
    auto pair = [](const CScript& a, const CScript& b) { return Cat(Net(a), Net(b)); };
    WriteSeed("script_verify", "p2pkh", pair(scriptSigP2PKH, scriptP2PKH));
    WriteSeed("script_verify", "p2sh_multisig", pair(scriptSigP2SH, scriptP2SH));
    // OP_CHECKLOCKTIMEVERIFY leaves its operand on the stack, so the stack goes from 1, 50 to 1 by
    // way of OP_DROP, and the 1 is the true result.
    WriteSeed("script_verify", "locktime",
              pair(CScript() << OP_1, CScript() << 50 << OP_CHECKLOCKTIMEVERIFY << OP_DROP));
    WriteSeed("script_verify", "arithmetic", pair(CScript() << 2 << 3, CScript() << OP_ADD << 5 << OP_EQUAL));

    // No length in front, unlike pair: the whole input is the script.
    auto raw = [](const CScript& script) { return fuzz::Bytes(script.begin(), script.end()); };
    WriteSeed("script_eval", "p2pkh_spend", raw(scriptSigP2PKH + scriptP2PKH));
    // The first branch runs and pushes 2; the comparison with 2 passes OP_VERIFY and leaves the 2.
    // OP_SIZE adds its length, 1, which travels to the alternate stack and back.
    WriteSeed("script_eval", "branches",
              raw(CScript() << OP_1 << OP_IF << OP_2 << OP_ELSE << OP_3 << OP_ENDIF << OP_DUP << OP_2 << OP_EQUAL
                            << OP_VERIFY << OP_SIZE << OP_TOALTSTACK << OP_FROMALTSTACK));
    // The element goes from 20 bytes to 32, 20, 20, 32 and 20 again. OP_CHECKSEQUENCEVERIFY then
    // meets an operand wider than the five bytes it accepts as a number, which is an error where
    // that rule is enforced.
    WriteSeed("script_eval", "hashes",
              raw(CScript() << fuzz::Bytes(20, 0x55) << OP_SHA256 << OP_RIPEMD160 << OP_HASH160 << OP_HASH256 << OP_SHA1
                            << OP_CHECKSEQUENCEVERIFY));

    // Hex words go into the script as raw bytes, so 0x14 is the opcode that pushes 20 bytes and
    // the key hash is what it pushes.
    WriteText("script_parse", "p2pkh", "DUP HASH160 0x14 0x" + HexStr(pubkey.GetID()) + " EQUALVERIFY CHECKSIG");
    // 16 is the last number with an opcode of its own and 17 the first that needs a data push;
    // -2147483647 is the lowest value a four-byte script number can hold.
    WriteText("script_parse", "numbers", "1 -1 16 17 1000000 -2147483647 ADD 0 NOP10");
    // The hex words spell a push by hand: OP_PUSHDATA1, length 3, then three bytes. Tab and
    // newline serve as separators, and opcodes appear with and without their prefix.
    WriteText("script_parse", "quoted", "'hello world' 0x4c 0x03 0x616263 OP_DROP\tRETURN\n");

    // Signatures: the hash they sign followed by the signature.
    const uint256 hash = Hash(scriptP2PKH.begin(), scriptP2PKH.end());
    std::vector<unsigned char> vchSig, vchCompact;
    key.Sign(hash, vchSig);
    vchSig.push_back(SIGHASH_ALL);
    key.SignCompact(hash, vchCompact);
    const fuzz::Bytes vchHash(hash.begin(), hash.end());
    // The hash has a fixed 32 bytes, so the signature can follow it without a length.
    WriteSeed("signature", "der", Cat(vchHash, vchSig));
    WriteSeed("signature", "compact", Cat(vchHash, vchCompact));
    std::vector<unsigned char> vchCompactFull;
    // The first byte of a compact signature also says whether the recovered key is compressed, so
    // this key reaches the other range of that byte.
    NewKey(false).SignCompact(hash, vchCompactFull);
    WriteSeed("signature", "compact_uncompressed_key", Cat(vchHash, vchCompactFull));
}

void Texts(const CKey& key)
{
    const CKeyID keyid = key.GetPubKey().GetID();
    const CScriptID scriptid(CScript() << OP_1);
    WriteText("address", "legacy_key", EncodeLegacyAddr(keyid, Params()));
    WriteText("address", "legacy_script", EncodeLegacyAddr(scriptid, Params()));
    WriteText("address", "cash_key", EncodeCashAddr(keyid, Params()));
    // The extra 1 drops the colon after the prefix, leaving the bare payload.
    WriteText("address", "cash_script_no_prefix",
              EncodeCashAddr(scriptid, Params()).substr(Params().CashAddrPrefix().size() + 1));
    // The two leading zero bytes come out as two leading 1 characters, which a decoder has to turn
    // back into bytes one by one.
    WriteText("address", "base58", EncodeBase58(ParseHex("00000102030405fffe")));

    WriteText("netaddress", "ipv4_port", "1.2.3.4:8333");
    WriteText("netaddress", "ipv6_port", "[2001:db8::1]:18444");
    WriteText("netaddress", "subnet_prefix", "10.0.0.0/8");
    WriteText("netaddress", "subnet_mask", "192.168.0.0/255.255.0.0");
    WriteText("netaddress", "ipv6_subnet", "fc00::/7");
    WriteText("netaddress", "onion", "expyuzz4wqqyqhjn.onion:9050");

    WriteText("rpc_args", "amount", "1.23456789");
    WriteText("rpc_args", "amount_string", "\"0.00000001\"");
    WriteText("rpc_args", "values",
              "[21000000, \"1e-8\", \"" + Params().GenesisBlock().GetHash().GetHex() + "\", \"00ff\"]");

    WriteText("rpc_jsonrpc", "echo",
              "{\"jsonrpc\":\"1.0\",\"id\":1,\"method\":\"echo\",\"params\":[1,\"a\",{\"b\":null}]}");
    // One batch with four kinds of element: a plain call, a call to another method with a string
    // argument, an unknown method with a null id and no parameters, and a number that is no
    // request object.
    WriteText("rpc_jsonrpc", "batch",
              "[{\"id\":1,\"method\":\"uptime\",\"params\":[]},{\"id\":\"x\",\"method\":\"fail\",\"params\":[\"no\"]},"
              "{\"id\":null,\"method\":\"nosuchmethod\"},17]");
    WriteText("rpc_jsonrpc", "help", "{\"id\":2,\"method\":\"help\",\"params\":[\"echo\"]}");

    WriteText("rest_path", "block", Params().GenesisBlock().GetHash().GetHex() + ".json");
    WriteText("rest_path", "getutxos", "checkmempool/" + Params().GenesisBlock().GetHash().GetHex() + "-0.hex");

    WriteText("config_file", "typical",
              "# node settings\nrpcuser=alice\nrpcpassword=secret\nregtest=1\nnolisten=1\n"
              "addnode=10.0.0.1:18444\naddnode=10.0.0.2\n\n[section]\ndebug=net\n  txindex = 0 \n");
}

void NetworkFiles(const std::vector<CBlock>& vBlocks)
{
    CAddrMan addrman;
    const CNetAddr source = LookupNumeric("250.1.2.1");
    // The second number of each address changes with i, so the six fall into different network
    // groups, all learned from one source.
    for (int i = 1; i <= 6; i++) {
        CAddress addr(LookupNumeric(strprintf("250.%d.1.%d", i, i).c_str(), 18444), NODE_NETWORK);
        addr.nLastSeenTime = 1704000000;
        addrman.Add(addr, source);
    }
    // Address and port must match the entry added for i = 1, since an unknown address cannot be
    // marked.
    addrman.MarkGood(LookupNumeric("250.1.1.1", 18444), 1704000000);
    CDataStream ssPeers(SERIALIZE_DISK, CLIENT_VERSION);
    addrman.Serialize(ssPeers);
    WriteSeed("peers_dat", "six_addresses", fuzz::Bytes(ssPeers.begin(), ssPeers.end()));
    CAddrMan addrmanEmpty;
    CDataStream ssEmpty(SERIALIZE_DISK, CLIENT_VERSION);
    addrmanEmpty.Serialize(ssEmpty);
    WriteSeed("peers_dat", "empty", fuzz::Bytes(ssEmpty.begin(), ssEmpty.end()));

    banmap banSet;
    CSubNet subnet;
    LookupSubNet("10.0.0.0/8", subnet);
    CBanEntry entry(1704000000, BAN_NODE_MISBEHAVING);
    // 86400 seconds after the creation time, a ban of one day. The second entry keeps the end time
    // its constructor gives it.
    entry.nBannedUntil = 1704086400;
    banSet.emplace(subnet, entry);
    LookupSubNet("2001:db8::/32", subnet);
    banSet.emplace(subnet, CBanEntry(1704000000, BAN_MANUALLY_ADDED));
    WriteSeed("banlist_dat", "two_entries", Disk(banSet));

    CTxMemPool pool(CFeeRate(1000));
    CAutoFile fileout(std::tmpfile(), SERIALIZE_DISK, CLIENT_VERSION);
    pool.WriteFeeEstimates(fileout);
    // The file was written from its start, so the position is its size; it has to be read before
    // the rewind. The rewind is also what lets a stream that was being written be read.
    const long nSize = std::ftell(fileout.Get());
    std::rewind(fileout.Get());
    fuzz::Bytes vchEstimates(nSize);
    if (std::fread(vchEstimates.data(), 1, vchEstimates.size(), fileout.Get()) != vchEstimates.size()) std::exit(1);
    WriteSeed("fee_estimates", "fresh_pool", vchEstimates);
}

void CompactBlocks(const std::vector<CBlock>& vBlocks)
{
    const CBlock& block = vBlocks[19];
    std::vector<CTransaction> vtxMissing;
    // Starts at 1 because a compact block carries the coinbase itself; the others are what a peer
    // without them would have to ask for.
    for (size_t i = 1; i < block.vtx.size(); i++)
        vtxMissing.push_back(block.vtx[i]);
    WriteSeed("cmpctblock", "fixture_with_missing", Cat(Net(CBlockHeaderAndShortTxIDs(block)), Net(vtxMissing)));
    WriteSeed("cmpctblock", "genesis", Net(CBlockHeaderAndShortTxIDs(Params().GenesisBlock())));

    BlockTransactionsRequest req;
    req.hashBlock = block.GetHash();
    // Ascending order is required, since the message stores the gaps: 0, 2, 5, 1000 go out as 0,
    // 1, 2, 994, and the last needs the three-byte length form.
    req.vIndexes = {0, 2, 5, 1000};
    WriteSeed("getblocktxn", "four_indexes", Net(req));

    BlockTransactions resp(req);
    // Replaces the list the constructor set up, so the transactions sent are not the ones that the
    // indexes of req name.
    resp.vTxn = vtxMissing;
    WriteSeed("blocktxn", "fixture", Net(resp));

    // The same messages as peers send them to the node holding the test chain (19 or 20 blocks of it).
    WriteSeed("p2p_cmpctblock", "fixture_20", Net(CBlockHeaderAndShortTxIDs(block)));
    WriteSeed("p2p_cmpctblock", "fixture_5_held", Net(CBlockHeaderAndShortTxIDs(vBlocks[4])));
    // The parent of vBlocks[21] is at height 21, which a node with at most 20 blocks of the chain
    // does not have.
    WriteSeed("p2p_cmpctblock", "fixture_22_unknown_parent", Net(CBlockHeaderAndShortTxIDs(vBlocks[21])));
    BlockTransactionsRequest reqTip;
    reqTip.hashBlock = block.GetHash();
    reqTip.vIndexes = {0, 2};
    WriteSeed("p2p_getblocktxn", "tip", Net(reqTip));
    // In a block of three transactions the valid indexes are 0 to 2, so the request starts with a
    // good index and runs past the end with 3.
    reqTip.vIndexes = {1, 3};
    WriteSeed("p2p_getblocktxn", "tip_out_of_bounds", Net(reqTip));
    BlockTransactionsRequest reqDeep;
    // Height 3 lies 17 blocks below a tip at height 20.
    reqDeep.hashBlock = vBlocks[2].GetHash();
    reqDeep.vIndexes = {0};
    WriteSeed("p2p_getblocktxn", "too_deep", Net(reqDeep));
    BlockTransactionsRequest reqMissing;
    reqMissing.hashBlock = block.GetHash();
    for (size_t i = 1; i < block.vtx.size(); i++)
        reqMissing.vIndexes.push_back(i);
    BlockTransactions respMissing(reqMissing);
    respMissing.vTxn = vtxMissing;
    WriteSeed("p2p_blocktxn", "fixture_20_missing", Net(respMissing));
    // The block still needs every transaction after the coinbase, so this answer comes up one
    // short of what was asked.
    respMissing.vTxn.pop_back();
    WriteSeed("p2p_blocktxn", "fixture_20_one_short", Net(respMissing));

    CBloomFilter filter(10, 0.01, 5, BLOOM_UPDATE_ALL);
    // The transaction that follows the filter in the seed is the one inserted, so the lookup
    // starts from a match.
    filter.insert(block.vtx[1].GetHash());
    WriteSeed("bloom_filter", "matches_tx", Cat(Cat(Net(filter), Net(block.vtx[1])), Net(fuzz::Bytes(20, 0x33))));

    std::set<uint256> setTxids{block.vtx[1].GetHash()};
    WriteSeed("merkleblock", "fixture_one_match", Net(CMerkleBlock(block, setTxids)));
    setTxids.clear();
    WriteSeed("merkleblock", "genesis_none", Net(CMerkleBlock(Params().GenesisBlock(), setTxids)));
}

void Messages(const std::vector<CBlock>& vBlocks, const CTransaction& txSpend)
{
    const CBlock& genesis = Params().GenesisBlock();
    CDataStream ssVersion(SERIALIZE_NETWORK, INITIAL_STREAM_VERSION);
    // The casts set the width of what is written: four bytes for the version, eight for services
    // and time. Under the initial stream version the two addresses go out without their last-seen
    // time, as a version message requires.
    ssVersion << static_cast<int32_t>(PROTOCOL_VERSION) << static_cast<uint64_t>(NODE_NETWORK | NODE_BLOOM)
              << int64_t{1704153600} << CAddress(LookupNumeric("10.1.2.3", 18444), NODE_NONE)
              << CAddress(LookupNumeric("10.9.9.9", 18444), NODE_NETWORK) << uint64_t{0x1234567890abcdef}
              << std::string("/Corvane:13.2.0/") << int32_t{0} << true;
    const fuzz::Bytes vchVersion(ssVersion.begin(), ssVersion.end());
    WriteSeed("p2p_version", "full", vchVersion);

    std::vector<CAddress> vAddr;
    for (int i = 1; i <= 3; i++) {
        vAddr.emplace_back(LookupNumeric(strprintf("8.8.%d.%d", i, i).c_str(), 18444), NODE_NETWORK);
        // One hour before the time in the version message above, so the addresses look recently
        // seen.
        vAddr.back().nLastSeenTime = 1704150000;
    }
    WriteSeed("p2p_addr", "three", Net(vAddr));

    const std::vector<CInv> vInv{CInv(INV_TX, txSpend.GetHash()), CInv(INV_BLOCK, genesis.GetHash()),
                                 CInv(INV_FILTERED_BLOCK, genesis.GetHash()), CInv(INV_BLOCK, vBlocks[0].GetHash())};
    WriteSeed("p2p_inv", "mixed", Net(vInv));
    WriteSeed("p2p_getdata", "mixed", Net(vInv));

    std::vector<CBlock> vHeaders;
    // A block built from a header has no transactions, so it writes a zero count after the header,
    // the form in which a headers message lists them.
    for (size_t i = 0; i < 5; i++)
        vHeaders.emplace_back(vBlocks[i].GetBlockHeader());
    WriteSeed("p2p_headers", "fixture_five", Net(vHeaders));
    WriteSeed("p2p_block", "fixture_1", Net(vBlocks[0]));
    WriteSeed("p2p_block", "genesis", Net(genesis));
    WriteSeed("p2p_tx", "spend", Net(txSpend));
    WriteSeed("p2p_tx", "fixture_spend", Net(vBlocks[19].vtx[1]));

    CBloomFilter filter(20, 0.001, 7, BLOOM_UPDATE_P2PUBKEY_ONLY);
    filter.insert(txSpend.GetHash());
    WriteSeed("p2p_filterload", "small", Net(filter));
    WriteSeed("p2p_filteradd", "element", Net(fuzz::Bytes(32, 0x21)));

    CDataStream ssReject(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ssReject << std::string("tx") << static_cast<unsigned char>(0x10) << std::string("bad-txns-inputs-spent")
             << txSpend.GetHash();
    WriteSeed("p2p_reject", "tx", fuzz::Bytes(ssReject.begin(), ssReject.end()));
    WriteSeed("p2p_feefilter", "rate", Net(int64_t{10000}));

    CDataStream ssLocator(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    // A locator lists hashes from the newest block back to genesis. The zero hash after it sets no
    // stopping point.
    ssLocator << static_cast<int32_t>(PROTOCOL_VERSION) << CBlockLocator({vBlocks[1].GetHash(), genesis.GetHash()})
              << uint256();
    WriteSeed("p2p_getblocks", "locator", fuzz::Bytes(ssLocator.begin(), ssLocator.end()));
    WriteSeed("p2p_getheaders", "locator", fuzz::Bytes(ssLocator.begin(), ssLocator.end()));
    WriteSeed("p2p_ping", "nonce", Net(uint64_t{42}));
    WriteSeed("p2p_pong", "nonce", Net(uint64_t{42}));

    // The stream: the piece size, then whole framed messages, the handshake first.
    fuzz::Bytes vchStream{64};
    // vchStream begins as a single byte with the value 64: the braces make a one-element list, not
    // 64 bytes.
    vchStream = Cat(vchStream, Frame(NetMsgType::VERSION, vchVersion));
    vchStream = Cat(vchStream, Frame(NetMsgType::VERACK, {}));
    vchStream = Cat(vchStream, Frame(NetMsgType::PING, Net(uint64_t{7})));
    vchStream = Cat(vchStream, Frame(NetMsgType::GETHEADERS, fuzz::Bytes(ssLocator.begin(), ssLocator.end())));
    vchStream = Cat(vchStream, Frame(NetMsgType::INV, Net(vInv)));
    vchStream = Cat(vchStream, Frame(NetMsgType::TX, Net(txSpend)));
    WriteSeed("p2p_stream", "handshake_and_more", vchStream);
}

// Requests to the HTTP server of a node that holds the first 20 blocks of the test chain.
void HttpRequests(const std::vector<CBlock>& vBlocks)
{
    const std::string strTip = vBlocks[19].GetHash().GetHex();
    const std::string strTx = vBlocks[19].vtx[1].GetHash().GetHex();
    WriteText("http_request", "chaininfo", "GET /rest/chaininfo.json HTTP/1.1\r\nHost: localhost\r\n\r\n");
    WriteText("http_request", "block_hex", "GET /rest/block/" + strTip + ".hex HTTP/1.1\r\nConnection: close\r\n\r\n");
    // Two requests back to back on one connection, the second in HTTP/1.0, so the server has to
    // find where the first ends.
    WriteText("http_request", "headers_then_tx",
              "GET /rest/headers/3/" + vBlocks[0].GetHash().GetHex() + ".json HTTP/1.1\r\n\r\nGET /rest/tx/" + strTx +
                  ".json HTTP/1.0\r\n\r\n");
    const std::string strBody = "{\"checkmempool\":true}";
    // The length is taken from the body, 21 here, so the two stay in step when the body is edited.
    WriteText("http_request", "getutxos_post",
              "POST /rest/getutxos/checkmempool/" + strTx +
                  "-0.json HTTP/1.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: " +
                  std::to_string(strBody.size()) + "\r\n\r\n" + strBody);
    WriteText("http_request", "chunked_mempool",
              "POST /rest/mempool/contents.json HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n");
}

void WalletRecords(const CKey& key)
{
    // Both halves get their length in front, which is how the reader tells the key from the value.
    auto record = [](const CDataStream& ssKey, const CDataStream& ssValue) {
        return Cat(Disk(fuzz::Bytes(ssKey.begin(), ssKey.end())), Disk(fuzz::Bytes(ssValue.begin(), ssValue.end())));
    };
    const CPubKey pubkey = key.GetPubKey();
    CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION), ssValue(SERIALIZE_DISK, CLIENT_VERSION);

    const CPrivKey vchPrivKey = key.GetPrivKey();
    fuzz::Bytes vchBoth(pubkey.begin(), pubkey.end());
    vchBoth.insert(vchBoth.end(), vchPrivKey.begin(), vchPrivKey.end());
    ssKey << std::string("key") << pubkey;
    // The hash covers the public key followed by the private key, so a reader can detect damage to
    // either; vchBoth must keep that order.
    ssValue << vchPrivKey << Hash(vchBoth.begin(), vchBoth.end());
    WriteSeed("wallet_record", "key", record(ssKey, ssValue));

    // The two streams are reused, so whatever the last record left must go before the next one is
    // written.
    ssKey.clear(), ssValue.clear();
    ssKey << std::string("name") << EncodeLegacyAddr(pubkey.GetID(), Params());
    ssValue << std::string("savings");
    WriteSeed("wallet_record", "name", record(ssKey, ssValue));

    ssKey.clear(), ssValue.clear();
    ssKey << std::string("keymeta") << pubkey;
    ssValue << CKeyMetadata(1704000000);
    WriteSeed("wallet_record", "keymeta", record(ssKey, ssValue));

    ssKey.clear(), ssValue.clear();
    ssKey << std::string("pool") << int64_t{3};
    ssValue << CKeyPool(pubkey);
    WriteSeed("wallet_record", "pool", record(ssKey, ssValue));

    ssKey.clear(), ssValue.clear();
    const CTransaction& txCoinbase = Params().GenesisBlock().vtx[0];
    ssKey << std::string("tx") << txCoinbase.GetHash();
    // Built without a wallet, as the record is just serialized here.
    ssValue << CWalletTx(nullptr, txCoinbase);
    WriteSeed("wallet_record", "tx", record(ssKey, ssValue));

    ssKey.clear(), ssValue.clear();
    ssKey << std::string("version");
    ssValue << CLIENT_VERSION;
    WriteSeed("wallet_record", "version", record(ssKey, ssValue));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " SOURCE_DIR OUTPUT_DIR\n";
        return 2;
    }
    g_pathOut = argv[2];
    // Comes before the chain is read, since mining it again, the genesis block, the message start
    // and the address formats all depend on the selected network.
    SelectParams("regtest");
    // Needed before the first key is made or used for signing; ECC_Stop follows once the last
    // group is done.
    ECC_Start();
    const ECCVerifyHandle verifyHandle;

    const std::vector<CBlock> vBlocks = fuzz::ReadFixtureChain(argv[1]);
    const CKey key = NewKey(true);
    const CTransaction txSpend(SampleSpend(vBlocks[0].vtx[0], key));

    Records(vBlocks, txSpend);
    StoredBlocks(vBlocks, txSpend, key);
    Scripts(key);
    Texts(key);
    NetworkFiles(vBlocks);
    CompactBlocks(vBlocks);
    Messages(vBlocks, txSpend);
    HttpRequests(vBlocks);
    WalletRecords(key);
    ECC_Stop();
    return 0;
}
