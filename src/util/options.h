// The option table: every command-line and configuration option the programs read, with its value kind,
// default, help group, value form, help text and flags, written once. The readers of util/util.h look each
// option up here, so two readers cannot disagree on a default, and the help output is printed from the same
// rows. The table is constant data; any thread may read it.
#ifndef CORVANE_UTIL_OPTIONS_H
#define CORVANE_UTIL_OPTIONS_H

#include <cstddef>
#include <string>

enum class OptionKind {
    BOOL,   // a switch: bare or any value whose leading number is not 0 means true
    INT,    // a signed 64-bit number (leading decimal digits, saturated)
    TEXT,   // free text: a path, a command, an address
    AMOUNT, // an amount of coins in the money text form
    LIST,   // text that may be given several times; every value counts
};

// The groups of the option reference, in the order they are printed.
enum class OptionGroup {
    GENERAL,
    CONNECTION,
    WALLET,
    WALLET_DEBUG,
    ZMQ,
    DEBUG,
    CHAIN_SELECTION,
    NODE_RELAY,
    BLOCK_CREATION,
    RPC,
    STAKING,
    // The graphical wallet's own options; listed only in its reference.
    UI,
    // Read by corvane-cli only; the daemon's reference leaves the group out.
    RPC_CLIENT,
};

enum OptionFlags : unsigned int {
    OPT_NONE = 0,
    // Listed only with -help-debug.
    OPT_DEBUG_HELP = 1 << 0,
    // Listed only by the daemon (the graphical wallet has no use for it).
    OPT_DAEMON_ONLY = 1 << 1,
    // Read but never listed: options kept only to warn about or refuse their use, and spellings of -help.
    OPT_UNLISTED = 1 << 2,
    // Accepted only on the test networks (regtest or testnet); the main network refuses it.
    OPT_TEST_NETWORKS_ONLY = 1 << 3,
    // The default depends on the network or on other options, so the table holds none and every reader
    // passes the one it computes; the help text says it in words.
    OPT_CONTEXT_DEFAULT = 1 << 4,
    // A debugging row whose help text is translated all the same (debugging rows are otherwise left in English).
    OPT_TRANSLATED_HELP = 1 << 5,
    // Read by the command-line client corvane-cli as well (or, in the RPC_CLIENT group, by it alone); its -help
    // lists exactly these rows.
    OPT_CLIENT = 1 << 6,
    // Listed only by the graphical wallet. Its rows are known to the daemon all the same, so a configuration file
    // shared by both programs draws no unknown-option warning.
    OPT_GUI_ONLY = 1 << 7,
};

// Which program's reference is printed: the daemon's lists -daemon; the graphical wallet's leaves it out, adds the
// log category "qt" and its own "UI Options:" group.
enum HelpMessageMode {
    HMM_DAEMON = 0,
    HMM_GUI = 1,
};

struct COptionDef {
    const char* pszName; // with its leading dash: "-dbcache"
    OptionKind kind;
    // In the option's own text form. Empty when the help shows none: a switch then reads false, a number 0 and
    // text the empty text.
    const char* pszDefault;
    OptionGroup group;
    const char* pszValue; // the value form printed after the name, "=<n>"; empty for a switch
    // Printed as written, after "{default}" is replaced by pszDefault, "{cores}" by the lower bound of -par (the
    // negated core count) and "{qt}" by the graphical wallet's own log category (nothing in the daemon's reference).
    const char* pszHelp;
    unsigned int nFlags;
    // The client's own description where the node's would mislead it ("Listen for ..." of a port it connects to);
    // null when both print pszHelp.
    const char* pszClientHelp = nullptr;
};

// The rows, in the order the option reference lists them.
const COptionDef* OptionTableBegin();
const COptionDef* OptionTableEnd();

// The row of an option name (with its dash), or null when the programs do not know it.
const COptionDef* FindOption(const std::string& strName);
// The same for a name the code reads: a name missing from the table is a programming error and stops the
// process with a message naming it.
const COptionDef& GetOptionDef(const std::string& strName);

// Whether a default text is well-formed for its kind.
bool OptionDefaultParses(const COptionDef& def);

// The heading of a group in the option reference.
const char* OptionGroupTitle(OptionGroup group);

// Building blocks of the help text: a group title, and an option with its description wrapped at 72
// columns, every line of it indented by seven spaces.
std::string HelpMessageGroup(const std::string& message);
std::string HelpMessageOpt(const std::string& option, const std::string& message);

// The description of a row as the help prints it, its placeholders filled in.
std::string OptionHelpDescription(const COptionDef& def, HelpMessageMode mode);

// One group of that listing with its heading; empty when no row of it is listed.
std::string OptionGroupHelpText(OptionGroup group, bool fShowDebug, HelpMessageMode mode);
// The listing printed by -help: the groups in order with each listed option, its value form and default
// (-help-debug adds the debugging options).
std::string OptionHelpText(bool fShowDebug, HelpMessageMode mode);
// The same with the debugging options shown as -help-debug asks.
std::string HelpMessage(HelpMessageMode mode);
// The listing printed by corvane-cli -help: its rows under one heading, in table order.
std::string ClientOptionHelpText();

#endif // CORVANE_UTIL_OPTIONS_H
