// Starting the wallet when the user logs in to the desktop: an XDG autostart entry that runs this program, minimised,
// on the network it runs on now. Plain file operations, called from the GUI thread by the options model.
#ifndef CORVANE_QT_UTIL_STARTONLOGIN_H
#define CORVANE_QT_UTIL_STARTONLOGIN_H

#include <boost/filesystem/path.hpp>

#include <string>

namespace GUIUtil {

// $XDG_CONFIG_HOME/autostart (an empty variable counts as set), else $HOME/.config/autostart, else an empty path.
boost::filesystem::path GetAutostartDir();
// The entry of the network strChain (interfaces::Node::getChainName): corvane.desktop on the main network,
// corvane-test.desktop and corvane-regtest.desktop on the others.
boost::filesystem::path GetAutostartFilePath(const std::string& strChain);
// Whether strChain's entry exists and no line of it marks it hidden.
bool GetStartOnSystemStartup(const std::string& strChain);
// One argument of an entry's Exec line as the desktop reads it back unchanged: quoted, escaped, percent signs
// doubled. False for an argument with a line break, which no entry can hold.
bool QuoteDesktopExecArgument(const std::string& strArg, std::string& strOut);
// Writes or removes strChain's entry, which starts the program on that network; false when the program's own path or
// the entry file cannot be reached. Removing a missing entry succeeds. Other file-system errors are thrown.
bool SetStartOnSystemStartup(const std::string& strChain, bool fAutoStart);

} // namespace GUIUtil

#endif // CORVANE_QT_UTIL_STARTONLOGIN_H
