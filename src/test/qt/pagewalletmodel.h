// The wallet model a page under test shows: a wallet model over a fake wallet, with options of its own in one display
// unit. The options come first, so that the model is made on them and outlives none of them. PageHost is what a test
// class of pages holds once for all its pages: the platform style of no particular desktop and the fake node their
// options read.
#ifndef CORVANE_TEST_QT_PAGEWALLETMODEL_H
#define CORVANE_TEST_QT_PAGEWALLETMODEL_H

#include "qt/models/optionsmodel.h"
#include "qt/util/platformstyle.h"
#include "test/qt/fakenode.h"
#include "test/qt/fakewalletmodel.h"

#include <functional>
#include <memory>

namespace qttest {

struct PageHost {
    std::unique_ptr<PlatformStyle> platformStyle{PlatformStyle::instantiate("other")};
    FakeNode node;
};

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
    PageWalletModel(PageHost& host, int nDisplayUnit, const std::function<void(FakeWallet&)>& setup = {})
        : PageWalletModel(host.node, host.platformStyle.get(), nDisplayUnit, setup)
    {
    }
};

} // namespace qttest

#endif // CORVANE_TEST_QT_PAGEWALLETMODEL_H
