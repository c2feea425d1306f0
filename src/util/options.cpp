/*
 * Keeps the program's options in one constant table and answers lookups and help requests from it.
 * Lookups use an index sorted by name, built from the table on first use, while help is made by
 * walking the table itself, so row order there decides print order. For the node's help a row's
 * raw text is translated (most debugging rows excepted), its placeholders are filled, and it is
 * laid out under the option name; a group title is added once some row has passed the flag
 * filters. The client's help is one flat, untranslated list.
 */
#include "util/options.h"

#include "util/threadutil.h"
#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using K = OptionKind;
using G = OptionGroup;

// Takes a row out of the node's help unless debugging rows were asked for, and leaves its text
// untranslated unless the row carries TRANSLATED too. The client's help does not test this flag,
// so -regtest is listed there regardless.
const unsigned int DBG = OPT_DEBUG_HELP;
// For a default that depends on other settings, as with -port, whose number differs between
// networks. Such a row must leave its default text empty, which OptionDefaultParses checks, and
// help that mentions a default has to spell it out, since {default} would be filled with nothing.
const unsigned int CTX = OPT_CONTEXT_DEFAULT;
// Keeps a row out of the node's and the client's help while FindOption still finds it. Retired
// names such as -tor stay known this way; with the row deleted, a lookup could not tell them from
// a typing mistake.
const unsigned int HIDE = OPT_UNLISTED;
const unsigned int TRANSLATED = OPT_TRANSLATED_HELP;
// Adds a row to the client's help without taking it out of the node's: -datadir appears in both.
// What keeps -rpcconnect out of the node's help is its group, not this flag.
const unsigned int CLI = OPT_CLIENT;
// Rows with this flag are listed by the node's help only in HMM_GUI mode. Every row of the UI
// group carries it, so in other modes that group comes out empty and its title is not printed.
const unsigned int GUI = OPT_GUI_ONLY;

