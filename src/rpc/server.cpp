/*
 * Requests enter as parsed JSON through JSONRPCExecOne, alone or from a batch, are unpacked by
 * JSONRequest::parse and go to CRPCTable::execute, which refuses them during warm-up, looks up the
 * row and announces it to the PreCommand slots. The row's call then fetches the current wallet,
 * checks and completes the parameters and runs the handler; errors travel back as exceptions and
 * become reply objects. The run flag, the warm-up state and the timers are shared between threads,
 * each with its own atomic or mutex. The command map has no lock, so rows must be appended before
 * StartRPC.
 */
#include "rpc/server.h"

#include "rpc/protocol.h"
#include "rpc/util.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <boost/signals2/signal.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

std::atomic<bool> fRPCRunning{false};

CCriticalSection cs_rpcWarmup;
// Starts true and is only ever cleared, so a request arriving before SetRPCWarmupFinished is
// turned away.
bool fRPCInWarmup GUARDED_BY(cs_rpcWarmup) = true;
std::string rpcWarmupStatus GUARDED_BY(cs_rpcWarmup) = "RPC server started";

// The factory pointer and the pending timers change on worker threads (commands) and at the server's start and
// stop, so one mutex guards both.
CCriticalSection cs_rpcTimers;
RPCTimerInterface* timerInterface GUARDED_BY(cs_rpcTimers) = nullptr;
// Owns the timers: erasing an entry destroys its timer and so cancels one that has not fired. A
// fired timer keeps its entry until its name is scheduled again or StopRPC clears the map.
std::map<std::string, std::unique_ptr<RPCTimerBase>> deadlineTimers GUARDED_BY(cs_rpcTimers);

// Installed before the server starts and read by every call on the workers.
std::atomic<rpcwalletsource_type> walletSource{nullptr};

CWallet* CurrentWallet()
{
    // Loaded once, so the pointer tested for null is the very one called, even if the source is
    // swapped in between.
    const rpcwalletsource_type fnSource = walletSource;
    return fnSource ? fnSource() : nullptr;
}

struct CRPCSignals {
    boost::signals2::signal<void()> Started;
    boost::signals2::signal<void()> Stopped;
    boost::signals2::signal<void(const CRPCCommand&)> PreCommand;
    boost::signals2::signal<void(const CRPCCommand&)> PostCommand;
};
CRPCSignals g_rpcSignals;

UniValue help(const UniValue& params)
{
    std::string strCommand;
    if (params.size() > 0) strCommand = params[0].get_str();
    return tableRPC.help(strCommand);
}

UniValue stop(const UniValue&)
{
    StartShutdown();
    return "Corvane server stopping";
}

UniValue uptime(const UniValue&) { return GetTime() - GetStartupTime(); }

// The initialisers are positional and follow the field order of CRPCCommand: category, name,
// okSafeMode, handler, usage, description, arguments, result, examples. Fields left off the end,
// as in the stop row, keep their defaults. The table stores pointers to these rows, so they need
// static lifetime.
const CRPCCommand vRPCCommands[] = {
    {"control",
     "help",
     true,
     &help,
     " ( \"command\" )",
     "\nList all commands, or get help for a specified command.\n",
     {{"command", UniValue::VNULL, false, "", "1. \"command\"     (string, optional) The command to get help on\n"}},
     "\nResult:\n"
     "\"text\"     (string) The help text\n"},
    // A single parameter is accepted and ignored, so that older clients' "stop <detach>" still works.
    {"control", "stop", true, &stop, "", "\nStop Corvane server.", {{"detach", UniValue::VNULL, false, "", ""}}},
    {"control",
     "uptime",
     true,
     &uptime,
     "",
     "\nReturns the total uptime of the server.\n",
     {{"unused", UniValue::VNULL, false, "", ""}},
     "\nResult:\n"
     "ttt        (numeric) The number of seconds that the server has been running\n",
     HelpExamples("uptime", "")},
};

