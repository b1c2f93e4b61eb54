// Small shared helpers of the application.
#include "appcore/apputil.h"

#include "appcore/options.h"

#include <climits>
#include <cmath>

int RoundToInt(float value)
{
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(value))
        return 0;
    // A double holds the int limits exactly, so the comparisons are exact; 2.5 gives 3 and -2.5
    // gives -3.
    const double rounded = std::round(static_cast<double>(value));
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

std::string GetEditionOrderCode(int type, std::string_view orderCode, bool flag)
{
    std::string code(orderCode);
    if (!g_options.m_bEditionCoriel)
        return code;
    const int lastTwo = (type < 0 ? -type : type) % 100;
    // This test precedes the one on the last two digits, so with the flag set type -45 gets the
    // first prefix.
    if (type < 10 && flag)
        return "JVK-CON" + code;
    if (lastTwo >= 40 && lastTwo <= 49)
        return "JVK-EXP" + code;
    // For example, "ABLUMO12" has its match at 2 and keeps what starts at 6, giving "CORIMESK12".
    if (const size_t pos = code.find("LUMO"); pos != std::string::npos)
        return "CORIMESK" + code.substr(pos + 4);
    return code;
}