// In the order of the option reference: group by group, and within a group in the order the help lists the
// rows; unlisted rows last. A subsystem that reads a new option adds its row here.
const COptionDef OPTION_TABLE[] = {
    {"-?", K::BOOL, "", G::GENERAL, "", "Print this help message and exit", CLI},
    {"-version", K::BOOL, "", G::GENERAL, "", "Print version and exit", CLI},
    {"-alertnotify", K::TEXT, "", G::GENERAL, "=<cmd>",
     "Execute command when a relevant alert is received or we see a really long fork (%s in cmd is replaced by "
     "message)",
     OPT_NONE},
    {"-blocknotify", K::TEXT, "", G::GENERAL, "=<cmd>",
     "Execute command when the best block changes (%s in cmd is replaced by block hash)", OPT_NONE},
    {"-blocksonly", K::BOOL, "0", G::GENERAL, "", "Whether to operate in a blocks only mode (default: {default})",
     DBG | TRANSLATED},
    {"-checkblocks", K::INT, "50", G::GENERAL, "=<n>",
     "How many blocks to check at startup (default: {default}, 0 = all)", OPT_NONE},
    {"-checklevel", K::INT, "3", G::GENERAL, "=<n>",
     "How thorough the block verification of -checkblocks is (0-4, default: {default})", OPT_NONE},
    {"-conf", K::TEXT, "corvane.conf", G::GENERAL, "=<file>", "Specify configuration file (default: {default})", CLI},
    {"-daemon", K::BOOL, "", G::GENERAL, "", "Run in the background as a daemon and accept commands", OPT_DAEMON_ONLY},
    {"-datadir", K::TEXT, "", G::GENERAL, "=<dir>", "Specify data directory", CLI},
    {"-dbcache", K::INT, "450", G::GENERAL, "=<n>",
     "Set database cache size in megabytes (4 to 16384, default: {default})", OPT_NONE},
    {"-feefilter", K::BOOL, "1", G::GENERAL, "",
     "Tell other nodes to filter invs to us by our mempool min fee (default: {default})", DBG},
    {"-loadblock", K::LIST, "", G::GENERAL, "=<file>", "Imports blocks from external corv000??.dat file on startup",
     OPT_NONE},
    {"-maxorphantx", K::INT, "100", G::GENERAL, "=<n>",
     "Keep at most <n> unconnectable transactions in memory (default: {default})", OPT_NONE},
    {"-maxmempool", K::INT, "300", G::GENERAL, "=<n>",
     "Keep the transaction memory pool below <n> megabytes (default: {default})", OPT_NONE},
    {"-mempoolexpiry", K::INT, "72", G::GENERAL, "=<n>",
     "Do not keep transactions in the mempool longer than <n> hours (default: {default})", OPT_NONE},
    {"-par", K::INT, "0", G::GENERAL, "=<n>",
     "Set the number of script verification threads ({cores} to 16, 0 = auto, <0 = leave that many cores free, "
     "default: {default})",
     OPT_NONE},
    {"-pid", K::TEXT, "corvaned.pid", G::GENERAL, "=<file>", "Specify pid file (default: {default})", OPT_NONE},
    {"-prune", K::INT, "0", G::GENERAL, "=<n>",
     "Reduce storage requirements by pruning (deleting) old blocks. This mode is incompatible with -txindex and "
     "-rescan. Warning: Reverting this setting requires re-downloading the entire blockchain. (default: 0 = disable "
     "pruning blocks, >550 = target size in MiB to use for block files)",
     OPT_NONE},
    {"-reindex-chainstate", K::BOOL, "", G::GENERAL, "", "Rebuild chain state from the currently indexed blocks",
     OPT_NONE},
    {"-reindex", K::BOOL, "", G::GENERAL, "", "Rebuild chain state and block index from the corv*.dat files on disk",
     OPT_NONE},
    {"-sysperms", K::BOOL, "", G::GENERAL, "",
     "Create new files with system default permissions, instead of umask 077 (only effective with disabled wallet "
     "functionality)",
     OPT_NONE},
    {"-txindex", K::BOOL, "1", G::GENERAL, "",
     "Maintain a full transaction index, used by the getrawtransaction rpc call (default: {default})", OPT_NONE},
    {"-addnode", K::LIST, "", G::CONNECTION, "=<ip>",
     "Add a node to connect to and attempt to keep the connection open", OPT_NONE},
    {"-banscore", K::INT, "100", G::CONNECTION, "=<n>",
     "Threshold for disconnecting misbehaving peers (default: {default})", OPT_NONE},
    {"-bantime", K::INT, "86400", G::CONNECTION, "=<n>",
     "Number of seconds to keep misbehaving peers from reconnecting (default: {default})", OPT_NONE},
    {"-bind", K::LIST, "", G::CONNECTION, "=<addr>",
     "Bind to given address and always listen on it. Use [host]:port notation for IPv6", OPT_NONE},
    {"-connect", K::LIST, "", G::CONNECTION, "=<ip>", "Connect only to the specified node(s)", OPT_NONE},
    {"-discover", K::BOOL, "1", G::CONNECTION, "",
     "Discover own IP addresses (default: 1 when listening and no -externalip or -proxy)", OPT_NONE},
    {"-dns", K::BOOL, "1", G::CONNECTION, "",
     "Allow DNS lookups for -addnode, -seednode and -connect (default: {default})", OPT_NONE},
    {"-dnsseed", K::BOOL, "1", G::CONNECTION, "",
     "Query for peer addresses via DNS lookup, if low on addresses (default: 1 unless -connect)", OPT_NONE},
    {"-externalip", K::LIST, "", G::CONNECTION, "=<ip>", "Specify your own public address", OPT_NONE},
    {"-forcednsseed", K::BOOL, "0", G::CONNECTION, "",
     "Always query for peer addresses via DNS lookup (default: {default})", OPT_NONE},
    {"-listen", K::BOOL, "1", G::CONNECTION, "",
     "Accept connections from outside (default: 1 if no -proxy or -connect)", OPT_NONE},
    {"-listenonion", K::BOOL, "1", G::CONNECTION, "", "Automatically create Tor hidden service (default: {default})",
     OPT_NONE},
    {"-maxconnections", K::INT, "125", G::CONNECTION, "=<n>",
     "Maintain at most <n> connections to peers (default: {default})", OPT_NONE},
    {"-maxreceivebuffer", K::INT, "5000", G::CONNECTION, "=<n>",
     "Maximum per-connection receive buffer, <n>*1000 bytes (default: {default})", OPT_NONE},
    {"-maxsendbuffer", K::INT, "1000", G::CONNECTION, "=<n>",
     "Maximum per-connection send buffer, <n>*1000 bytes (default: {default})", OPT_NONE},
    {"-maxtimeadjustment", K::INT, "4200", G::CONNECTION, "",
     "Maximum allowed median peer time offset adjustment. Local perspective of time may be influenced by peers "
     "forward or backward by this amount. (default: {default} seconds)",
     OPT_NONE},
    {"-onion", K::TEXT, "", G::CONNECTION, "=<ip:port>",
     "Use separate SOCKS5 proxy to reach peers via Tor hidden services (default: -proxy)", OPT_NONE},
    {"-onlynet", K::LIST, "", G::CONNECTION, "=<net>", "Only connect to nodes in network <net> (ipv4, ipv6 or onion)",
     OPT_NONE},
    {"-permitbaremultisig", K::BOOL, "1", G::CONNECTION, "", "Relay non-P2SH multisig (default: {default})", OPT_NONE},
    {"-peerbloomfilters", K::BOOL, "1", G::CONNECTION, "",
     "Support filtering of blocks and transaction with bloom filters (default: {default})", OPT_NONE},
    {"-port", K::INT, "", G::CONNECTION, "=<port>",
     "Listen for connections on <port> (default: 31242 or testnet: 25714)", CTX},
    {"-proxy", K::TEXT, "", G::CONNECTION, "=<ip:port>", "Connect through SOCKS5 proxy", OPT_NONE},
    {"-proxyrandomize", K::BOOL, "1", G::CONNECTION, "",
     "Randomize credentials for every proxy connection. This enables Tor stream isolation (default: {default})",
     OPT_NONE},
    {"-seednode", K::LIST, "", G::CONNECTION, "=<ip>", "Connect to a node to retrieve peer addresses, and disconnect",
     OPT_NONE},
    {"-timeout", K::INT, "5000", G::CONNECTION, "=<n>",
     "Specify connection timeout in milliseconds (minimum: 1, default: {default})", OPT_NONE},
    {"-torcontrol", K::TEXT, "127.0.0.1:9051", G::CONNECTION, "=<ip>:<port>",
     "Tor control port to use if onion listening enabled (default: {default})", OPT_NONE},
    {"-torpassword", K::TEXT, "", G::CONNECTION, "=<pass>", "Tor control port password (default: empty)", OPT_NONE},
    {"-upnp", K::BOOL, "1", G::CONNECTION, "",
     "Use UPnP to map the listening port (default: 1 when listening and no -proxy)", OPT_NONE},
    {"-whitebind", K::LIST, "", G::CONNECTION, "=<addr>",
     "Bind to given address and whitelist peers connecting to it. Use [host]:port notation for IPv6", OPT_NONE},
    {"-whitelist", K::LIST, "", G::CONNECTION, "=<IP address or network>",
     "Whitelist peers connecting from the given IP address (e.g. 1.2.3.4) or CIDR notated network (e.g. 1.2.3.0/24). "
     "Can be specified multiple times. Whitelisted peers cannot be DoS banned and their transactions are always "
     "relayed, even if they are already in the mempool, useful e.g. for a gateway",
     OPT_NONE},
    {"-whitelistrelay", K::BOOL, "1", G::CONNECTION, "",
     "Accept relayed transactions received from whitelisted peers even when not relaying transactions (default: "
     "{default})",
     OPT_NONE},
    {"-whitelistforcerelay", K::BOOL, "1", G::CONNECTION, "",
     "Force relay of transactions from whitelisted peers even if they violate local relay policy (default: "
     "{default})",
     OPT_NONE},
    {"-maxuploadtarget", K::INT, "0", G::CONNECTION, "=<n>",
     "Tries to keep outbound traffic under the given target (in MiB per 24h), 0 = no limit (default: {default})",
     OPT_NONE},
    {"-synctime", K::BOOL, "0", G::CONNECTION, "", "Sync time with other nodes (default: {default})", OPT_NONE},
    {"-disablewallet", K::BOOL, "", G::WALLET, "", "Do not load the wallet and disable wallet RPC calls", OPT_NONE},
    {"-keypool", K::INT, "100", G::WALLET, "=<n>", "Set key pool size to <n> (default: {default})", OPT_NONE},
    {"-fallbackfee", K::AMOUNT, "0.0001", G::WALLET, "=<amt>",
     "A fee rate (in CORV/kB) that will be used when fee estimation has insufficient data (default: {default})",
     OPT_NONE},
    {"-mintxfee", K::AMOUNT, "0.0001", G::WALLET, "=<amt>",
     "Fees (in CORV/kB) smaller than this are considered zero fee for transaction creation (default: {default})",
     OPT_NONE},
    // The default printed is the wallet's pay-fee rate before anything changed it; unset means that rate.
    {"-paytxfee", K::AMOUNT, "", G::WALLET, "=<amt>",
     "Fee (in CORV/kB) to add to transactions you send (default: 0.0001)", OPT_NONE},
    {"-rescan", K::BOOL, "", G::WALLET, "", "Rescan the block chain for missing wallet transactions on startup",
     OPT_NONE},
    {"-salvagewallet", K::BOOL, "", G::WALLET, "", "Attempt to recover private keys from a corrupt wallet on startup",
     OPT_NONE},
    {"-spendzeroconfchange", K::BOOL, "1", G::WALLET, "",
     "Spend unconfirmed change when sending transactions (default: {default})", OPT_NONE},
    {"-txconfirmtarget", K::INT, "2", G::WALLET, "=<n>",
     "If paytxfee is not set, include enough fee so transactions begin confirmation on average within n blocks "
     "(default: {default})",
     OPT_NONE},
    {"-txversion", K::INT, "1", G::WALLET, "=<n>",
     "Set the version of the transactions the wallet creates (default: "
     "{default})",
     OPT_NONE},
    {"-usehd", K::BOOL, "1", G::WALLET, "",
     "Use hierarchical deterministic key generation (HD) after BIP32. Only has effect during wallet creation/first "
     "start (default: {default})",
     OPT_NONE},
    {"-upgradewallet", K::INT, "", G::WALLET, "", "Upgrade wallet to latest format on startup", CTX},
    {"-wallet", K::TEXT, "wallet.dat", G::WALLET, "=<file>",
     "Specify wallet file (within data directory) (default: {default})", OPT_NONE},
    {"-walletbroadcast", K::BOOL, "1", G::WALLET, "", "Make the wallet broadcast transactions (default: {default})",
     OPT_NONE},
    {"-walletnotify", K::TEXT, "", G::WALLET, "=<cmd>",
     "Execute command when a wallet transaction changes (%s in cmd is replaced by TxID)", OPT_NONE},
    {"-zapwallettxes", K::INT, "", G::WALLET, "=<mode>",
     "Delete all wallet transactions and only recover those parts of the blockchain through -rescan on startup (1 = "
     "keep tx meta data e.g. account owner and payment request information, 2 = drop tx meta data)",
     OPT_NONE},
    {"-dblogsize", K::INT, "100", G::WALLET_DEBUG, "=<n>",
     "Flush wallet database activity from memory to disk log every <n> megabytes (default: {default})", DBG},
    {"-flushwallet", K::BOOL, "1", G::WALLET_DEBUG, "",
     "Run a thread to flush wallet periodically (default: {default})", DBG},
    {"-privdb", K::BOOL, "1", G::WALLET_DEBUG, "",
     "Sets the DB_PRIVATE flag in the wallet db environment (default: {default})", DBG},
    {"-walletrejectlongchains", K::BOOL, "0", G::WALLET_DEBUG, "",
     "Wallet will not create transactions that violate mempool chain limits (default: {default})", DBG | TRANSLATED},
    {"-zmqpubhashblock", K::TEXT, "", G::ZMQ, "=<address>", "Enable publish hash block in <address>", OPT_NONE},
    {"-zmqpubhashtx", K::TEXT, "", G::ZMQ, "=<address>", "Enable publish hash transaction in <address>", OPT_NONE},
    {"-zmqpubrawblock", K::TEXT, "", G::ZMQ, "=<address>", "Enable publish raw block in <address>", OPT_NONE},
    {"-zmqpubrawtx", K::TEXT, "", G::ZMQ, "=<address>", "Enable publish raw transaction in <address>", OPT_NONE},
    {"-uacomment", K::LIST, "", G::DEBUG, "=<cmt>", "Append comment to the user agent string", OPT_NONE},
    {"-checkblockindex", K::BOOL, "", G::DEBUG, "",
     "Do a full consistency check for mapBlockIndex, setBlockIndexCandidates, chainActive and mapBlocksUnlinked "
     "occasionally. Also sets -checkmempool (default: 0)",
     DBG | CTX},
    {"-checkmempool", K::INT, "", G::DEBUG, "=<n>", "Run checks every <n> transactions (default: 0)", DBG | CTX},
    {"-disablesafemode", K::BOOL, "0", G::DEBUG, "",
     "Disable safemode, override a real safe mode event (default: {default})", DBG},
    {"-testsafemode", K::BOOL, "0", G::DEBUG, "", "Force safe mode (default: {default})", DBG},
    {"-dropmessagestest", K::INT, "", G::DEBUG, "=<n>", "Randomly drop 1 of every <n> network messages", DBG},
    {"-fuzzmessagestest", K::INT, "", G::DEBUG, "=<n>", "Randomly fuzz 1 of every <n> network messages", DBG},
    {"-stopafterblockimport", K::BOOL, "0", G::DEBUG, "",
     "Stop running after importing blocks from disk (default: {default})", DBG},
    {"-limitancestorcount", K::INT, "25", G::DEBUG, "=<n>",
     "Do not accept transactions if number of in-mempool ancestors is <n> or more (default: {default})", DBG},
    {"-limitancestorsize", K::INT, "101", G::DEBUG, "=<n>",
     "Do not accept transactions whose size with all in-mempool ancestors exceeds <n> kilobytes (default: "
     "{default})",
     DBG},
    {"-limitdescendantcount", K::INT, "25", G::DEBUG, "=<n>",
     "Do not accept transactions if any ancestor would have <n> or more in-mempool descendants (default: "
     "{default})",
     DBG},
    {"-limitdescendantsize", K::INT, "101", G::DEBUG, "=<n>",
     "Do not accept transactions if any ancestor would have more than <n> kilobytes of in-mempool descendants "
     "(default: {default}).",
     DBG},
    {"-bip9params", K::LIST, "", G::DEBUG, "=deployment:start:end",
     "Use given start/end times for specified bip9 deployment (regtest-only)", DBG | OPT_TEST_NETWORKS_ONLY},
    {"-debug", K::LIST, "", G::DEBUG, "=<category>",
     "Output debugging information (default: 0, supplying <category> is optional). If <category> is not supplied or "
     "if <category> = 1, output all debugging information. <category> can be: addrman, alert, bench, cmpctblock, "
     "coindb, db, http, libevent, lock, mempool, mempoolrej, net, proxy, prune, rand, reindex, rpc, selectcoins, "
     "tor, zmq{qt}.",
     OPT_NONE},
    {"-nodebug", K::BOOL, "", G::DEBUG, "", "Turn off debugging messages, same as -debug=0", DBG},
    {"-help-debug", K::BOOL, "", G::DEBUG, "", "Show all debugging options (usage: --help -help-debug)", OPT_NONE},
    {"-logips", K::BOOL, "0", G::DEBUG, "", "Include IP addresses in debug output (default: {default})", OPT_NONE},
    {"-logtimestamps", K::BOOL, "1", G::DEBUG, "", "Prepend debug output with timestamp (default: {default})",
     OPT_NONE},
    {"-logtimemicros", K::BOOL, "0", G::DEBUG, "", "Add microsecond precision to debug timestamps (default: {default})",
     DBG},
    {"-mocktime", K::INT, "0", G::DEBUG, "=<n>", "Replace actual time with <n> seconds since epoch (default: 0)", DBG},
    {"-limitfreerelay", K::INT, "15", G::DEBUG, "=<n>",
     "Continuously rate-limit free transactions to <n>*1000 bytes per minute (default: {default})", DBG},
    {"-relaypriority", K::BOOL, "1", G::DEBUG, "",
     "Require high priority for relaying free or low-fee transactions (default: {default})", DBG},
    {"-maxsigcachesize", K::INT, "40", G::DEBUG, "=<n>",
     "Limit size of signature cache to <n> MiB (default: {default})", DBG},
    {"-maxtipage", K::INT, "86400", G::DEBUG, "=<n>",
     "Maximum tip age in seconds to consider node in initial block download (default: {default})", DBG},
    {"-minrelaytxfee", K::AMOUNT, "0.0001", G::DEBUG, "=<amt>",
     "Fees (in CORV/kB) smaller than this are considered zero fee for relaying, mining and transaction creation "
     "(default: {default})",
     OPT_NONE},
    {"-maxtxfee", K::AMOUNT, "1.00", G::DEBUG, "=<amt>",
     "Maximum total fees (in CORV) to use in a single wallet transaction or raw transaction; setting this too low may "
     "abort large transactions (default: {default})",
     OPT_NONE},
    {"-printtoconsole", K::BOOL, "", G::DEBUG, "", "Send trace/debug info to console instead of debug.log file",
     OPT_NONE},
    {"-printpriority", K::BOOL, "0", G::DEBUG, "",
     "Log transaction priority and fee per kB when mining blocks (default: {default})", DBG},
    {"-shrinkdebugfile", K::BOOL, "", G::DEBUG, "",
     "Shrink debug.log file on client startup (default: 1 when no -debug)", CTX},
    {"-testnet", K::BOOL, "", G::CHAIN_SELECTION, "", "Use the test chain", CLI},
    {"-regtest", K::BOOL, "", G::CHAIN_SELECTION, "",
     "Enter regression test mode, which uses a special chain in which blocks can be solved instantly. This is "
     "intended for regression testing tools and app development.",
     DBG | CLI},
    {"-acceptnonstdtxn", K::BOOL, "", G::NODE_RELAY, "",
     "Relay and mine \"non-standard\" transactions (testnet/regtest only; default: 0)",
     DBG | CTX | OPT_TEST_NETWORKS_ONLY},
    {"-bytespersigop", K::INT, "20", G::NODE_RELAY, "",
     "Equivalent bytes per sigop in transactions for relay and mining (default: {default})", OPT_NONE},
    {"-datacarrier", K::BOOL, "1", G::NODE_RELAY, "", "Relay and mine data carrier transactions (default: {default})",
     OPT_NONE},
    {"-datacarriersize", K::INT, "223", G::NODE_RELAY, "",
     "Maximum size of data in data carrier transactions we relay and mine (default: {default})", OPT_NONE},
    {"-blockmaxsize", K::INT, "750000", G::BLOCK_CREATION, "=<n>",
     "Set maximum block size in bytes (default: {default})", OPT_NONE},
    {"-blockprioritysize", K::INT, "0", G::BLOCK_CREATION, "=<n>",
     "Set maximum size of high-priority/low-fee transactions in bytes (default: {default})", OPT_NONE},
    {"-blockversion", K::INT, "", G::BLOCK_CREATION, "=<n>", "Override block version to test forking scenarios", DBG},
    {"-server", K::BOOL, "", G::RPC, "", "Accept command line and JSON-RPC commands", OPT_NONE},
    {"-rest", K::BOOL, "0", G::RPC, "", "Accept public REST requests (default: {default})", OPT_NONE},
    {"-rpcbind", K::LIST, "", G::RPC, "=<addr>",
     "Bind to given address to listen for JSON-RPC connections. Use [host]:port notation for IPv6. This option can "
     "be specified multiple times (default: bind to all interfaces)",
     OPT_NONE},
    {"-rpccookiefile", K::TEXT, "", G::RPC, "=<loc>", "Location of the auth cookie (default: data dir)", CLI},
    {"-rpcuser", K::TEXT, "", G::RPC, "=<user>", "Username for JSON-RPC connections", CLI},
    {"-rpcpassword", K::TEXT, "", G::RPC, "=<pw>", "Password for JSON-RPC connections", CLI},
    {"-rpcauth", K::LIST, "", G::RPC, "=<userpw>",
     "Username and hashed password for JSON-RPC connections. The field <userpw> comes in the format: "
     "<USERNAME>:<SALT>$<HASH>. A canonical python script is included in share/rpcuser. This option can be "
     "specified multiple times",
     OPT_NONE},
    {"-rpcport", K::INT, "", G::RPC, "=<port>",
     "Listen for JSON-RPC connections on <port> (default: 31240 or testnet: 25715)", CTX | CLI,
     "Connect to JSON-RPC on <port> (default: 31240, testnet: 25715, regtest: 35715)"},
    {"-rpcallowip", K::LIST, "", G::RPC, "=<ip>",
     "Allow JSON-RPC connections from specified source. Valid for <ip> are a single IP (e.g. 1.2.3.4), a "
     "network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24). This option can be "
     "specified multiple times",
     OPT_NONE},
    {"-rpcthreads", K::INT, "4", G::RPC, "=<n>", "Set the number of threads to service RPC calls (default: {default})",
     OPT_NONE},
    {"-rpcworkqueue", K::INT, "16", G::RPC, "=<n>",
     "Set the depth of the work queue to service RPC calls (default: {default})", DBG},
    {"-rpcservertimeout", K::INT, "30", G::RPC, "=<n>", "Timeout during HTTP requests (default: {default})", DBG},
    {"-headerspamfilter", K::INT, "1", G::RPC, "=<n>", "Use header spam filter (default: {default})", OPT_NONE},
    {"-headerspamfiltermaxsize", K::INT, "500", G::RPC, "=<n>",
     "Maximum size of the list of indexes in the header spam filter (default: {default})", OPT_NONE},
    {"-headerspamfiltermaxavg", K::INT, "10", G::RPC, "=<n>",
     "Maximum average size of an index occurrence in the header spam filter (default: {default})", OPT_NONE},
    {"-staking", K::BOOL, "1", G::STAKING, "=<n>", "Enable staking functionality (0-1, default: {default})", OPT_NONE},
    {"-reservebalance", K::AMOUNT, "", G::STAKING, "=<amount>",
     "Keep the specified amount of coins available for spending at all times (default: 0)", OPT_NONE},
    {"-donatetodevfund", K::INT, "20", G::STAKING, "=<n>",
     "Donate the specified percentage of staking rewards to the dev fund (default: {default})", OPT_NONE},
    {"-allowselfsignedrootcertificates", K::BOOL, "0", G::UI, "",
     "Allow self signed root certificates (default: {default})", DBG | GUI},
    {"-choosedatadir", K::BOOL, "0", G::UI, "", "Choose data directory on startup (default: {default})", GUI},
    {"-lang", K::TEXT, "", G::UI, "=<lang>", "Set language, for example \"de_DE\" (default: system locale)", GUI},
    {"-min", K::BOOL, "", G::UI, "", "Start minimized", GUI},
    // The payment-request code reads the default text as the word for the system's certificate store.
    {"-rootcertificates", K::TEXT, "-system-", G::UI, "=<file>",
     "Set SSL root certificates for payment request (default: {default})", GUI},
    {"-splash", K::BOOL, "1", G::UI, "", "Show splash screen on startup (default: {default})", GUI},
    {"-resetguisettings", K::BOOL, "", G::UI, "", "Reset all settings changed in the GUI", GUI},
    {"-uiplatform", K::TEXT, "other", G::UI, "",
     "Select platform to customize UI for (one of windows, macosx, other; default: {default})", DBG | GUI},
    {"-rpcconnect", K::TEXT, "127.0.0.1", G::RPC_CLIENT, "=<ip>",
     "Send commands to the node running on <ip> (default: {default})", CLI},
    {"-rpcclienttimeout", K::INT, "900", G::RPC_CLIENT, "=<n>",
     "Give up on the node after <n> seconds without an answer, 0 for never (default: {default})", CLI},
    {"-stdin", K::BOOL, "", G::RPC_CLIENT, "",
     "Read further arguments from standard input, one a line, until its end; passphrases given so stay out of the "
     "process list",
     CLI},
    {"-h", K::BOOL, "", G::GENERAL, "", "Print this help message and exit", HIDE | CLI},
    {"-help", K::BOOL, "", G::GENERAL, "", "Print this help message and exit", HIDE | CLI},
    {"-benchmark", K::BOOL, "", G::DEBUG, "", "Retired: use -debug=bench", HIDE},
    {"-bip37", K::INT, "0", G::CONNECTION, "=<n>", "Serve the Bloom-filter commands of light clients", HIDE},
    {"-blockminsize", K::INT, "", G::BLOCK_CREATION, "=<n>", "Retired: ignored", HIDE},
    {"-checkpoints", K::BOOL, "", G::DEBUG, "", "Retired: refused", HIDE},
    {"-debugnet", K::BOOL, "", G::DEBUG, "", "Retired: use -debug=net", HIDE},
    {"-rpcssl", K::BOOL, "", G::RPC, "", "Retired: refused", HIDE},
    {"-socks", K::TEXT, "", G::CONNECTION, "", "Retired: refused", HIDE},
    {"-tor", K::BOOL, "", G::CONNECTION, "", "Retired: use -onion", HIDE},
    {"-usecashaddr", K::BOOL, "", G::GENERAL, "", "Write addresses in the cash-address form", HIDE | CTX},
    {"-whitelistalwaysrelay", K::BOOL, "", G::CONNECTION, "",
     "Retired: use -whitelistrelay and/or -whitelistforcerelay", HIDE},
    {"-iknowaccountsarebroken", K::BOOL, "", G::WALLET, "", "Enable the deprecated accounting commands", HIDE},
    {"-stakecache", K::BOOL, "0", G::STAKING, "=<n>", "Cache the kernel data of staking coins before each search",
     HIDE},
    {"-regtestdevfund", K::TEXT, "", G::DEBUG, "=<address>",
     "Development-fund address of the regression-test network (testing only)", HIDE},
    {"-minersleep", K::INT, "", G::DEBUG, "=<n>",
     "Pause between staking attempts in milliseconds (regression test only)", HIDE},
};