std::string CapitalizeFirst(std::string str)
{
    // The cast matters: toupper is undefined for a negative char other than EOF, which a non-ASCII
    // byte can be where char is signed.
    if (!str.empty()) str[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(str[0])));
    return str;
}

} // namespace

// The connection object is dropped in all four functions, so a slot stays connected for good, and
// whatever it refers to must live as long as the signals can fire.
void RPCServer::OnStarted(std::function<void()> slot) { g_rpcSignals.Started.connect(slot); }
void RPCServer::OnStopped(std::function<void()> slot) { g_rpcSignals.Stopped.connect(slot); }
void RPCServer::OnPreCommand(std::function<void(const CRPCCommand&)> slot) { g_rpcSignals.PreCommand.connect(slot); }
void RPCServer::OnPostCommand(std::function<void(const CRPCCommand&)> slot) { g_rpcSignals.PostCommand.connect(slot); }

void RPCSetWalletSource(rpcwalletsource_type fnSource) { walletSource = fnSource; }

UniValue CRPCHandler::operator()(const UniValue& params, CWallet* pwallet) const
{
    // The dereference relies on the caller having passed isAvailable, which refuses a row of this
    // form when pwallet is null.
    if (m_fnWallet) return m_fnWallet(params, *pwallet);
    if (m_fnOptionalWallet) return m_fnOptionalWallet(params, pwallet);
    // Reached with m_fn null only for a handler built from nullptr, which must therefore never be
    // run.
    return m_fn(params);
}

bool CRPCHandler::operator<(const CRPCHandler& other) const
{
    // std::less, since the built-in order of unrelated function pointers is unspecified.
    if (m_fn != other.m_fn) return std::less<rpchandler_type>()(m_fn, other.m_fn);
    // At most one of the three pointers is set, so handlers of different forms differ in one of
    // these comparisons, and two are equivalent only when they hold the same function or are both
    // empty.
    if (m_fnWallet != other.m_fnWallet) return std::less<rpcwallethandler_type>()(m_fnWallet, other.m_fnWallet);
    return std::less<rpcoptionalwallethandler_type>()(m_fnOptionalWallet, other.m_fnOptionalWallet);
}

CRPCTable::CRPCTable()
{
    for (const CRPCCommand& cmd : vRPCCommands)
        mapCommands[cmd.name] = &cmd;
}

const CRPCCommand* CRPCTable::operator[](const std::string& name) const
{
    auto it = mapCommands.find(name);
    return it == mapCommands.end() ? nullptr : it->second;
}

bool CRPCTable::appendCommand(const std::string& name, const CRPCCommand* pcmd)
{
    // Lookups read the map without a lock while requests run, so a change is refused as long as
    // the run flag is set.
    if (IsRPCRunning()) return false;
    if (mapCommands.count(name)) return false;
    mapCommands[name] = pcmd;
    return true;
}

void CRPCTable::appendCommands(const std::vector<CRPCCommand>& vCommands)
{
    // The map keeps the address of each element, so the vector must not be resized or destroyed
    // afterwards. A refused row, such as one with a taken name, is skipped silently and the rest
    // are still tried.
    for (const CRPCCommand& cmd : vCommands)
        appendCommand(cmd.name, &cmd);
}

std::vector<std::string> CRPCTable::listCommands() const
{
    std::vector<std::string> vNames;
    for (const auto& entry : mapCommands)
        vNames.push_back(entry.first);
    return vNames;
}

const char* const RPC_HELP_NOTE = "{note}";

bool CRPCCommand::isAvailable(const CWallet* pwallet) const
{
    // The row's own test comes first, so a command switched off by it is absent whether or not
    // there is a wallet.
    if (fnAvailable && !fnAvailable()) return false;
    return pwallet || !handler.NeedsWallet();
}

