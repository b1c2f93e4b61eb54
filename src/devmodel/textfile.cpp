// CTextFile: disk or memory file with text-mode writing and a buffered line reader.
#include "devmodel/textfile.h"

#include "platform/regularfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// Keeps one byte stream in a FILE or in a string and lets line reading, raw reading and writing be
// mixed on it. ReadString works from a buffer that runs ahead of the caller, so Read hands out its
// leftover bytes first, while Write, Seek and SetLength give them back through DropReadBuffer.
// Beneath them RawRead and RawWrite pick memory or disk and note the last disk direction in
// m_lastOp. Write refuses until Open has succeeded.
CTextFile::~CTextFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

bool CTextFile::Open(const char* path, unsigned mode)
{
    Close();
    m_bWriteFailed = false;
    m_nError = 0;
    m_lastOp = EOp::None;
    m_bText = (mode & typeText) != 0;
    m_pReadBuf = std::make_unique<char[]>(kReadBufferSize);
    m_nReadPos = m_nReadFill = 0;
    const bool create = (mode & modeCreate) != 0;
    if (!path) {
        // Content from an earlier use survives unless the file is created with truncation, so a
        // memory file can be written, closed and opened again for reading.
        m_bMemory = true;
        if (create && !(mode & modeNoTruncate))
            m_mem.clear();
        // The position starts at 0 even with modeNoTruncate; appending needs a Seek to the end
        // first.
        m_nMemPos = 0;
        m_bOpen = true;
        return true;
    }
    m_bMemory = false;
    const bool write = (mode & (modeWrite | modeReadWrite)) != 0;
    // A regular file only, opened without waiting: a FIFO or a device named here would
    // block the program or never end; someone else's link in a shared folder is refused.
    int fd = -1;
    // modeRead is 0 and cannot be tested as a bit, so reading is what remains when neither a
    // create nor a write bit is set.
    const char* fmode = "rb";
    if (create || write) {
        unsigned flags = create ? unsigned{platform::kCreate} : 0u;
        if (create && !(mode & modeNoTruncate))
            flags |= platform::kTruncate;
        if ((mode & modeReadWrite) || (create && (mode & modeNoTruncate)))
            flags |= platform::kAlsoRead;
        // fdopen does not truncate for "wb" as fopen would, so kTruncate alone decides that.
        // Example: modeCreate with modeNoTruncate gives kCreate and kAlsoRead, hence "r+b".
        fmode = (flags & platform::kAlsoRead) ? "r+b" : "wb";
        m_nError = platform::OpenRegularFileForWriting(path, flags, fd);
    } else {
        m_nError = platform::OpenRegularFile(path, platform::kImportFileLimit, fd);
    }
    if (m_nError != 0)
        return false;
    m_pFile = ::fdopen(fd, fmode);
    if (!m_pFile) {
        // Saved before close, which may change errno. Without a FILE to own it, the descriptor has
        // to be closed by hand.
        m_nError = errno;
        ::close(fd);
        return false;
    }
    m_bOpen = true;
    return true;
}

// Leaves m_mem and m_bMemory alone, so DetachBuffer still works on a closed memory file.
void CTextFile::Close()
{
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_bOpen = false;
    m_nReadPos = m_nReadFill = 0;
}

// Moves the real position back to where the caller has read to. With 4096 bytes buffered and 100
// consumed, it steps back 3996.
void CTextFile::DropReadBuffer()
{
    // The file position is ahead of the reader by the bytes still buffered.
    const size_t unread = m_nReadFill - m_nReadPos;
    m_nReadPos = m_nReadFill = 0;
    if (unread == 0)
        return;
    if (m_bMemory)
        m_nMemPos -= std::min(unread, m_nMemPos);
    else if (m_pFile) {
        std::fseek(m_pFile, -static_cast<long>(unread), SEEK_CUR);
        m_lastOp = EOp::None;
    }
}