// One past the last row, taken from the array's own size, so adding a row needs no count changed
// elsewhere. Loops stop before it and must not read through it.
const COptionDef* const TABLE_END = OPTION_TABLE + sizeof(OPTION_TABLE) / sizeof(OPTION_TABLE[0]);

// The money text form: whole coins, optionally a point and one to eight decimals.
bool IsAmountText(const std::string& str)
{
    // The text is cut at its first point: "0.0001" splits at index 1 into "0" and "0001". Without
    // a point, find gives npos and substr(0, npos) takes the whole text. An empty fraction can
    // therefore mean no point or nothing after it, and nPoint tells the two apart below: "1" is
    // accepted, "1." is not.
    const size_t nPoint = str.find('.');
    const std::string strWhole = str.substr(0, nPoint);
    const std::string strFraction = nPoint == std::string::npos ? "" : str.substr(nPoint + 1);
    // At least one digit must stand before the point, so ".5" and the empty text are refused.
    // Leading zeros count towards the limit of ten digits.
    if (strWhole.empty() || strWhole.size() > 10) return false;
    if (nPoint != std::string::npos && (strFraction.empty() || strFraction.size() > 8)) return false;
    // A plain range test does not depend on the locale, as isdigit does, and is defined for
    // negative char values. It also catches what the cut left in place: "1.2.3" has the fraction
    // "2.3", which fails on its point, and a sign or a space fails the same way.
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // all_of is true for an empty range, which is what lets an amount without a fraction pass.
    return std::all_of(strWhole.begin(), strWhole.end(), isDigit) &&
           std::all_of(strFraction.begin(), strFraction.end(), isDigit);
}