std::string CRPCCommand::helpText(const CWallet* pwallet) const
{
    std::string strDesc = strDescription;
    const size_t nNote = strDesc.find(RPC_HELP_NOTE);
    // Only the first marker is replaced; a row without fnHelpNote has it removed.
    if (nNote != std::string::npos)
        strDesc.replace(nNote, std::strlen(RPC_HELP_NOTE), fnHelpNote ? fnHelpNote(pwallet) : std::string());
    std::string strArgs;
    for (const CRPCArg& arg : vArgs)
        strArgs += arg.strHelp;
    // The heading appears only if some argument has text: stop declares one argument with empty
    // help, so its help shows no "Arguments:" section.
    if (!strArgs.empty()) strArgs = "\nArguments:\n" + strArgs;
    return name + strUsage + "\n" + strDesc + strArgs + strResult + strExamples;
}

UniValue CRPCCommand::checkedParams(const UniValue& params, const CWallet* pwallet) const
{
    // Counts the required arguments, not their positions. For help, with one optional argument,
    // this is 0, so zero or one parameter passes and two raise the help text.
    const size_t nRequired = std::count_if(vArgs.begin(), vArgs.end(), [](const CRPCArg& a) { return a.fRequired; });
    // Thrown as the handlers threw it themselves: the table turns it into error -1 with the text.
    if (params.size() < nRequired || (params.size() > vArgs.size() && !fMoreAllowed))
        throw std::runtime_error(helpText(pwallet));
    for (size_t i = 0; i < params.size() && i < vArgs.size(); i++) {
        const CRPCArg& arg = vArgs[i];
        const UniValue& v = params[i];
        if (arg.type != UniValue::VNULL && v.type() != arg.type && !(arg.fNullAllowed && v.isNull()))
            throw JSONRPCError(RPCERR_TYPE,
                               strprintf("Expected type %s, got %s", uvTypeName(arg.type), uvTypeName(v.type())));
    }
    UniValue filled = params;
    // Filling starts after the last parameter given and ends at the first argument without a
    // default. With three arguments whose defaults are none, "6" and empty, one given parameter
    // yields two: the given one and 6. An explicit null counts as given and is not replaced.
    for (size_t i = params.size(); i < vArgs.size() && !vArgs[i].strDefault.empty(); i++) {
        // Read inside an array, which every reader of JSON takes, whatever the value's own type.
        UniValue wrapped;
        if (!wrapped.read("[" + vArgs[i].strDefault + "]") || wrapped.size() != 1)
            throw JSONRPCError(RPCERR_INTERNAL, strprintf("%s: bad default for %s", name, vArgs[i].strName));
        filled.push_back(wrapped[0]);
    }
    return filled;
}

UniValue CRPCCommand::call(const UniValue& params) const
{
    CWallet* const pwallet = CurrentWallet();
    if (!isAvailable(pwallet)) throw JSONRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found (disabled)");
    // While the help is held back the parameters go through untouched: no count or type check and
    // no defaults, so the handler must cope with whatever was sent.
    if (fnHelpShown && !fnHelpShown(pwallet)) return handler(params, pwallet);
    return handler(checkedParams(params, pwallet), pwallet);
}

