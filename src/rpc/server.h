// The transport-independent core of the RPC server: the command table and its dispatch of single requests and
// batches, the warm-up state, the server's signals (safe mode and stop hooks), the named one-shot timers commands
// schedule, and the server's own commands help, stop and uptime. The table is filled during start-up and only read
// once the server runs; requests run on the HTTP workers, several at once.
#ifndef CORVANE_RPC_SERVER_H
#define CORVANE_RPC_SERVER_H

#include "util/sync.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <univalue.h>

class CRPCCommand;
class CWallet;

namespace RPCServer {
void OnStarted(std::function<void()> slot);
void OnStopped(std::function<void()> slot);
void OnPreCommand(std::function<void(const CRPCCommand&)> slot);
void OnPostCommand(std::function<void(const CRPCCommand&)> slot);
} // namespace RPCServer

// One parsed request.
class JSONRequest
{
public:
    UniValue id;
    std::string strMethod;
    UniValue params;

    JSONRequest() { id = NullUniValue; }
    // Fills the record from a request object or throws a JSON-RPC error; the id is taken first, so every later
    // error reply carries it.
    void parse(const UniValue& valRequest);
};

// Whether the server accepts commands (between StartRPC and InterruptRPC).
bool IsRPCRunning();

// The status text returned with -28 while the start-up runs.
void SetRPCWarmupStatus(const std::string& newStatus);
// Ends the warm-up: commands run from now on. Once, while the warm-up is on.
void SetRPCWarmupFinished();
// Whether the start-up still runs; the status text through pstrStatus.
bool RPCIsInWarmup(std::string* pstrStatus);

// A timer that runs a function once; destroying it before it fired cancels it.
class RPCTimerBase
{
public:
    virtual ~RPCTimerBase() {}
};

// Makes timers that run on the factory's own thread.
class RPCTimerInterface
{
public:
    virtual ~RPCTimerInterface() {}
    virtual const char* Name() = 0;
    virtual RPCTimerBase* NewTimer(std::function<void()>& func, int64_t millis) = 0;
};

// Installs the factory (not owned); the IfUnset form only when none is installed; Unset removes it only when it
// is the installed one. A factory is removed before it is destroyed.
void RPCSetTimerInterface(RPCTimerInterface* iface);
void RPCSetTimerInterfaceIfUnset(RPCTimerInterface* iface);
void RPCUnsetTimerInterface(RPCTimerInterface* iface);

// Runs func once after nSeconds on the factory's thread, replacing a pending timer of the same name. Throws
// -32603 when no factory is installed.
void RPCRunLater(const std::string& name, std::function<void()> func, int64_t nSeconds);

// A command's handler: its parameters, counted, type-checked and with defaults filled in by the table. Failures are
// thrown JSON-RPC errors or standard exceptions (which the table answers as error -1 with their text). A handler
// that works on the node's wallet is handed it by the table, in one of two forms: a reference when the command
// cannot run without one, a pointer (null without one) when it only uses the wallet if there is one.
typedef UniValue (*rpchandler_type)(const UniValue& params);
typedef UniValue (*rpcwallethandler_type)(const UniValue& params, CWallet& wallet);
typedef UniValue (*rpcoptionalwallethandler_type)(const UniValue& params, CWallet* pwallet);

// The handler of a row, whichever of the three forms it has; the form says whether the row needs a wallet.
class CRPCHandler
{
public:
    // A row that is never run (tests of the table itself).
    CRPCHandler(std::nullptr_t) {}
    CRPCHandler(rpchandler_type fn) : m_fn(fn) {}
    CRPCHandler(rpcwallethandler_type fn) : m_fnWallet(fn) {}
    CRPCHandler(rpcoptionalwallethandler_type fn) : m_fnOptionalWallet(fn) {}

    // True for a handler that takes the wallet by reference: its command is absent while the node has none.
    bool NeedsWallet() const { return m_fnWallet != nullptr; }
    // Runs the handler; pwallet is never null when NeedsWallet.
    UniValue operator()(const UniValue& params, CWallet* pwallet) const;
    // Orders handlers by identity, so that aliases sharing one can be told apart from other rows.
    bool operator<(const CRPCHandler& other) const;

private:
    rpchandler_type m_fn = nullptr;
    rpcwallethandler_type m_fnWallet = nullptr;
    rpcoptionalwallethandler_type m_fnOptionalWallet = nullptr;
};