// Tells whether a row's name sorts before the wanted one; the comparison is made from strName's
// side, hence > 0. lower_bound passes the element first and the searched value second, so the
// parameters must keep this order. The result has to agree with the strcmp order used in
// RowsByName; a rule that ignored case in just one of the two would break the search.
bool NameLess(const COptionDef* def, const std::string& strName) { return strName.compare(def->pszName) > 0; }

// The rows by name, for lookups; built on first use (thread-safe static initialisation).
const std::vector<const COptionDef*>& RowsByName()
{
    // The lambda runs once, and the vector does not change afterwards, so later calls need no lock
    // to read it. It holds pointers into OPTION_TABLE, not copies, so a row found by name is the
    // same object the help code walks over.
    static const std::vector<const COptionDef*> vRows = [] {
        std::vector<const COptionDef*> v;
        for (const COptionDef* p = OPTION_TABLE; p < TABLE_END; ++p)
            v.push_back(p);
        // Only the pointers are sorted; the table stays in help order. strcmp puts a name before
        // longer names that begin with it, so -reindex precedes -reindex-chainstate here although
        // the table lists them the other way round. Names must be unique, as std::sort promises no
        // order between equal ones and a lookup returns a single row.
        std::sort(v.begin(), v.end(),
                  [](const COptionDef* a, const COptionDef* b) { return strcmp(a->pszName, b->pszName) < 0; });
        return v;
    }();
    return vRows;
}

