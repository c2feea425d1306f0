// corvane-qt: the graphical Corvane wallet. The node and wallet of corvaned, run on a core thread of their own,
// with a Qt face. The entry point reads the options, the data directory, corvane.conf and the network (with a
// message box for each problem), loads the translations and then runs the application's two phases.
#include "interfaces/handler.h"
#include "interfaces/node.h"
#include "qt/app/corvaneapplication.h"
#include "qt/app/corvanecore.h"
#include "qt/app/intro.h"
#include "qt/app/stallprobe.h"
#include "qt/app/translations.h"
#include "qt/app/utilitydialog.h"
#include "qt/models/paymentserver.h"
#include "qt/util/guiutil.h"
#include "qt/util/networkstyle.h"
#include "qt/util/tooltiptorichtextfilter.h"

#include "compat/memory.h"
#include "consensus/chainparams.h"
#include "key/config.h"
#include "primitives/amount.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/util.h"

#include <QApplication>
#include <QMessageBox>
#include <QTranslator>

#include <boost/filesystem/operations.hpp>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

// The fuzz build's stand-in tests accept blocks that carry no proof of work: no node may ever run them.
#ifdef CORVANE_FUZZING_BUILD_UNSAFE
#error "corvane-qt cannot be built with CORVANE_FUZZING_BUILD_UNSAFE (the fuzz build's stand-in tests)"
#endif

namespace {

// Characters above which a plain tool tip is shown as rich text, which Qt wraps.
constexpr int TOOLTIP_WRAP_THRESHOLD = 80;

// Qt's own diagnostics in the node's log: warnings and worse always, debug output only with -debug=qt.
void DebugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    Q_UNUSED(context);
    const char* category = (type == QtDebugMsg) ? "qt" : nullptr;
    if (LogAcceptCategory(category)) LogPrintStr(strprintf("GUI: %s\n", msg.toStdString()));
}

void InitMessage(const std::string& message) { LogPrintf("init message: %s\n", message); }

// The problems found before any window exists; the texts are those of the wallet's messages before it starts.
int CriticalExit(const QString& text)
{
    QMessageBox::critical(nullptr, QObject::tr("Corvane"), text);
    return EXIT_FAILURE;
}

// -?, -h, -help and -version print and end the run before the data directory or corvane.conf is touched.
bool HelpOrVersionRequested(interfaces::Node& node)
{
    return node.isArgSet("-?") || node.isArgSet("-h") || node.isArgSet("-help") || node.isArgSet("-version");
}

// The data directory, corvane.conf and the network, each reported in a box of its own. Returns -1 to go on, else
// the exit status.
int ReadDataDirAndConfig(interfaces::Node& node)
{
    if (!boost::filesystem::is_directory(node.getBaseDataDir())) {
        return CriticalExit(QObject::tr("Error: Specified data directory \"%1\" does not exist.")
                                .arg(QString::fromStdString(node.getArg("-datadir"))));
    }
    try {
        node.readConfigFile();
    } catch (const std::exception& e) {
        return CriticalExit(
            QObject::tr("Error: Cannot parse configuration file: %1. Only use key=value syntax.").arg(e.what()));
    }
    try {
        node.selectParams(node.getChainName());
    } catch (const std::exception& e) {
        return CriticalExit(QObject::tr("Error: %1").arg(e.what()));
    }
    return -1;
}

// The two phases of the run: until the first quit (start-up and the running window), then until the node has
// stopped. Anything escaping them ends the process through the fatal box.
int RunApplication(CorvaneApplication& app, const NetworkStyle* networkStyle)
{
    try {
        // The responsiveness benchmark's probe, when the environment asks for it; owned by the application.
        StallProbe::fromEnvironment(&app);
        app.createWindow(&GetConfig(), networkStyle);
        app.requestInitialize(GetConfig());
        app.exec();
        app.requestShutdown();
        app.exec();
        return app.getReturnValue();
    } catch (const std::exception& e) {
        PrintExceptionContinue(&e, "Runaway exception");
        app.handleRunawayException(QString::fromStdString(GetMiscWarning()));
    } catch (...) {
        PrintExceptionContinue(nullptr, "Runaway exception");
        app.handleRunawayException(QString::fromStdString(GetMiscWarning()));
    }
    return EXIT_FAILURE;
}

