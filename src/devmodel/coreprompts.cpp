// CCorePrompts: the registration of the GUI's questions and file choices.
#include "devmodel/coreprompts.h"

#include <atomic>

namespace {
// Keeps the registered prompts in one atomic pointer and supplies the fallback answers for
// implementations that do not override them.
std::atomic<CCorePrompts*> g_prompts{nullptr};
}

int CCorePrompts::AskText(const std::string&, unsigned)
{
    return kIdCancel;
}

int CCorePrompts::AskWarning(const std::string& text, unsigned)
{
    // Goes through the virtual AskText, so overriding that also covers warnings.
    return AskText(text, kOk);
}

bool CCorePrompts::ChooseSaveFile(const std::string&, const std::string&, const std::string&, std::string&)
{
    return false;
}

CCorePrompts* GetCorePrompts()
{
    return g_prompts.load();
}

void SetCorePrompts(CCorePrompts* pPrompts)
{
    g_prompts.store(pPrompts);
}
