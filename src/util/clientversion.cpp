/*
 * Builds the version texts and the licence text from constants. CLIENT_BUILD is put together once
 * during static initialisation, and FormatFullVersion hands out copies of it. FormatSubVersion
 * works only from its arguments, so a caller can format any name and version number. LicenseInfo
 * joins the notices and the contact table below into paragraphs each time it is called, looking up
 * translations as it goes.
 */
#include "util/clientversion.h"

#include "build_commit.h"

#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/utilstrencodings.h"

const std::string CLIENT_NAME("Corvane");

// "-g" and the commit the build was made from; only "-g" when it was not built from a git checkout.
const std::string CLIENT_BUILD(strprintf("v%d.%d.%d-g%s", CLIENT_VERSION_MAJOR, CLIENT_VERSION_MINOR,
                                         CLIENT_VERSION_REVISION, CORVANE_BUILD_COMMIT));

std::string FormatFullVersion() { return CLIENT_BUILD; }

// Undoes the packing of CLIENT_VERSION: 130200 gives 130200 / 10000 = 13, 1302 % 100 = 2 and
// 130200 % 100 = 0. With the name "X" and comments "a" and "b" the result is "/X:13.2.0(a; b)/".
// Minor and revision must stay below 100, or they carry into the field above.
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

// The count is also part of the declaration in the header, so adding a notice means changing both.
const char* const COPYRIGHT_NOTICES[3] = {
    "Copyright (C) 2009-2017 The Bitcoin Core developers",
    "Copyright (C) 2014-2017 The Blackcoin developers",
    "Copyright (C) 2017-2026 The Corvane developers",
};

namespace {

// Addresses of the build. The project's own hosts are placeholders under the reserved .invalid domain until a
// deployment names real ones, so that an undeployed build never points its users at a host someone else may own.
const char* const URL_WEBSITE = "https://corvane.invalid/";
const char* const URL_SOURCE_CODE = "https://source.corvane.invalid/corvane/corvane";
const char* const URL_MIT_LICENSE = "https://opensource.org/licenses/MIT";
const char* const URL_OPENSSL = "https://www.openssl.org";

// One line of the community list. The label is used as a format string with a single argument, so
// it needs exactly one "%s", in its translations too.
struct CContactChannel {
    const char* pszLabel; // translated; "%s" takes the address
    const char* pszUrl;
};

// Printed in this order; LicenseInfo loops over the whole array, so a new entry needs no other
// change.
const CContactChannel CONTACT_CHANNELS[] = {
    {"Website: %s", "https://corvane.invalid/"},
    {"Forum: %s", "https://forum.corvane.invalid/"},
    {"Chat: %s", "https://chat.corvane.invalid/"},
    {"Developer chat: %s", "https://chat.corvane.invalid/dev"},
    {"Mailing list: %s", "https://lists.corvane.invalid/"},
    {"Announcements: %s", "https://news.corvane.invalid/"},
    {"Issue tracker: %s", "https://source.corvane.invalid/corvane/corvane/issues"},
    {"Documentation: %s", "https://docs.corvane.invalid/"},
    {"Wiki: %s", "https://wiki.corvane.invalid/"},
    {"Block explorer: %s", "https://explorer.corvane.invalid/"},
    {"Support: %s", "https://support.corvane.invalid/"},
};

std::string Paragraph(const std::string& str) { return FormatParagraph(str, 79, 0); }

std::string InBrackets(const char* pszUrl) { return strprintf("<%s>", pszUrl); }

} // namespace

std::string LicenseInfo()
{
    std::string str;
    for (const char* pszNotice : COPYRIGHT_NOTICES)
        str += Paragraph(pszNotice) + "\n\n";
    // The text is translated with "%s" still in place, so the lookup does not depend on the
    // address. Wrapping comes last, when the address is already in and counts towards the line
    // length.
    str += Paragraph(strprintf(_("Please contribute if you find Corvane useful. Visit %s for further information about "
                                 "the software."),
                               InBrackets(URL_WEBSITE))) +
           "\n\n";
    str += Paragraph("Find the Corvane community here:") + "\n\n";
    // Each entry ends in a single line break to keep the list together; the extra one after the
    // loop makes the blank line that closes it.
    for (const CContactChannel& channel : CONTACT_CHANNELS)
        str += Paragraph(strprintf(_(channel.pszLabel), InBrackets(channel.pszUrl))) + "\n";
    str += "\n";
    str += Paragraph(strprintf(_("The source code is available from %s."), InBrackets(URL_SOURCE_CODE))) + "\n\n";
    str += Paragraph(_("This is experimental software.")) + "\n";
    str +=
        Paragraph(strprintf(_("Distributed under the MIT software license, see the accompanying file COPYING or %s."),
                            InBrackets(URL_MIT_LICENSE))) +
        "\n\n";
    str += strprintf(_("This product includes software developed by the OpenSSL Project for use in the OpenSSL Toolkit "
                       "%s and cryptographic software written by Eric Young and UPnP software written by Thomas "
                       "Bernard."),
                     InBrackets(URL_OPENSSL)) +
           "\n";
    return str;
}