int64_t CTextFile::Seek(int64_t offset, SeekPosition origin)
{
    // Must come first: an offset from the current position counts from what the caller has read,
    // not from the end of the buffered block.
    DropReadBuffer();
    if (m_bMemory) {
        int64_t base = 0;
        if (origin == current)
            base = static_cast<int64_t>(m_nMemPos);
        else if (origin == end)
            base = static_cast<int64_t>(m_mem.size());
        int64_t pos = base + offset;
        if (pos < 0)
            return -1;
        // A position beyond the end is accepted. Reading there gives nothing, and writing fills
        // the gap with zero bytes: size 10, position 20 and 5 bytes written make size 25.
        m_nMemPos = static_cast<size_t>(pos);
        return pos;
    }
    if (!m_pFile)
        return -1;
    m_lastOp = EOp::None;
    const int whence = origin == begin ? SEEK_SET : origin == current ? SEEK_CUR : SEEK_END;
    if (std::fseek(m_pFile, static_cast<long>(offset), whence) != 0)
        return -1;
    return std::ftell(m_pFile);
}

bool CTextFile::Flush()
{
    return m_bMemory || (m_pFile && std::fflush(m_pFile) == 0);
}

uint64_t CTextFile::GetLength() const
{
    if (m_bMemory)
        return m_mem.size();
    if (!m_pFile)
        return 0;
    // The position is put back afterwards, so bytes waiting in the read buffer still match it.
    const long pos = std::ftell(m_pFile);
    std::fseek(m_pFile, 0, SEEK_END);
    const long len = std::ftell(m_pFile);
    std::fseek(m_pFile, pos, SEEK_SET);
    return len < 0 ? 0 : static_cast<uint64_t>(len);
}

bool CTextFile::SetLength(uint64_t length)
{
    DropReadBuffer();
    if (m_bMemory) {
        m_mem.resize(static_cast<size_t>(length));
        if (m_nMemPos > m_mem.size())
            m_nMemPos = m_mem.size();
        return true;
    }
    if (!m_pFile)
        return false;
    // Pending output has to reach the file before the cut; written later, it could make the file
    // longer again.
    std::fflush(m_pFile);
    return ::ftruncate(fileno(m_pFile), static_cast<off_t>(length)) == 0;
}

size_t CTextFile::RawRead(void* buffer, size_t count)
{
    if (m_bMemory) {
        // Seek may have left the position past the end, where the subtraction below would wrap
        // around.
        if (m_nMemPos >= m_mem.size())
            return 0;
        const size_t n = std::min(count, m_mem.size() - m_nMemPos);
        std::memcpy(buffer, m_mem.data() + m_nMemPos, n);
        m_nMemPos += n;
        return n;
    }
    if (!m_pFile)
        return 0;
    if (m_lastOp == EOp::Write)
        std::fseek(m_pFile, 0, SEEK_CUR); // a stream switching direction needs a seek
    m_lastOp = EOp::Read;
    return std::fread(buffer, 1, count, m_pFile);
}

size_t CTextFile::Read(void* buffer, size_t count)
{
    // Hand out buffered bytes of the line reader first, so both readers can be mixed.
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    if (m_nReadPos < m_nReadFill) {
        done = std::min(count, m_nReadFill - m_nReadPos);
        std::memcpy(out, m_pReadBuf.get() + m_nReadPos, done);
        m_nReadPos += done;
    }
    if (done < count)
        done += RawRead(out + done, count - done);
    return done;
}

bool CTextFile::RawWrite(const void* data, size_t count)
{
    if (count == 0)
        return true;
    if (m_bMemory) {
        if (m_nMemPos == m_mem.size()) {
            // Grows by at least a doubling so that many small appends stay cheap. With size 1100,
            // capacity 1124 and 100 new bytes, it reserves max(2224, 2248) = 2248.
            if (m_mem.capacity() - m_mem.size() < count)
                m_mem.reserve(std::max(m_mem.size() + count + kMemoryGrowBy, m_mem.capacity() * 2));
            m_mem.append(static_cast<const char*>(data), count);
        } else {
            const size_t endPos = m_nMemPos + count;
            if (endPos > m_mem.size())
                m_mem.resize(endPos);
            std::memcpy(m_mem.data() + m_nMemPos, data, count);
        }
        m_nMemPos += count;
        return true;
    }
    if (m_pFile && m_lastOp == EOp::Read)
        std::fseek(m_pFile, 0, SEEK_CUR);
    m_lastOp = EOp::Write;
    if (!m_pFile || std::fwrite(data, 1, count, m_pFile) != count) {
        m_bWriteFailed = true;
        return false;
    }
    return true;
}