// Indexed by the numeric value of OptionGroup, so the titles must stand in the order of the
// enumerators. OptionHelpText counts through the same numbers, which makes this the order of the
// groups in the node's help as well.
const char* const GROUP_TITLES[] = {
    "Options:",
    "Connection options:",
    "Wallet options:",
    "Wallet debugging/testing options:",
    "ZeroMQ notification options:",
    "Debugging/Testing options:",
    "Chain selection options:",
    "Node relay options:",
    "Block creation options:",
    "RPC server options:",
    "Staking options:",
    "UI Options:",
    "RPC client options:",
};
const int GROUP_COUNT = sizeof(GROUP_TITLES) / sizeof(GROUP_TITLES[0]);
// Stops the build when a group is added without a title, which would otherwise have GROUP_TITLES
// read past its end. It counts on RPC_CLIENT being the last enumerator, so a new group goes before
// that one or this line has to name the new last one. The number is checked, not the order: two
// swapped titles still compile.
static_assert(GROUP_COUNT == static_cast<int>(OptionGroup::RPC_CLIENT) + 1, "one title per group");

} // namespace

const COptionDef* OptionTableBegin() { return OPTION_TABLE; }
const COptionDef* OptionTableEnd() { return TABLE_END; }

// Binary search in the index; returns the table's own row, or null when no row has that name. The
// name needs its leading dash and exact case: "-port" is found, "port" and "-Port" are not. Names
// that may be unknown, such as those typed by a user, belong here and not in GetOptionDef, which
// ends the process on them.
const COptionDef* FindOption(const std::string& strName)
{
    const std::vector<const COptionDef*>& vRows = RowsByName();
    const auto it = std::lower_bound(vRows.begin(), vRows.end(), strName, NameLess);
    // lower_bound gives the first row not less than the wanted name, which need not be a match:
    // "-tx" lands on -txconfirmtarget, and the equality test turns it away. The end test has to
    // come first, because a name sorting after the last row, such as "-zzz", gives end(), which
    // must not be dereferenced.
    return (it != vRows.end() && strName == (*it)->pszName) ? *it : nullptr;
}

