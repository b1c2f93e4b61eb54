// CHelpFileReader: a help file's pages through the help file module (helpmodules.h),
// loaded when the first file is opened.
#include "ui/helpfilereader.h"

#include "ui/helpmodules.h"
#include "ui/programmodule.h"

namespace {

// Open gets a factory from the help file module and keeps the object it makes; the queries pass to
// that object, or give an empty value while there is none. The problem text is shared by all
// readers, so each Open replaces it.
std::string g_strModuleProblem;

} // namespace

const std::string& HelpFileModuleProblem()
{
    return g_strModuleProblem;
}

CHelpFileReader::CHelpFileReader() = default;

// Defined here because deleting the held object needs the full IHelpFileData type, which the
// header only declares.
CHelpFileReader::~CHelpFileReader() = default;

void CHelpFileReader::Close()
{
    m_pData.reset();
}

bool CHelpFileReader::Open(const QString& path)
{
    // A failed Open thus leaves the reader closed, not on its former file.
    Close();
    std::string problem;
    const auto open =
        reinterpret_cast<HelpFileFactory>(ProgramModuleFunction(kHelpFileModule, kHelpFileFactory, problem));
    g_strModuleProblem = problem;
    if (open)
        m_pData.reset(open(path));
    return m_pData != nullptr;
}

const QString& CHelpFileReader::Namespace() const
{
    // Static, since the reference returned must outlive the call.
    static const QString s_none;
    return m_pData ? m_pData->Namespace() : s_none;
}

QUrl CHelpFileReader::TopicUrl(const QString& identifier) const
{
    return m_pData ? m_pData->TopicUrl(identifier) : QUrl();
}

std::optional<QByteArray> CHelpFileReader::FileData(const QUrl& url) const
{
    return m_pData ? m_pData->FileData(url) : std::nullopt;
}

std::vector<CHelpFileReader::SContentsEntry> CHelpFileReader::Contents() const
{
    return m_pData ? m_pData->Contents() : std::vector<SContentsEntry>();
}
