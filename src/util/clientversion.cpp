#include "util/clientversion.h"

#include "util/tinyformat.h"

const std::string CLIENT_NAME("Corvane");

// The empty commit suffix after "-g" is where a source-control id would go.
const std::string CLIENT_BUILD(strprintf("v%d.%d.%d-g", CLIENT_VERSION_MAJOR, CLIENT_VERSION_MINOR,
                                         CLIENT_VERSION_REVISION));

std::string FormatFullVersion() { return CLIENT_BUILD; }

std::string FormatSubVersion(const std::string& name, int nClientVersion, const std::vector<std::string>& comments)
{
    std::string str =
        strprintf("/%s:%d.%d.%d", name, nClientVersion / 10000, (nClientVersion / 100) % 100, nClientVersion % 100);
    if (!comments.empty()) {
        str += "(";
        for (size_t i = 0; i < comments.size(); ++i) {
            if (i != 0) str += "; ";
            str += comments[i];
        }
        str += ")";
    }
    return str + "/";
}