// For code that reads an option by a fixed name and relies on its row being there. The reference
// leaves the caller no null to test and stays valid as long as the table does.
const COptionDef& GetOptionDef(const std::string& strName)
{
    const COptionDef* p = FindOption(strName);
    if (!p) {
        // A missing row is a mistake in the program, not in what the user typed, so there is no
        // value to fall back on. The name is printed first to show which row to add. abort throws
        // no exception, so a catch block in a caller cannot carry on past it.
        fprintf(stderr, "Internal error: option %s is read but missing from the option table\n", strName.c_str());
        abort();
    }
    return *p;
}

// Checks the default text written in a row against the row's kind, not a value given by the user.
// It reports nothing itself; false means that the row breaks a rule of the table.
bool OptionDefaultParses(const COptionDef& def)
{
    const std::string strDefault = def.pszDefault;
    // Has to come before the test for empty text, because a context default has the opposite rule:
    // text is the mistake. -port passes with ""; with "31242" it would fail, although that is a
    // well-formed number.
    if (def.nFlags & OPT_CONTEXT_DEFAULT) return strDefault.empty();
    // Without the context flag an empty text means that the row states no fixed default, which a
    // row of any kind may do, as -daemon and -paytxfee show. It must return here, since "" would
    // fail the BOOL and AMOUNT tests below.
    if (strDefault.empty()) return true;
    int64_t n = 0;
    // With no default label, a compiler that warns about unhandled enumerators points here when a
    // kind is added. Until it gets a case, a row of the new kind with a default text ends at the
    // false below.
    switch (def.kind) {
    case OptionKind::BOOL:
        return strDefault == "0" || strDefault == "1";
    case OptionKind::INT:
        return ParseInt64(strDefault, &n);
    case OptionKind::AMOUNT:
        // Checked as text, without turning it into a number: "1.00" of -maxtxfee has one whole
        // digit and two decimals and passes, while "1,00" or "-1" would not.
        return IsAmountText(strDefault);
    case OptionKind::TEXT:
    case OptionKind::LIST:
        return true;
    }
    return false;
}