std::string CRPCTable::help(const std::string& strCommand) const
{
    std::vector<std::pair<std::string, const CRPCCommand*>> vCommands;
    // The sort key is the category followed by the name, as in "controlhelp", "controlstop",
    // "controluptime", which brings a category's commands together for the headings below.
    for (const auto& entry : mapCommands)
        vCommands.push_back(std::make_pair(entry.second->category + entry.first, entry.second));
    std::sort(vCommands.begin(), vCommands.end());

    std::string strRet;
    std::string strCategory;
    // Aliases share a handler and are listed once.
    std::set<CRPCHandler> setDone;
    const CWallet* const pwallet = CurrentWallet();
    for (const auto& command : vCommands) {
        const CRPCCommand* pcmd = command.second;
        const std::string strMethod = pcmd->name;
        if (strMethod.find("label") != std::string::npos) continue;
        // With an empty strCommand everything but the hidden category passes; with a name only
        // that command does, so hidden ones can still be looked up by name.
        if ((strCommand != "" || pcmd->category == "hidden") && strMethod != strCommand) continue;
        if (!pcmd->isAvailable(pwallet)) continue;
        if (pcmd->fnHelpShown && !pcmd->fnHelpShown(pwallet)) continue;
        // Must come after the other filters: an alias that is skipped or unavailable would
        // otherwise claim the handler and keep its usable twin out of the list.
        if (!setDone.insert(pcmd->handler).second) continue;
        std::string strHelp = pcmd->helpText(pwallet);
        if (strCommand == "") {
            // The list shows just the first line, which helpText builds from the name and
            // strUsage.
            if (strHelp.find('\n') != std::string::npos) strHelp = strHelp.substr(0, strHelp.find('\n'));
            if (pcmd->category != strCategory) {
                if (!strRet.empty()) strRet += "\n";
                strCategory = pcmd->category;
                strRet += "== " + CapitalizeFirst(strCategory) + " ==\n";
            }
        }
        strRet += strHelp + "\n";
    }
    if (strRet == "") strRet = strprintf("help: unknown command: %s\n", strCommand);
    // Drops the final newline. strRet cannot be empty here, since both a listed command and the
    // unknown-command text end in one.
    strRet = strRet.substr(0, strRet.size() - 1);
    return strRet;
}

UniValue CRPCTable::execute(const std::string& strMethod, const UniValue& params) const
{
    {
        // The lock covers only the check and is released before the command runs, so a long
        // command does not block other requests or the status calls.
        LOCK(cs_rpcWarmup);
        if (fRPCInWarmup) throw JSONRPCError(RPCERR_IN_WARMUP, rpcWarmupStatus);
    }

    const CRPCCommand* pcmd = (*this)[strMethod];
    if (!pcmd) throw JSONRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found");

    // Outside the try block, so an exception thrown by a slot stops the command and reaches the
    // caller as it is.
    g_rpcSignals.PreCommand(*pcmd);
    try {
        return pcmd->call(params);
    } catch (const std::exception& e) {
        // JSON-RPC errors are thrown as UniValue, which is not a std::exception, so they pass this
        // handler with their own code; only standard exceptions are turned into RPCERR_MISC.
        throw JSONRPCError(RPCERR_MISC, e.what());
    }
}

void JSONRequest::parse(const UniValue& valRequest)
{
    if (!valRequest.isObject()) throw JSONRPCError(RPCERR_INVALID_REQUEST, "Invalid Request object");
    const UniValue& request = valRequest.get_obj();

    id = find_value(request, "id");

    const UniValue& valMethod = find_value(request, "method");
    if (valMethod.isNull()) throw JSONRPCError(RPCERR_INVALID_REQUEST, "Missing method");
    if (!valMethod.isStr()) throw JSONRPCError(RPCERR_INVALID_REQUEST, "Method must be a string");
    strMethod = valMethod.get_str();
    // The name is text from the client, so it is sanitised before it goes into the log.
    if (strMethod != "getblocktemplate") LogPrint("rpc", "ThreadRPCServer method=%s\n", SanitizeString(strMethod));

    const UniValue& valParams = find_value(request, "params");
    if (valParams.isArray())
        params = valParams.get_array();
    else if (valParams.isNull())
        params = UniValue(UniValue::VARR);
    else
        throw JSONRPCError(RPCERR_INVALID_REQUEST, "Params must be an array");
}

