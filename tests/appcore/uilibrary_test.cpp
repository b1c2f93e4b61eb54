// The language libraries load from the program folder and serve their strings.
#include "appcore/uilibrary.h"

#include "platform/paths.h"

#include <gtest/gtest.h>

// Loads the G and E language libraries from the program folder and checks the letter and one
// string of each, then looks strings up through the module set by SetResourceModule. That module
// is global state, so the second test sets it to null first and again at its end.
TEST(UiLibrary, LoadsEachLanguageFromTheProgramFolder)
{
    struct Row
    {
        char letter;
        const char* text63112;
    };
    const Row rows[] = {
        {'G', "Die Sprachbibliothek ist nicht installiert. Bitte installieren Sie das Programm neu."},
        {'E', "The language library is not installed. Please reinstall the program."},
    };
    for (const auto& r : rows) {
        auto lib = CUiLibrary::Load(platform::ProgramDir() / (std::string("Hullan2") + r.letter + ".so"));
        ASSERT_TRUE(lib) << r.letter;
        EXPECT_EQ(lib->GetLanguage(), r.letter);
        EXPECT_EQ(lib->GetString(63112).value_or("?"), r.text63112);
        // An id without a string gives an empty result, not an empty text.
        EXPECT_FALSE(lib->GetString(1));
    }
}

TEST(UiLibrary, ResourceModuleLookups)
{
    SetResourceModule(nullptr);
    EXPECT_EQ(LoadResString(57344), "");
    EXPECT_FALSE(CUiLibrary::Load(platform::ProgramDir() / "Hullan2Q.so"));
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    EXPECT_EQ(LoadResString(57344), "TAVU Vadavoziduzi");
    SetResourceModule(nullptr);
}
