// The user-interface hub: the node and the wallet ask whoever presents them (the daemon's
// console or the graphical wallet) to show messages, ask questions and reflect changes,
// without knowing who listens. Connecting, disconnecting and firing are safe from any thread;
// handlers run synchronously in the firing thread, in connection order.
#ifndef CORVANE_UTIL_UI_INTERFACE_H
#define CORVANE_UTIL_UI_INTERFACE_H

#include <boost/signals2/last_value.hpp>
#include <boost/signals2/signal.hpp>

#include <string>

class CBlockIndex;
class CWallet;

class CClientUIInterface
{
public:
    // The style word of the two questions. The button bits are the graphical toolkit's own
    // standard-button values, which the wallet passes on unchanged.
    enum MessageBoxFlags : unsigned int {
        ICON_INFORMATION = 0,
        ICON_WARNING = (1U << 0),
        ICON_ERROR = (1U << 1), // wins over ICON_WARNING
        BTN_OK = 0x00000400U,   // pressing it answers true
        BTN_ABORT = 0x00040000U,
        BTN_MASK = 0x07FD4400U, // every button bit; a style with none gets one OK button
        // Someone must answer: the firing thread waits until the message is dismissed. Without
        // it the message passes by as a notification and the answer is false.
        MODAL = 0x10000000U,
        // The text may hold something sensitive and must not reach the log.
        SECURE = 0x40000000U,

        MSG_INFORMATION = ICON_INFORMATION,
        MSG_WARNING = (ICON_WARNING | BTN_OK | MODAL),
        MSG_ERROR = (ICON_ERROR | BTN_OK | MODAL),
    };

    // Both questions answer with the last handler's answer; with no handler connected they
    // raise boost::signals2::no_slots_error, so each program connects one before the core runs.
    boost::signals2::signal<bool(const std::string& message, const std::string& caption, unsigned int style),
                            boost::signals2::last_value<bool>>
        ThreadSafeMessageBox;
    // The non-interactive message is for a console that cannot answer.
    boost::signals2::signal<bool(const std::string& message, const std::string& noninteractive_message,
                                 const std::string& caption, unsigned int style),
                            boost::signals2::last_value<bool>>
        ThreadSafeQuestion;

    // The announcements below do nothing when no handler is connected.
    boost::signals2::signal<void(const std::string& message)> InitMessage;
    boost::signals2::signal<void(int newNumConnections)> NotifyNumConnectionsChanged;
    boost::signals2::signal<void()> NotifyAlertChanged;
    boost::signals2::signal<void(CWallet* wallet)> LoadWallet;
    // The title with 0 when a long task starts, percentages while it runs, "" with 100 at the end.
    boost::signals2::signal<void(const std::string& title, int nProgress)> ShowProgress;
    boost::signals2::signal<void(bool fInitialDownload, const CBlockIndex* newTip)> NotifyBlockTip;
    boost::signals2::signal<void(bool fInitialDownload, const CBlockIndex* newTip)> NotifyHeaderTip;
    boost::signals2::signal<void()> BannedListChanged;
};

extern CClientUIInterface uiInterface;

// Shows str as an error and returns false, whatever the handler answers, so that start-up code
// can fail with `return InitError(...)`.
bool InitError(const std::string& str);
// Shows str as a warning; start-up goes on.
void InitWarning(const std::string& str);
// The message for a bad amount given to option optname (named without its dash); for InitError.
std::string AmountErrMsg(const char* const optname, const std::string& strValue);

#endif // CORVANE_UTIL_UI_INTERFACE_H