// Callers pass bare line feeds in text mode: "a\nb" goes out as four bytes, and a CR already
// before the line feed is kept, giving CR CR LF.
bool CTextFile::Write(const void* data, size_t count)
{
    if (!m_bOpen)
        return false;
    DropReadBuffer();
    if (!m_bText)
        return RawWrite(data, count);
    // Every line feed becomes CR LF; the translated text goes out in blocks rather than
    // line by line.
    char block[kWriteBlockSize];
    size_t fill = 0;
    const char* p = static_cast<const char*>(data);
    const char* endp = p + count;
    while (p < endp) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(endp - p)));
        const char* stop = lf ? lf : endp;
        const size_t len = static_cast<size_t>(stop - p);
        // The 2 keeps room for CR LF, so the line end below always fits behind the text.
        if (fill + len + 2 > sizeof block) {
            if (fill > 0 && !RawWrite(block, fill))
                return false;
            fill = 0;
        }
        // A piece of 4095 bytes or more goes out directly. The block was flushed just above, so
        // the order holds, and the CR LF then starts an empty block.
        if (len + 2 > sizeof block) {
            if (!RawWrite(p, len))
                return false;
        } else {
            std::memcpy(block + fill, p, len);
            fill += len;
        }
        if (lf) {
            block[fill++] = '\r';
            block[fill++] = '\n';
        }
        p = lf ? lf + 1 : endp;
    }
    return fill == 0 || RawWrite(block, fill);
}

bool CTextFile::WriteText(const char* text)
{
    return text ? Write(text, std::strlen(text)) : true;
}

bool CTextFile::FillBuffer()
{
    // A memory file filled through SetMemoryData without an Open has no buffer yet.
    if (!m_pReadBuf)
        m_pReadBuf = std::make_unique<char[]>(kReadBufferSize);
    m_nReadPos = 0;
    m_nReadFill = RawRead(m_pReadBuf.get(), kReadBufferSize);
    return m_nReadFill > 0;
}

bool CTextFile::ReadString(std::string& line)
{
    line.clear();
    bool any = false;
    bool cut = false; // a zero byte was met: the rest of the line is dropped
    for (;;) {
        // A last line without a line feed still counts: "ab" gives true once, then false. A
        // closing line feed adds no empty line.
        if (m_nReadPos >= m_nReadFill && !FillBuffer())
            return any;
        any = true;
        const char* start = m_pReadBuf.get() + m_nReadPos;
        const size_t avail = m_nReadFill - m_nReadPos;
        const void* lf = std::memchr(start, '\n', avail);
        const size_t n = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : avail;
        if (!cut) {
            const void* zero = std::memchr(start, '\0', n);
            if (zero) {
                line.append(start, static_cast<size_t>(static_cast<const char*>(zero) - start));
                cut = true;
            } else {
                line.append(start, n);
            }
        }
        if (lf) {
            m_nReadPos += n + 1;
            // Tested on the assembled line, so a CR that ended the previous buffer fill is found
            // too. After a zero byte the last character kept is not the one before the line feed,
            // so it stays.
            if (!cut && !line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        m_nReadPos = m_nReadFill;
    }
}

const char* CTextFile::DetachBuffer(size_t* pLength)
{
    if (!m_bMemory) {
        if (pLength)
            *pLength = 0;
        return nullptr;
    }
    auto block = std::make_unique<char[]>(m_mem.size() + 1);
    std::memcpy(block.get(), m_mem.data(), m_mem.size());
    block[m_mem.size()] = '\0';
    if (pLength)
        *pLength = m_mem.size();
    // Moving the pointer keeps the block's address, so earlier results stay valid when the vector
    // grows. Each call adds another copy, which later writes do not touch.
    m_detached.push_back(std::move(block));
    return m_detached.back().get();
}

void CTextFile::SetMemoryData(std::string data)
{
    m_mem = std::move(data);
    m_nMemPos = 0;
    // The buffered bytes belong to the replaced content.
    m_nReadPos = m_nReadFill = 0;
}

std::time_t CTextFile::GetModifiedTime() const
{
    struct stat st
    {
    };
    if (m_bMemory || !m_pFile || fstat(fileno(m_pFile), &st) != 0)
        return 0;
    return st.st_mtime;
}
