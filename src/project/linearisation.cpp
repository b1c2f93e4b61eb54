// The linearisation table's CSV file.
#include "project/linearisation.h"

#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "platform/numtext.h"

#include <clocale>
#include <istream>
#include <langinfo.h>
#include <locale.h>
#include <ostream>
#include <vector>

namespace {

// Writes a device's linearisation points as semicolon-separated text and reads them back into the
// parameter set. Both directions build entry names from the same prefix, so a file holds only
// point numbers and no device identity. Export stops at the first unusable point. Import copies
// the whole set first, lets ReadPoints change entries line by line, and then either stores the
// values or puts the copy back, which is why ReadPoints may fail halfway without cleaning up.
constexpr const char* kFirstLine = "%Vaskora Linearisierung%";
constexpr const char* kBeginData = "%BeginData%";
constexpr const char* kEndData = "%EndData%";
// "Stützpunkt" with the ü of code page 1252.
constexpr const char* kPointTitle = "St\xFCtzpunkt";
constexpr const char* kInputTitle = "Eingangswert";
constexpr const char* kOutputTitle = "Ausgangswert";
// The columns follow from the header that export writes: the point title has 10 bytes plus ";", so
// the input title starts at 11; its 12 bytes plus ";" put the output title at 24. Changing a title
// means changing these too.
constexpr size_t kInputColumn = 11;
constexpr size_t kOutputColumn = 24;
constexpr float kUndefined = -32000.0f;

std::string Name(const std::string& prefix, const char* kind, int n)
{
    return prefix + kind + std::to_string(n);
}

std::string Number(float value, char separator)
{
    std::string text = platform::FormatG8(value);
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

// A line as it is compared: no line end, every ";;" removed.
bool ReadLine(std::istream& in, std::string& line)
{
    // Stripping ";;" lets marker lines padded with empty cells match: "%BeginData%;;" becomes
    // "%BeginData%". A point with an empty middle cell, "1;;5", collapses to "15" and is rejected
    // for lack of separators.
    if (!std::getline(in, line))
        return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    for (size_t at = line.find(";;"); at != std::string::npos; at = line.find(";;", at))
        line.erase(at, 2);
    return true;
}

// Splits at the first two semicolons: "3;10,5;20" becomes "3;10.5;20", with a = 1 and b = 6,
// giving 3, 10.5 and 20. Commas are replaced first, so either decimal sign is read whatever the
// user's locale.
bool ParsePoint(const std::string& line, long long& n, double& input, double& output)
{
    std::string text = line;
    for (char& c : text)
        if (c == ',')
            c = '.';
    const size_t a = text.find(';');
    const size_t b = a == std::string::npos ? a : text.find(';', a + 1);
    if (b == std::string::npos)
        return false;
    return platform::ParseLong(std::string_view(text).substr(0, a), n) &&
           platform::ParseDoubleText(std::string_view(text).substr(a + 1, b - a - 1), input) &&
           platform::ParseDoubleText(std::string_view(text).substr(b + 1), output);
}

bool IsHeader(const std::string& line)
{
    return line.find(kPointTitle) == 0 && line.find(kInputTitle) == kInputColumn &&
           line.find(kOutputTitle) == kOutputColumn;
}

bool ReadPoints(CParamSet& set, std::istream& in, const std::string& prefix)
{
    std::string line;
    if (!ReadLine(in, line) || line != kFirstLine)
        return false;
    do {
        if (!ReadLine(in, line))
            return false;
    } while (line != kBeginData);
    if (!ReadLine(in, line) || !IsHeader(line))
        return false;
    // The number after the highest point read, whatever the order of the lines: points 1, 2, 3
    // give 4. It stays 1 for an empty table, so that _In1 becomes the end mark.
    long long end = 1;
    bool bAtEnd = !ReadLine(in, line);
    while (!bAtEnd && !line.empty() && line != kEndData) {
        long long n = 0;
        double input = 0.0, output = 0.0;
        if (!ParsePoint(line, n, input, output) || n < 1 || n > 100000)
            return false;
        // Points without an entry in this device's set are skipped without failing the import,
        // though they still count towards the end. A number that occurs twice keeps the later
        // line's values.
        if (CParamEntry* pIn = set.FindEntry(Name(prefix, "_In", static_cast<int>(n)))) {
            pIn->m_fValue = static_cast<float>(input);
            pIn->m_bUndefined = pIn->m_fValue == kUndefined ? 1 : 0;
        }
        if (CParamEntry* pOut = set.FindEntry(Name(prefix, "_Ou", static_cast<int>(n)))) {
            pOut->m_fValue = static_cast<float>(output);
            pOut->m_bUndefined = 0;
        }
        end = std::max(end, n + 1);
        bAtEnd = !ReadLine(in, line);
    }
    // An empty line also ends the points; whatever follows is skipped up to the end marker. A file
    // that stops before the marker is refused as incomplete.
    while (line != kEndData)
        if (!ReadLine(in, line))
            return false;
    if (CParamEntry* pEnd = set.FindEntry(Name(prefix, "_In", static_cast<int>(end))))
        pEnd->m_bUndefined = 1;
    return true;
}

} // namespace

std::string LinearisationPrefix(const CParamSet& set)
{
    return set.m_Device.m_bIsSintaLine ? "ConF_ohnE_Lin1" : "ConF_Tool_Lin1";
}

char UserDecimalSeparator()
{
    char separator = '.';
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        // The text belongs to the locale object, so its character is copied before freelocale. A
        // separator longer than one byte does not fit a char and leaves ".".
        const char* point = nl_langinfo_l(RADIXCHAR, loc);
        if (point && point[0] && !point[1])
            separator = point[0];
        freelocale(loc);
    }
    return separator;
}

void ExportLinearisation(const CParamSet& set, std::ostream& out, char separator)
{
    const std::string prefix = LinearisationPrefix(set);
    out << kFirstLine << "\r\n\r\n" << kBeginData << "\r\n";
    out << kPointTitle << ';' << kInputTitle << ';' << kOutputTitle << "\r\n";
    for (int n = 1;; ++n) {
        const CParamEntry* pIn = set.FindEntry(Name(prefix, "_In", n));
        const CParamEntry* pOut = set.FindEntry(Name(prefix, "_Ou", n));
        if (!pIn || pIn->m_bUndefined || !pOut)
            break;
        out << n << ';' << Number(pIn->m_fValue, separator) << ';' << Number(pOut->m_fValue, separator) << "\r\n";
    }
    out << kEndData << "\r\n";
}

bool ImportLinearisation(CParamSet& set, std::istream& in)
{
    const std::string prefix = LinearisationPrefix(set);
    // The copy needs the structure before the values, and it must be taken before ReadPoints,
    // which writes into the live entries as it goes.
    CParamSet saved;
    saved.CopyStructure(set);
    saved.CopyValues(set);
    if (ReadPoints(set, in, prefix)) {
        set.StoreValues();
        return true;
    }
    set.CopyValues(saved);
    set.RefreshFromServer(false);
    return false;
}
