// CCoinControl as the graphical wallet holds it: the outputs the user chose by hand for the next payment, where its
// change goes and the fee floor the send page sets. A plain value the GUI owns and copies freely; the wallet
// interface turns it into the wallet's own coin control for each balance query and transaction it makes. Used on
// the GUI thread.
#ifndef CORVANE_INTERFACES_COINCONTROL_H
#define CORVANE_INTERFACES_COINCONTROL_H

#include "primitives/amount.h"
#include "primitives/transaction.h"
#include "script/standard.h"

#include <set>
#include <vector>

namespace interfaces {

class CCoinControl
{
public:
    // Where the change goes; CNoDestination: to a new key of the wallet's key pool.
    CTxDestination destChange = CNoDestination();
    // Coin selection may add outputs beyond the chosen ones.
    bool fAllowOtherInputs = false;
    // Watch-only outputs may be chosen.
    bool fAllowWatchOnly = false;
    // The least total fee of the payment, in mirells; 0: none. It raises only a fee that is above 0 already.
    CAmount nMinimumTotalFee = 0;
    // When set, the fee is at least feeRate for the payment's size.
    bool fOverrideFeeRate = false;
    CFeeRate feeRate;

    CCoinControl() { SetNull(); }

    // The empty state: nothing chosen, no change destination, every flag off, no fee floors.
    void SetNull()
    {
        destChange = CNoDestination();
        fAllowOtherInputs = false;
        fAllowWatchOnly = false;
        nMinimumTotalFee = 0;
        fOverrideFeeRate = false;
        feeRate = CFeeRate(0);
        setSelected.clear();
    }

    bool HasSelected() const { return !setSelected.empty(); }
    bool IsSelected(const COutPoint& output) const { return setSelected.count(output) != 0; }
    void Select(const COutPoint& output) { setSelected.insert(output); }
    void UnSelect(const COutPoint& output) { setSelected.erase(output); }
    void UnSelectAll() { setSelected.clear(); }
    // The chosen outputs in outpoint order.
    void ListSelected(std::vector<COutPoint>& vOutpoints) const
    {
        vOutpoints.assign(setSelected.begin(), setSelected.end());
    }

private:
    std::set<COutPoint> setSelected;
};

} // namespace interfaces

#endif // CORVANE_INTERFACES_COINCONTROL_H