std::string HelpMessageGroup(const std::string& message) { return message + "\n\n"; }

// Lays out one entry: the option behind two spaces on its own line, the description below it, then
// a blank line. The seven spaces before the description's first line are written here;
// FormatParagraph gets the same indent along with the width.
std::string HelpMessageOpt(const std::string& option, const std::string& message)
{
    static const size_t HELP_WIDTH = 72;
    static const size_t HELP_INDENT = 7;
    return "  " + option + "\n" + std::string(HELP_INDENT, ' ') + FormatParagraph(message, HELP_WIDTH, HELP_INDENT) +
           "\n\n";
}

// Returns the title untranslated. The value serves as an index without a check, so it must be one
// of the enumerators.
const char* OptionGroupTitle(OptionGroup group) { return GROUP_TITLES[static_cast<int>(group)]; }

namespace {

// Fills the placeholders of a description.
std::string FillHelpPlaceholders(std::string strText, HelpMessageMode mode, const COptionDef& def)
{
    // Worked out on each call, since {cores} depends on the machine and {qt} on the mode. The core
    // count is negated because -par takes negative numbers as cores to leave free: with 8 cores
    // the help reads "-8 to 16". {qt} brings its own comma, so "zmq{qt}." becomes "zmq, qt." for
    // the GUI and "zmq." otherwise. A new placeholder needs an entry here, or its braces show up
    // in the help.
    const std::pair<const char*, std::string> placeholders[] = {
        {"{default}", def.pszDefault},
        {"{cores}", strprintf("%d", -GetNumCores())},
        {"{qt}", mode == HMM_GUI ? ", qt" : ""},
    };
    for (const auto& placeholder : placeholders) {
        const std::string strKey = placeholder.first;
        // A key may occur several times, so the search goes on after each replacement. It resumes
        // behind the inserted text, so a replacement that contained its own key could not loop for
        // ever. With "(default: {default})" and "50", the key is found at 10, nine characters give
        // way to two, and the search resumes at 12.
        for (size_t nPos = strText.find(strKey); nPos != std::string::npos;
             nPos = strText.find(strKey, nPos + placeholder.second.size()))
            strText.replace(nPos, strKey.size(), placeholder.second);
    }
    return strText;
}

// One row's entry of a listing.
std::string OptionRowHelpText(const COptionDef& def, const std::string& strText)
{
    const std::string strOption = std::string(def.pszName) + def.pszValue;
    // The configuration file's entry is the one printed on a single line, its text in a column of its own and no
    // blank line after it.
    if (strcmp(def.pszName, "-conf") == 0) return strprintf("  %-23s%s\n", strOption, strText);
    return HelpMessageOpt(strOption, strText);
}

} // namespace

