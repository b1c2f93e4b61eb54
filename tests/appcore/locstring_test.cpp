// Checked resource formatting, FormatDouble under "C" and a comma locale, end numbers.
#include "appcore/locstring.h"
#include "appcore/resformat.h"

#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "common/scopedenv.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

namespace {

// Checks number formatting, placeholder formatting, resource texts and trailing numbers of the
// string class. The double table is shared by two tests, once under "C" and once under a process
// locale with a decimal comma, and must give the same texts both times. Locale, environment and
// the loaded resource library are process-wide, so the tests that change them set them back at the
// end.
struct DoubleCase
{
    double x;
    int width;
    int precision;
    char separator;
    const char* expected;
};

// In these rows the width works as a count of digits without the separator: 3.14159 with width 3
// loses a decimal and ends as "3.14", while a negative width fills up with decimals, so 12 with
// width -5 gives the five digits of "12.000".
const DoubleCase kDoubleCases[] = {
    {3.14159, 5, 3, '.', "3.142"},
    {3.14159, 3, 3, '.', "3.14"},
    {12.0, -5, 0, '.', "12.000"},
    {-0.5, 4, 1, '.', "-0.5"},
    {1.0, 0, -1, '.', "1.0"},
    {-2.5, 0, -1, '.', "-2.5"},
    {3.14159, 5, 3, ',', "3,142"},
    {12.0, -5, 0, ',', "12,000"},
    // The precision loop stops at 0 however narrow the width.
    {123456.789, 1, 3, '.', "123457"},
    {-98765.4, 0, 2, '.', "-98765"},
    // A precision below -1 counts as 0; an absurd one stays bounded.
    {3.7, 10, -7, '.', "4"},
    {0.25, 3, 100000, '.', "0.25"},
};

// Formats under whatever locale the caller has set; the name only labels a failure.
void CheckDoubleTable(const char* localeName)
{
    for (const auto& c : kDoubleCases) {
        // A new object for each row keeps the separator of the previous row out of the result.
        CLocString s;
        s.SetSeparator(c.separator);
        s.FormatDouble(c.x, c.width, c.precision);
        EXPECT_EQ(s, c.expected) << "locale " << localeName << ": " << c.x << " w" << c.width << " p" << c.precision;
    }
}

} // namespace

TEST(LocString, FormatDoubleTable)
{
    CheckDoubleTable("C");
}

