#include "net/nodesignals.h"

boost::condition_variable messageHandlerCondition;

CNodeSignals& GetNodeSignals()
{
    static CNodeSignals g_signals;
    return g_signals;
}
