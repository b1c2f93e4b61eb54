// CDeviceType partner order codes: the OEM editions show the maker's devices under
// their partners' codes; each pair converts an own code to the partner scheme and
// a typed partner code back.
#include "devmodel/devicetype.h"

#include "devmodel/modeltable.h"
#include "platform/paths.h"

#include <cstring>
#include <span>
#include <string>

namespace {

// Replaces `code` by the template of the first row whose prefix it carries, with
// the copied characters clamped to the scheme; without a row by `fallback`, or
// unchanged when there is none.
void Convert(std::string& code, std::span<const modeltable::SPartnerRow> rows, const char* fallback)
{
    const std::string up = platform::ToUpperAscii(code);
    for (const auto& row : rows) {
        if (up.compare(0, std::strlen(row.pszPrefix), row.pszPrefix) != 0)
            continue;
        std::string result = row.pszTemplate;
        for (int i = 0; i < row.nCopies; ++i) {
            const modeltable::SCopy& copy = row.copies[i];
            const auto from = static_cast<size_t>(copy.nFrom);
            const auto to = static_cast<size_t>(copy.nTo);
            if (from >= up.size() || to >= result.size())
                continue;
            char c = up[from];
            if (!(copy.pszLetters && c != '\0' && std::strchr(copy.pszLetters, c))) {
                if (c < copy.cMin)
                    c = copy.cMin;
                else if (c > copy.cMax)
                    c = copy.cMax;
            }
            result[to] = c;
        }
        code = result;
        return;
    }
    if (fallback)
        code = fallback;
}

} // namespace

void CDeviceType::ToOemOrderCode(std::string& code)
{
    Convert(code, modeltable::OemTo(), modeltable::kOemDefault);
}
void CDeviceType::FromOemOrderCode(std::string& code)
{
    Convert(code, modeltable::OemFrom(), modeltable::kOwnDefaultFromOem);
}
void CDeviceType::ToArticleNumber(std::string& code)
{
    Convert(code, modeltable::ArticleTo(), modeltable::kArticleDefault);
}
void CDeviceType::FromArticleNumber(std::string& code)
{
    Convert(code, modeltable::ArticleFrom(), modeltable::kOwnDefaultFromArticle);
}
void CDeviceType::ToZphOrderCode(std::string& code)
{
    Convert(code, modeltable::ZphTo(), modeltable::kZphDefault);
}
void CDeviceType::FromZphOrderCode(std::string& code)
{
    Convert(code, modeltable::ZphFrom(), modeltable::kOwnDefaultFromZph);
}
void CDeviceType::ToCustomerOrderCode(std::string& code)
{
    // The Sinta couplers and modules go into the customer's 10-character form: a module
    // with its number and input digit, a coupler with its bus and software digits.
    if (code.size() >= 13 && code.compare(0, 4, "SN40") == 0) {
        if (code.compare(4, 5, "-000-") == 0) {
            code = std::string("JR58") + code.substr(9, 2) + code[12] + "000";
            return;
        }
        if (code.compare(4, 3, "-11") == 0) {
            code = std::string("JR581") + code[7] + code[9] + "000";
            return;
        }
    }
    Convert(code, modeltable::CustomerTo(), nullptr);
}
void CDeviceType::FromCustomerOrderCode(std::string& code)
{
    Convert(code, modeltable::CustomerFrom(), nullptr);
}