// Where the table finds the node's wallet at each call: start-up installs the source before the server starts.
// Without a source, or while it gives null, the node has no wallet.
typedef CWallet* (*rpcwalletsource_type)();
void RPCSetWalletSource(rpcwalletsource_type fnSource);

// Where the help text of a row shows the running node's note (fnHelpNote), when the row has one.
extern const char* const RPC_HELP_NOTE;

// One positional argument of a command.
struct CRPCArg {
    std::string strName;
    // The type its value must have; VNULL leaves the check to the handler.
    UniValue::VType type;
    bool fRequired;
    // The JSON text an absent argument takes; empty when the handler is to see it absent. Only an argument whose
    // earlier ones are required or have defaults has one, so that a filled-in default never stands after a gap.
    std::string strDefault{};
    // Its lines under "Arguments:" in the help, as printed.
    std::string strHelp{};
    // Whether null passes the type check.
    bool fNullAllowed = false;
};

// One command: its row of the table, from which its help, its argument checks and its defaults come.
class CRPCCommand
{
public:
    std::string category;
    std::string name;
    bool okSafeMode;
    CRPCHandler handler;

    // The help is put together from the pieces below, in this order: the name and strUsage (the first line), "\n",
    // strDescription (RPC_HELP_NOTE in it replaced by fnHelpNote's text), "\nArguments:\n" and the arguments' lines
    // when any has some, strResult and strExamples (each with its own heading).
    std::string strUsage{};
    std::string strDescription{};
    std::vector<CRPCArg> vArgs{};
    std::string strResult{};
    std::string strExamples{};
    // False while the command is absent: not listed, and run it answers "Method not found (disabled)", as a
    // command whose handler needs a wallet does while the node has none. Null: always there.
    bool (*fnAvailable)() = nullptr;
    // False while the command keeps its help to itself (the passphrase commands of a wallet in the clear): not
    // listed, and its handler sees any number of parameters. Null: always shown. Both hooks are given the node's
    // wallet, null when it has none.
    bool (*fnHelpShown)(const CWallet* pwallet) = nullptr;
    std::string (*fnHelpNote)(const CWallet* pwallet) = nullptr;
    // Whether parameters past the last argument are taken too, for the handler to read or ignore.
    bool fMoreAllowed = false;

    // Whether the command is there with this wallet (null: none): its own test, and a wallet when it needs one.
    bool isAvailable(const CWallet* pwallet) const;
    // The whole help text, its note as it reads with this wallet.
    std::string helpText(const CWallet* pwallet = nullptr) const;
    // The parameters the handler gets: the count checked against the arguments (too few or too
    // many: std::runtime_error with the help, which the table answers as error -1), the types checked, and the
    // defaults of absent trailing arguments appended.
    UniValue checkedParams(const UniValue& params, const CWallet* pwallet = nullptr) const;
    // Runs the command as the table does, after the warm-up, with the node's wallet from the installed source:
    // absent, help kept back, checks, then the handler.
    UniValue call(const UniValue& params) const;
};

// The commands by name. Rows live for the whole run; the table only points at them.
class CRPCTable
{
public:
    CRPCTable();
    const CRPCCommand* operator[](const std::string& name) const;
    // The help of one command, or the list of all with an empty name.
    std::string help(const std::string& name) const;
    // Runs a command under the warm-up and safe-mode checks; returns its result or throws a JSON-RPC error.
    UniValue execute(const std::string& method, const UniValue& params) const;
    std::vector<std::string> listCommands() const;
    // False, changing nothing, while the server runs or when the name exists: rows are never replaced.
    bool appendCommand(const std::string& name, const CRPCCommand* pcmd);
    // Appends each row of a command table under its own name, as appendCommand does; the rows outlive the table.
    void appendCommands(const std::vector<CRPCCommand>& vCommands);

private:
    std::map<std::string, const CRPCCommand*> mapCommands;
};

extern CRPCTable tableRPC;

// The reply object of one batch element, written compactly: its result, or the error it failed with.
std::string JSONRPCExecOne(const UniValue& req);
// The reply text of a batch: one reply object per element, in order; one element's failure never stops the
// others. The objects are written one by one, the way the array itself would be written, so that a large batch
// never holds a tree of all its replies.
std::string JSONRPCExecBatch(const UniValue& vReq);

bool StartRPC();
void InterruptRPC();
void StopRPC();

// The flags RPC, REST and the notification publishers serialise blocks and transactions with: none.
int RPCSerializationFlags();

#endif // CORVANE_RPC_SERVER_H
