// The output script a mined coinbase pays, reserved by whoever asked for it. A wallet's key reservation derives
// from it and keeps its key in KeepScript; the plain holder keeps nothing. Used by one thread at a time.
#ifndef CORVANE_NODE_RESERVESCRIPT_H
#define CORVANE_NODE_RESERVESCRIPT_H

#include "primitives/script.h"

class CReserveScript
{
public:
    CScript reserveScript;
    virtual void KeepScript() {}
    CReserveScript() {}
    virtual ~CReserveScript() {}
};

#endif // CORVANE_NODE_RESERVESCRIPT_H
