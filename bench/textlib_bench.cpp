// Symbol lookups through the text resource libraries, found and not found.
#include "common/testpaths.h"
#include "devmodel/textlibraries.h"

#include "platform/paths.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

const char* const kSymbols[] = {"IDS_NODE_CONTROLLER", "ids_category_text", "IDS_TEXT_ON", "IDS_NOT_LISTED"};

void BM_SymbolToText(benchmark::State& state)
{
    CTextLibraries libs;
    libs.Load(4, platform::ProgramDir());
    if (!libs.GetEntry(CTextLibraries::LibTexts)) {
        state.SkipWithError("XotilI.vkr not found in the program folder");
        return;
    }
    std::vector<char> buffer(kSymbolTextSize);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(libs.SymbolToText(kSymbols[i++ & 3], buffer.data()));
    }
}
BENCHMARK(BM_SymbolToText);

} // namespace

// Run from the build tree: the libraries lie in the program folder bin/.
const int g_programDirSet = setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);

VASKORA_BENCHMARK_MAIN();