std::string JSONRPCExecOne(const UniValue& req)
{
    // Declared outside the try so that the catch branches can use its id, which is still null if
    // the request was not even an object.
    JSONRequest jreq;
    try {
        jreq.parse(req);
        const UniValue result = tableRPC.execute(jreq.strMethod, jreq.params);
        return JSONRPCReplyObj(result, NullUniValue, jreq.id).write();
    } catch (const UniValue& objError) {
        return JSONRPCReplyObj(NullUniValue, objError, jreq.id).write();
    } catch (const std::exception& e) {
        return JSONRPCReplyObj(NullUniValue, JSONRPCError(RPCERR_PARSE, e.what()), jreq.id).write();
    }
}

std::string JSONRPCExecBatch(const UniValue& vReq)
{
    // Two requests give "[reply,reply]" and a newline; an empty batch gives "[]" and a newline.
    std::string strReply = "[";
    for (size_t i = 0; i < vReq.size(); i++) {
        if (i > 0) strReply += ',';
        strReply += JSONRPCExecOne(vReq[i]);
    }
    strReply += "]\n";
    return strReply;
}

bool IsRPCRunning() { return fRPCRunning; }

void SetRPCWarmupStatus(const std::string& newStatus)
{
    LOCK(cs_rpcWarmup);
    rpcWarmupStatus = newStatus;
}

void SetRPCWarmupFinished()
{
    LOCK(cs_rpcWarmup);
    assert(fRPCInWarmup);
    fRPCInWarmup = false;
}

bool RPCIsInWarmup(std::string* pstrStatus)
{
    LOCK(cs_rpcWarmup);
    // Text and flag are read under one lock, so they belong together. The last text is still
    // handed out after the warm-up has ended.
    if (pstrStatus) *pstrStatus = rpcWarmupStatus;
    return fRPCInWarmup;
}

bool StartRPC()
{
    LogPrint("rpc", "Starting RPC\n");
    // Set before the signal, so Started slots already see the server running and can no longer
    // append commands.
    fRPCRunning = true;
    g_rpcSignals.Started();
    return true;
}

void InterruptRPC()
{
    LogPrint("rpc", "Interrupting RPC\n");
    // Only the flag changes here; pending timers survive until StopRPC.
    fRPCRunning = false;
}

void StopRPC()
{
    LogPrint("rpc", "Stopping RPC\n");
    {
        LOCK(cs_rpcTimers);
        deadlineTimers.clear();
    }
    // Signalled after the timer lock is released, so slots do not run with it held.
    g_rpcSignals.Stopped();
}

void RPCSetTimerInterface(RPCTimerInterface* iface)
{
    LOCK(cs_rpcTimers);
    timerInterface = iface;
}

void RPCSetTimerInterfaceIfUnset(RPCTimerInterface* iface)
{
    LOCK(cs_rpcTimers);
    if (!timerInterface) timerInterface = iface;
}

void RPCUnsetTimerInterface(RPCTimerInterface* iface)
{
    LOCK(cs_rpcTimers);
    // Compared first, so a factory that was never installed, or has since been replaced, cannot
    // remove another one.
    if (timerInterface == iface) timerInterface = nullptr;
}

void RPCRunLater(const std::string& name, std::function<void()> func, int64_t nSeconds)
{
    LOCK(cs_rpcTimers);
    if (!timerInterface) throw JSONRPCError(RPCERR_INTERNAL, "No timer handler registered for RPC");
    // emplace leaves an existing key alone, so the old timer has to go first. The factory check
    // above comes earlier still, so a call that throws there leaves the pending timer in place.
    deadlineTimers.erase(name);
    LogPrint("rpc", "queue run of timer %s in %i seconds (using %s)\n", name, nSeconds, timerInterface->Name());
    // The factory counts in milliseconds: 60 seconds become 60000. The map takes ownership of the
    // raw pointer it returns.
    deadlineTimers.emplace(name, std::unique_ptr<RPCTimerBase>(timerInterface->NewTimer(func, nSeconds * 1000)));
}

int RPCSerializationFlags() { return 0; }

// Must stay below vRPCCommands: objects in one source file are initialised in order of definition,
// and the constructor reads those rows.
CRPCTable tableRPC;
