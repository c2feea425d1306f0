#include "qt/widgets/corvaneaddressentryvalidator.h"

#include "key/cashaddr.h"

#include <algorithm>
#include <vector>

namespace {

bool IsRemovedBlank(QChar ch)
{
    // Zero-width space and zero-width no-break space are invisible, so a user cannot find them to delete them.
    return ch == QChar(0x200B) || ch == QChar(0xFEFF) || ch.isSpace();
}

// Digits and letters but 0, I, O and l, which Base58 leaves out because they look alike.
bool IsBase58Char(QChar ch)
{
    const ushort c = ch.unicode();
    const bool fAlnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return fAlnum && c != '0' && c != 'I' && c != 'O' && c != 'l';
}

// ASCII letters lower-cased; anything outside ASCII becomes 0, which no prefix or alphabet character matches.
char LowerAscii(QChar ch)
{
    const ushort c = ch.unicode();
    if (c >= 0x80) return 0;
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return static_cast<char>(c);
}

} // namespace

CorvaneAddressEntryValidator::CorvaneAddressEntryValidator(const std::string& cashaddrprefix, QObject* parent)
    : QValidator(parent), cashAddrPrefix(cashaddrprefix)
{
}

QValidator::State CorvaneAddressEntryValidator::validate(QString& input, int& pos) const
{
    (void)pos;
    if (input.isEmpty()) return QValidator::Intermediate;

    for (int idx = 0; idx < input.size();) {
        if (IsRemovedBlank(input.at(idx))) {
            input.remove(idx, 1);
        } else {
            ++idx;
        }
    }
    if (input.isEmpty()) return QValidator::Acceptable;

    if (std::all_of(input.begin(), input.end(), IsBase58Char)) return QValidator::Acceptable;

    // Not Base58, so it can only be a cash address, which is typed with its prefix; a beginning of the prefix is
    // taken too.
    const std::string strPrefix = cashAddrPrefix + ":";
    static const std::vector<uint8_t> vCharset = cashaddr::EncodingCharset();
    for (int idx = 0; idx < input.size(); ++idx) {
        const char ch = LowerAscii(input.at(idx));
        if (ch == 0) return QValidator::Invalid;
        if (static_cast<size_t>(idx) < strPrefix.size()) {
            if (ch != strPrefix[idx]) return QValidator::Invalid;
        } else if (std::find(vCharset.begin(), vCharset.end(), static_cast<uint8_t>(ch)) == vCharset.end()) {
            return QValidator::Invalid;
        }
    }
    return QValidator::Acceptable;
}