std::string OptionHelpDescription(const COptionDef& def, HelpMessageMode mode)
{
    // Debugging rows are for developers and stay untranslated.
    const bool fTranslate = !(def.nFlags & OPT_DEBUG_HELP) || (def.nFlags & OPT_TRANSLATED_HELP);
    // Translation comes before filling, so _() is handed the constant text of the table with its
    // braces. Filled first, the text would vary with the core count or a changed default and could
    // not match a fixed entry. A translation has to keep the placeholders unchanged, or the value
    // will be missing from it.
    return FillHelpPlaceholders(fTranslate ? _(def.pszHelp) : std::string(def.pszHelp), mode, def);
}

// Drops the rows of the group that do not fit the arguments and lays out the rest in table order.
// When nothing is left the result is empty, without a title, so a caller can append it untested.
std::string OptionGroupHelpText(OptionGroup group, bool fShowDebug, HelpMessageMode mode)
{
    // The client's own rows belong to no node's reference.
    if (group == OptionGroup::RPC_CLIENT) return std::string();
    std::string strGroup;
    for (const COptionDef* p = OPTION_TABLE; p < TABLE_END; ++p) {
        // Unlisted rows are dropped whatever the other arguments say, so even fShowDebug does not
        // bring back the retired names.
        if (p->group != group || (p->nFlags & OPT_UNLISTED)) continue;
        // Flags can be combined, and a row has to pass each of these tests: -uiplatform is both a
        // debugging and a GUI row, so it appears only with fShowDebug set and in HMM_GUI mode.
        if ((p->nFlags & OPT_DEBUG_HELP) && !fShowDebug) continue;
        if ((p->nFlags & OPT_DAEMON_ONLY) && mode != HMM_DAEMON) continue;
        if ((p->nFlags & OPT_GUI_ONLY) && mode != HMM_GUI) continue;
        strGroup += OptionRowHelpText(*p, OptionHelpDescription(*p, mode));
    }
    // The title is added once the rows are known. With fShowDebug false, for example, the wallet
    // debugging rows are all dropped, and a title written beforehand would stand alone.
    return strGroup.empty() ? strGroup : HelpMessageGroup(_(OptionGroupTitle(group))) + strGroup;
}

std::string OptionHelpText(bool fShowDebug, HelpMessageMode mode)
{
    std::string strHelp;
    // Goes through the groups by number, the same numbers that index the titles. RPC_CLIENT is
    // visited too, but OptionGroupHelpText returns an empty text for it.
    for (int nGroup = 0; nGroup < GROUP_COUNT; ++nGroup)
        strHelp += OptionGroupHelpText(static_cast<OptionGroup>(nGroup), fShowDebug, mode);
    return strHelp;
}

// Takes the choice of debugging rows from -help-debug, so the arguments have to be parsed before
// this call. A caller that settles the choice itself can use OptionHelpText.
std::string HelpMessage(HelpMessageMode mode) { return OptionHelpText(GetBoolArg("-help-debug"), mode); }

std::string ClientOptionHelpText()
{
    // The client has a handful of options: every one is listed, the debugging ones (-regtest) too, without
    // translation, as the client loads none.
    std::string strHelp = HelpMessageGroup("Options:");
    // One pass over the whole table instead of one for each group, so rows of different groups
    // follow each other under the single title in table order: -testnet, then -rpcport, then
    // -rpcconnect.
    for (const COptionDef* p = OPTION_TABLE; p < TABLE_END; ++p) {
        // -h and -help carry the client flag but are unlisted, so -? alone stands for them here.
        if (!(p->nFlags & OPT_CLIENT) || (p->nFlags & OPT_UNLISTED)) continue;
        // A row can bring a second text for the client where the option plays another part there:
        // -rpcport is the port the node listens on but the port the client connects to. A null
        // field falls back to the common text. HMM_DAEMON has one effect here, filling {qt} with
        // nothing. The layout is shared with the node's help, so -conf gets its single line in
        // this list as well.
        strHelp += OptionRowHelpText(
            *p, FillHelpPlaceholders(p->pszClientHelp ? p->pszClientHelp : p->pszHelp, HMM_DAEMON, *p));
    }
    return strHelp;
}
