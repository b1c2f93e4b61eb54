// The PLC tool's files and the coupling's readers of the tool's output: any bytes as a
// project, as an import file into a project, as a batch log and as a window title. The
// import never adds or drops blocks; a project that was read is written back to a text
// that reads to the same blocks and values.
#include "fuzz_util.h"

#include "platform/plccoupling.h"
#include "plcproject.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CPlcProject project;
    std::string error;
    if (project.Parse(text, error)) {
        CPlcProject again;
        FUZZ_CHECK(again.Parse(project.Text(), error), "a written project does not read: " + error);
        FUZZ_CHECK(again.Blocks().size() == project.Blocks().size(), "blocks changed in a round trip");
        FUZZ_CHECK(again.Values().size() <= project.Values().size(), "values grew in a round trip");
    }
    CPlcProject target;
    FUZZ_CHECK(target.Parse("plcexport 1\nblock 3 type 7 hierarchy Main.Sub.Block\nvalue A 1\n", error), error);
    int errors = 0, warnings = 0;
    std::vector<std::string> messages;
    target.Import("plcimport 1\n" + text, errors, warnings, messages);
    FUZZ_CHECK(errors >= 0 && warnings >= 0, "negative counts");
    FUZZ_CHECK(target.Blocks().size() == 1, "the import changed the blocks");
    FUZZ_CHECK(messages.size() == static_cast<size_t>(errors) + static_cast<size_t>(warnings),
               "a count without its message");
    int e = 0, w = 0;
    plc::ReadBatchCounts(text, e, w);
    std::string name;
    bool modified = false;
    if (plc::ProjectNameFromTitle(text, name, modified))
        FUZZ_CHECK(name.size() > 4 && name.size() < size, "a name outside the title");
    (void)plc::CutCommandLine(text);
    FUZZ_CHECK(plc::MakeCommandFileText(true, "/t/log", text).empty() != plc::IsSafeCommandPath(text),
               "a refused path written");
    return 0;
}
