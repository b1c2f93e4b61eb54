// The report of a lost device-library server and the offer to start it again.
#include "devmodel/lostserver.h"

#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "devmodel/coreprompts.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"

namespace lostserver {

namespace {

std::string Format(unsigned nId, const std::string& name)
{
    return FormatResOrId(nId, {name}, " " + name);
}

// Gives kIdCancel without asking when there are no core prompts or the program runs quietly, so a
// restart is not begun unless someone answered Yes.
int Ask(const std::string& text, unsigned nButtons)
{
    CCorePrompts* pPrompts = GetCorePrompts();
    return pPrompts && !g_appState.m_bQuiet ? pPrompts->AskText(text, nButtons) : CCorePrompts::kIdCancel;
}

} // namespace

std::string LostText(const CParamSet& set)
{
    return Format(IDS_SERVER_LOST, set.GetSupportName());
}

std::string LostWriteText(const CParamSet& set, ESent sent, const std::string& sentText)
{
    const std::string name = set.GetSupportName();
    switch (sent) {
    case ESent::Nothing:
        return Format(IDS_SERVER_LOST_NOTHING_SENT, name);
    case ESent::All:
        return FormatResOrId(IDS_SERVER_LOST_ALL_SENT, {name, sentText}, " " + name);
    // Part leaves the switch for the last return, which also gives a result should sent hold a
    // value outside the enum.
    case ESent::Part:
        break;
    }
    return FormatResOrId(IDS_SERVER_LOST_PART_SENT, {name, sentText}, " " + name);
}

std::string LostViewText(const CParamSet& set)
{
    return Format(IDS_SERVER_LOST_VIEW, set.GetSupportName());
}

bool ReportLostServer(CParamSet& set)
{
    return ReportLostServer(set, LostText(set));
}

bool ReportLostServer(CParamSet& set, const std::string& lost)
{
    // Logged before anything is asked, so the line is there even when Ask shows nothing.
    platform::GetProgressSink(0).AppendLog(lost + "\n");
    // Batch mode gets a plain OK message and false; Reconnect is not tried.
    if (g_appState.m_bBatchMode) {
        Ask(lost, CCorePrompts::kOk);
        return false;
    }
    CLocString question;
    question.LoadRes(IDS_ASK_RESTART_SERVER);
    if (Ask(lost + "\n\n" + question, CCorePrompts::kYesNo) != CCorePrompts::kIdYes)
        return false;
    if (set.Reconnect())
        return true;
    const std::string failed = Format(IDS_SERVER_NOT_RESTARTED, set.GetSupportName());
    platform::GetProgressSink(0).AppendLog(failed + "\n");
    Ask(failed, CCorePrompts::kOk);
    return false;
}

bool StopForLostServer(CParamSet* pSet)
{
    // A null set counts as having no lost server.
    if (!pSet || !pSet->IsServerLost())
        return false;
    // The result is not used: even after a successful restart the caller gets true and gives up
    // the action it had begun.
    ReportLostServer(*pSet);
    return true;
}

} // namespace lostserver