TEST(LocString, FormatDoubleIgnoresTheProcessLocale)
{
    // Copied at once, because a later setlocale call may overwrite the text behind the returned
    // pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // German where installed (scripts/setup adds it), else another locale with a comma.
    const char* locale = nullptr;
    // setlocale returns null for a locale that is not installed and leaves the current one in
    // place, so the loop can simply try the next name.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "it_IT.UTF-8", "nl_NL.UTF-8"}) {
        locale = std::setlocale(LC_ALL, name);
        if (locale)
            break;
    }
    if (!locale)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // Without a comma in the active locale the table would pass and prove nothing.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    CheckDoubleTable(locale);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(LocString, ReadDecimalSeparator)
{
    CLocString s;
    EXPECT_EQ(s.GetSeparator(), '.');
    // A nonzero argument is taken as the separator itself; 0 asks for the one of the environment's
    // locale.
    s.ReadDecimalSeparator(';');
    EXPECT_EQ(s.GetSeparator(), ';');
    const char* savedAll = std::getenv("LC_ALL");
    const std::string saved = savedAll ? savedAll : "";
    setenv("LC_ALL", "C", 1);
    s.ReadDecimalSeparator(0);
    EXPECT_EQ(s.GetSeparator(), '.');
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        // The call above only probes whether the locale exists. Going back to "C" makes sure the
        // comma read below comes from LC_ALL and not from the process locale.
        std::setlocale(LC_ALL, "C");
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        s.ReadDecimalSeparator(0);
        EXPECT_EQ(s.GetSeparator(), ',');
    }
    // A variable that was not set is removed again, since an empty LC_ALL is not the same state as
    // none.
    if (savedAll)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(LocString, CheckedFormatter)
{
    struct Row
    {
        std::string got;
        const char* expected;
    };
    const std::string name = "Qv40";
    // A placeholder of the wrong type still uses up its argument: with {12, "x"} the %s takes 12
    // and fails, and %d then meets "x". An unsupported one such as %f uses up nothing, so the 5 is
    // left for %d.
    const Row rows[] = {
        {FormatChecked("Device %s at %d", {name, 7}), "Device Qv40 at 7"},
        {FormatChecked("%5d|%-5d|%05d", {42, 42, -42}), "   42|42   |-0042"},
        {FormatChecked("%x %X %#x %08lX", {255u, 255u, 255u, 0xBEEFu}), "ff FF 0xff 0000BEEF"},
        {FormatChecked("%u %lu", {-1, 4000000000u}), "4294967295 4000000000"},
        {FormatChecked("%c%c %hs %ls %S", {'O', 'K', "a", "b", "c"}), "OK a b c"},
        {FormatChecked("%.3s|%6s|%-4s|", {"abcdef", "ab", "x"}), "abc|    ab|x   |"},
        {FormatChecked("100%% %.4d", {7}), "100% 0007"},
        // A placeholder that does not fit its argument, or has none, is marked.
        {FormatChecked("%s and %d", {12, "x"}), "<?%s> and <?%d>"},
        {FormatChecked("%d %s %d", {1}), "1 <?%s> <?%d>"},
        {FormatChecked("%f then %d", {5}), "<?%f> then 5"},
        {FormatChecked("end %", {}), "end <?%>"},
        {FormatChecked("%s", {static_cast<const char*>(nullptr)}), "(null)"},
        {FormatChecked("%d", {-9223372036854775807LL - 1}), "-9223372036854775808"},
        {FormatChecked("%d %s", {IDS_APP_TITLE, std::string("t")}), "57344 t"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.got, r.expected);
    // Cut to the limit without splitting a UTF-8 sequence.
    EXPECT_EQ(FormatChecked("%s", {std::string(10, 'a') + "\xC3\xA4"}, 11), std::string(10, 'a'));
    // Without a limit argument the result stops at 1024 bytes, and a huge field width is held to
    // the same bound.
    EXPECT_EQ(FormatChecked("%s", {std::string(5000, 'z')}).size(), 1024u);
    EXPECT_EQ(FormatChecked("%999999999d", {1}).size(), 1024u);
}

TEST(LocString, LoadAndFormatResources)
{
    SetResourceModule(nullptr);
    CLocString s;
    // Without a library the program's own table answers, in the language of the locale.
    {
        CScopedEnv lang("LC_ALL", "de_DE.UTF-8");
        ASSERT_NE(s.LoadRes(IDS_NO_LANGUAGE_LIBRARY), nullptr);
        EXPECT_EQ(s, "Die Sprachbibliothek ist nicht installiert. Bitte installieren Sie das Programm neu.");
    }
    {
        CScopedEnv lang("LC_ALL", "C");
        ASSERT_NE(s.LoadRes(IDS_NO_LANGUAGE_LIBRARY), nullptr);
        EXPECT_EQ(s, "The language library is not installed. Please reinstall the program.");
    }
    // An unknown id returns null and also empties the string, so the text of the previous load
    // does not linger.
    EXPECT_EQ(s.LoadRes(61999), nullptr);
    EXPECT_TRUE(s.empty());

    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    ASSERT_TRUE(GetResourceModule());
    ASSERT_NE(s.LoadRes(IDS_APP_TITLE), nullptr);
    EXPECT_EQ(s, "TAVU Vadavoziduzi");
    // The text has no placeholder, and the surplus arguments are ignored without failing the call.
    EXPECT_TRUE(s.FormatRes(IDS_APP_TITLE, 1, "extra"));
    EXPECT_EQ(s, "TAVU Vadavoziduzi");
    EXPECT_FALSE(s.FormatRes(1u, 5));
    EXPECT_TRUE(s.empty());
    s.Format("%s=%d", "k", 3);
    EXPECT_EQ(s, "k=3");
    // A text the library has is formatted; a missing one still names its id.
    EXPECT_EQ(FormatResOrId(IDS_APP_TITLE, {1}, " x"), "TAVU Vadavoziduzi");
    // For an id without text the result is "#" and the number, followed by the third argument if
    // one is given.
    EXPECT_EQ(FormatResOrId(1u, {5}), "#1");
    EXPECT_EQ(FormatResOrId(1u, {5}, " 5"), "#1 5");
    SetResourceModule(nullptr);
}

TEST(LocString, EndNumber)
{
    EXPECT_EQ(GetEndNumber("WindowSize.12"), 12);
    EXPECT_EQ(GetEndNumber("WindowSize."), -1);
    EXPECT_EQ(GetEndNumber(""), -1);
    EXPECT_EQ(GetEndNumber("7"), 7);
    EXPECT_EQ(CLocString("Device007").GetEndNumber(), 7);
    // A number too large for long is held at LONG_MAX instead of wrapping.
    EXPECT_EQ(GetEndNumber("x99999999999999999999999"), LONG_MAX);
}