// Whether the environment or the command line names a display or a platform plug-in for Qt.
bool DisplayNamed(int argc, char* argv[])
{
    if (getenv("DISPLAY") || getenv("WAYLAND_DISPLAY") || getenv("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "-platform") == 0 || strcmp(argv[i], "--platform") == 0 ||
            strncmp(argv[i], "-platform=", 10) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    ConfigureAllocator();
    SetupEnvironment();
    // Made before anything reads an option: the node's interface is the GUI's only way to them. Nothing starts
    // until appInit.
    std::unique_ptr<interfaces::Node> node = interfaces::MakeNode();
    node->parseParameters(argc, argv);

    Q_INIT_RESOURCE(corvane);
    Q_INIT_RESOURCE(translations);

    // Help and version only print, so a terminal without a desktop (a login over ssh) can ask for them too.
    if (!DisplayNamed(argc, argv)) {
        if (!HelpOrVersionRequested(*node)) {
            // Qt would abort with its own words, which send the user to reinstall the program.
            fprintf(stderr, "Error: corvane-qt found no display to open its window on. Start it from a desktop, or "
                            "set DISPLAY to an X display (DISPLAY=:0, or ssh -X); -help and -version print without "
                            "one (or give -platform offscreen).\n");
            return EXIT_FAILURE;
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Every window is drawn by Qt's raster engine. Without this the X11 platform loads the display's whole GL stack
    // when the first window is made, which holds the GUI thread for most of a tenth of a second. A user's own
    // choice stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");

    CorvaneApplication app(*node, argc, argv);

    // Before any queued connection carries them: the answer of a core message box, amounts of transaction notices
    // and the configuration handed to the core thread.
    qRegisterMetaType<bool*>("bool*");
    qRegisterMetaType<CAmount>("CAmount");
    qRegisterMetaType<Config*>("Config*");

    QApplication::setOrganizationName("Corvane");
    QApplication::setOrganizationDomain("corvane.invalid");
    QApplication::setApplicationName("Corvane-Qt");
    GUIUtil::SubstituteFonts(GetLangTerritory(*node));

    QTranslator qtTranslatorBase, qtTranslator, translatorBase, translator;
    initTranslations(*node, qtTranslatorBase, qtTranslator, translatorBase, translator);
    translationInterface.Translate.connect(Translate);

    if (HelpOrVersionRequested(*node)) {
        HelpMessageDialog help(nullptr, node->isArgSet("-version"));
        help.showOrPrint();
        return EXIT_SUCCESS;
    }

    if (!Intro::pickDataDirectory(*node)) return EXIT_SUCCESS;
    const int nStatus = ReadDataDirAndConfig(*node);
    if (nStatus >= 0) return nStatus;

    // Payment URIs and request files on the command line; they may select another network.
    PaymentServer::ipcParseCommandLine(*node, argc, argv);

    std::unique_ptr<NetworkStyle> networkStyle(NetworkStyle::instantiate(QString::fromStdString(Params().NetworkId())));
    assert(networkStyle);
    // From here on the network's own settings store, whose stored language now takes effect.
    QApplication::setApplicationName(networkStyle->applicationName());
    initTranslations(*node, qtTranslatorBase, qtTranslator, translatorBase, translator);

    // An instance already running on this data directory and network takes the payment items, and this one ends.
    if (PaymentServer::ipcSendCommandLine(PaymentServer::ipcServerName(node->getDataDir()))) return EXIT_SUCCESS;

    // Long plain tool tips become word-wrapping rich text in every window.
    app.installEventFilter(new GUIUtil::ToolTipToRichTextFilter(TOOLTIP_WRAP_THRESHOLD, &app));
    qInstallMessageHandler(DebugMessageHandler);
    app.parameterSetup();
    app.createOptionsModel(node->isArgSet("-resetguisettings"));
    app.createPaymentServer();

    std::unique_ptr<interfaces::Handler> initMessageHandler = node->handleInitMessage(InitMessage);
    if (node->getBoolArg("-splash") && !node->getBoolArg("-min")) app.createSplashScreen(networkStyle.get());

    return RunApplication(app, networkStyle.get());
}
