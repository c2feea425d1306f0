// The client's name and version, and the two texts built from them: the full version shown to
// users and the user agent sent to peers. Constants; safe from any thread after start-up.
#ifndef CORVANE_UTIL_CLIENTVERSION_H
#define CORVANE_UTIL_CLIENTVERSION_H

#include <string>
#include <vector>

// Keep in step with the project() version in the top-level CMakeLists.txt.
static const int CLIENT_VERSION_MAJOR = 13;
static const int CLIENT_VERSION_MINOR = 2;
static const int CLIENT_VERSION_REVISION = 0;

// 10000 * major + 100 * minor + revision.
static const int CLIENT_VERSION = 10000 * CLIENT_VERSION_MAJOR + 100 * CLIENT_VERSION_MINOR + CLIENT_VERSION_REVISION;

// Built during static initialisation: other files' static initialisers must not read them.
extern const std::string CLIENT_NAME;
extern const std::string CLIENT_BUILD;

// The version shown in the help and version output and at the top of every log.
std::string FormatFullVersion();
// The user agent: "/name:major.minor.revision(comment; comment)/", without the parentheses
// when there are no comments. Comments are inserted as given; callers sanitise them.
std::string FormatSubVersion(const std::string& name, int nClientVersion, const std::vector<std::string>& comments);

// The copyright notices, oldest first; the tree's COPYING file carries the same lines.
extern const char* const COPYRIGHT_NOTICES[3];

// The licence and about text printed by -version and shown by the graphical wallet's About window: copyright,
// where to find the software and its community, the licence and the software it contains. Paragraphs are wrapped
// at 79 columns; every web address is written between angle brackets. No side effects.
std::string LicenseInfo();

#endif // CORVANE_UTIL_CLIENTVERSION_H
