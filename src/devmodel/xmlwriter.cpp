// CXmlWriter: element-by-element XML output with escaping and tab indentation.
#include "devmodel/xmlwriter.h"

#include "platform/codepage.h"

#include <cerrno>

namespace {

// Builds the document in a memory file and hands it to an atomic target at the end. Open elements
// form a stack of slots indexed by depth, and a start tag stays without its ">" until a child
// begins or the element ends, so attributes can still follow. Open comes first, and either Close
// or Discard must come last, since both free the writer. The error number lives per thread because
// it has to outlive the writer.
thread_local int t_nLastError = 0;

} // namespace

int CXmlWriter::LastError()
{
    return t_nLastError;
}

CXmlWriter* CXmlWriter::Open(const char* path)
{
    t_nLastError = 0;
    if (!path)
        return nullptr;
    auto* writer = new CXmlWriter;
    if (!writer->m_target.Open(path)) {
        // Read before the delete, because the number is held by the target inside the writer.
        t_nLastError = writer->m_target.GetError();
        delete writer;
        return nullptr;
    }
    writer->m_file.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText);
    writer->Put("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n");
    return writer;
}

size_t CXmlWriter::Put(std::string_view raw)
{
    // A failed write is only remembered here; the element calls go on and Close refuses to commit.
    if (!m_file.Write(raw.data(), raw.size()))
        m_bFailed = true;
    return raw.size();
}

// Texts are UTF-8; a text that is not well-formed UTF-8 is taken as single-byte code
// page 1252 text and converted, so a byte such as 0xE4 is written as C3 A4.
size_t CXmlWriter::PutEscaped(std::string_view text, bool bAttribute)
{
    std::string utf8;
    if (!platform::IsValidUtf8(text)) {
        utf8 = platform::Cp1252ToUtf8(text);
        text = utf8;
    }
    std::string out;
    out.reserve(text.size() + 8);
    // Going byte by byte is sound in UTF-8, as the bytes of a multi-byte character never equal one
    // of these ASCII characters.
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            if (bAttribute)
                out += "&quot;";
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
    return Put(out);
}

int CXmlWriter::BeginElement(CXmlWriter* w, const char* name, const char* text)
{
    // Slot 0 stands for the document level, so elements use slots 1 to 99 and d + 1 stays inside
    // the array.
    if (!w || !name || w->m_nDepth >= kMaxDepth)
        return 0;
    const int d = w->m_nDepth;
    Slot& parent = w->m_slots[d];
    if (d > 0 && parent.bPending) {
        w->Put(">");
        w->PutEscaped(parent.text, false);
        parent.bPending = false;
        parent.text.clear();
    }
    Slot& slot = w->m_slots[d + 1];
    slot.name = name;
    slot.text = text ? text : "";
    // Kept apart from the text, which is cleared when a first child starts; EndElement needs the
    // length to choose the place of the end tag.
    slot.nTextLength = slot.text.size();
    slot.bPending = true;
    if (d > 0)
        w->Put("\n" + std::string(static_cast<size_t>(d), '\t'));
    w->Put("<");
    w->PutEscaped(slot.name, false);
    w->m_nDepth = d + 1;
    return static_cast<int>(slot.name.size());
}

int CXmlWriter::AddAttribute(CXmlWriter* w, const char* name, const char* value)
{
    if (!w || !name || w->m_nDepth == 0 || !w->m_slots[w->m_nDepth].bPending)
        return 0;
    // Counts bytes after escaping: id with the value a&b gives 1 + 2 + 2 + 7 + 1 = 13.
    size_t n = w->Put(" ");
    n += w->PutEscaped(name, true);
    n += w->Put("=\"");
    n += w->PutEscaped(value ? value : "", true);
    n += w->Put("\"");
    return static_cast<int>(n);
}

int CXmlWriter::EndElement(CXmlWriter* w)
{
    if (!w || w->m_nDepth == 0)
        return 0;
    const int d = w->m_nDepth;
    Slot& slot = w->m_slots[d];
    if (slot.bPending) {
        w->Put(">");
        w->PutEscaped(slot.text, false);
        slot.bPending = false;
    }
    if (slot.nTextLength == 0)
        w->Put("\n" + std::string(static_cast<size_t>(d - 1), '\t'));
    w->Put("</");
    w->PutEscaped(slot.name, false);
    w->Put(">");
    slot = Slot{};
    w->m_nDepth = d - 1;
    return d;
}

void CXmlWriter::Discard(CXmlWriter* w)
{
    if (!w)
        return;
    w->m_target.Abandon();
    delete w;
}

int CXmlWriter::Close(CXmlWriter* w)
{
    t_nLastError = 0;
    if (!w)
        return -1;
    while (w->m_nDepth > 0)
        EndElement(w);
    const bool written = !w->m_bFailed && w->m_target.Write(w->m_file.MemoryData()) && w->m_target.Commit();
    if (!written) {
        // The target has no error of its own when the memory file failed, hence ENOMEM.
        t_nLastError = w->m_bFailed ? ENOMEM : w->m_target.GetError();
        w->m_target.Abandon();
    }
    delete w;
    return written ? 0 : -1;
}
