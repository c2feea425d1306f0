// The wallet model a page under test shows: a wallet model over a fake wallet, with options of its own in one display
// unit. The options come first, so that the model is made on them and outlives none of them.
#ifndef CORVANE_TEST_QT_PAGEWALLETMODEL_H
#define CORVANE_TEST_QT_PAGEWALLETMODEL_H

#include "qt/models/optionsmodel.h"
#include "test/qt/fakewalletmodel.h"

namespace interfaces {
class Node;
}

namespace qttest {

struct PageOptions {
    OptionsModel options;
    PageOptions(interfaces::Node& node, int nDisplayUnit) : options(node) { options.setDisplayUnit(nDisplayUnit); }
};

struct PageWalletModel : PageOptions, FakeWalletModel {
    PageWalletModel(interfaces::Node& node, const PlatformStyle* style, int nDisplayUnit,
                    const std::function<void(FakeWallet&)>& setup = {})
        : PageOptions(node, nDisplayUnit), FakeWalletModel(setup, &options, style)
    {
    }
};

} // namespace qttest

#endif // CORVANE_TEST_QT_PAGEWALLETMODEL_H
