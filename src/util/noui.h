// The daemon's answers to the user-interface hub: messages go to the log and to standard
// error, and every question is answered with no. Connected once by the daemon's entry point.
#ifndef CORVANE_UTIL_NOUI_H
#define CORVANE_UTIL_NOUI_H

#include <string>

bool noui_ThreadSafeMessageBox(const std::string& message, const std::string& caption, unsigned int style);
bool noui_ThreadSafeQuestion(const std::string& message, const std::string& nonInteractiveMessage,
                             const std::string& caption, unsigned int style);
void noui_InitMessage(const std::string& message);

void noui_connect();

#endif // CORVANE_UTIL_NOUI_H
