// The device server program: takes its family and version from its own file name
// ("DT<stem><vv>.vkl" serves "DevLib", "DS<stem><vv>.vkl" "SimLib"), creates its channel
// objects and answers calls until goodbye, a stop signal or the end of its parent.
#include "devlibrary.h"
#include "famdata.h"
#include "famdata_image.h"
#include "simlibrary.h"
#ifdef VASKORA_SIM_PORT
#include "simlib_port.h"
#endif

#include "devmodel/callprotocol.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "platform/programfile.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "famdata_embedded.inc"

namespace {

volatile std::sig_atomic_t g_stop = 0;

// Messages go through stdio: the iostreams would set up their locale on every start.
void Complain(std::string_view what, std::string_view detail = {})
{
    // An empty view may hold no pointer at all, which "%s" must never be given.
    std::fprintf(stderr, "device server: %.*s%.*s\n", static_cast<int>(what.size()), what.empty() ? "" : what.data(),
                 static_cast<int>(detail.size()), detail.empty() ? "" : detail.data());
}

// A whole file through stdio as well (the file streams bring the locale in); false when it
// cannot be opened or read.
bool ReadWholeFile(const char* path, std::string& text)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char buffer[16384];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

void OnStopSignal(int)
{
    g_stop = 1;
}

// Created in this order, the request event last: a client that finds it finds the rest.
const char* const kSuffixes[] = {callproto::kMemorySuffix, callproto::kAccessSuffix, callproto::kAckSuffix,
                                 callproto::kRequestSuffix};

// The family lives until the process ends and is not taken down: the end of the process
// frees its memory at once.
famdata::Family* g_family = nullptr;

#if defined(VASKORA_DEVSERVER_START_ARENA)
// The start arena: while the server loads its family and builds its library, memory is cut
// from one block mapped with its pages present, in place of some thousand heap blocks whose
// fresh pages fault in one at a time (the larger part of the start on a virtual machine).
// Blocks freed into it are not reused; it stays until the process ends. What does not fit,
// and every later allocation, goes to the heap.
class CStartArena
{
public:
    void Open(size_t size)
    {
        size = (size + 4095) & ~size_t{4095};
        char* p = OpenLarge(size);
        const bool large = p != nullptr;
        if (!p) {
            void* small = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (small == MAP_FAILED)
                return;
            p = static_cast<char*>(small);
        }
        m_pBegin = m_pAt = p;
        m_pEnd = m_pBegin + size;
        m_nMapped = large ? (size + kLarge - 1) & ~(kLarge - 1) : size;
        m_bOpen = true;
    }
    void Close() { m_bOpen = false; }
    // Gives the pages the start did not fill back to the system (the block stays mapped:
    // a page given back reads as zeros and is never handed out again). In a large page
    // that is most of it: the start takes a few hundred kilobytes of its 2 MB. The block
    // leaves large pages first, or the system's collapsing of small pages into large ones
    // would fill the large page again.
    void ReleaseUnused()
    {
        char* const from = m_pBegin + ((static_cast<size_t>(m_pAt - m_pBegin) + 4095) & ~size_t{4095});
        if (!m_pBegin || m_bOpen || m_pBegin + m_nMapped <= from)
            return;
#if defined(MADV_NOHUGEPAGE)
        madvise(m_pBegin, m_nMapped, MADV_NOHUGEPAGE);
#endif
        madvise(from, static_cast<size_t>(m_pBegin + m_nMapped - from), MADV_DONTNEED);
    }
    void* Take(size_t n)
    {
        n = (n + 15) & ~size_t{15};
        if (!m_bOpen || static_cast<size_t>(m_pEnd - m_pAt) < n)
            return nullptr;
        void* p = m_pAt;
        m_pAt += n;
        return p;
    }
    bool Holds(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return c >= m_pBegin && c < m_pEnd;
    }

private:
    // The block in large pages where the system gives them to a program that asks (a
    // virtual machine makes the first touch of every small page a trip to its host; a large
    // page is one trip): whole large pages at a large-page boundary, of which the start
    // touches `size` bytes. Where no large page is to be had, the same block in small pages
    // with the first `size` bytes present. Null when the block cannot be mapped or the
    // system cannot make its pages present on request (the caller maps it as before).
    static constexpr size_t kLarge = size_t{2} << 20;
    static char* OpenLarge(size_t size)
    {
#if defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
        const size_t whole = (size + kLarge - 1) & ~(kLarge - 1);
        void* raw = mmap(nullptr, whole + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        char* const begin = static_cast<char*>(raw);
        char* const aligned =
            reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(begin) + kLarge - 1) & ~uintptr_t{kLarge - 1});
        // Only the aligned block stays mapped.
        if (aligned > begin)
            munmap(begin, static_cast<size_t>(aligned - begin));
        if (const size_t tail = static_cast<size_t>(begin + whole + kLarge - (aligned + whole)); tail > 0)
            munmap(aligned + whole, tail);
        madvise(aligned, whole, MADV_HUGEPAGE); // a hint: without large pages the block stays in small ones
        if (madvise(aligned, size, MADV_POPULATE_WRITE) != 0) {
            munmap(aligned, whole);
            return nullptr;
        }
        return aligned;
#else
        (void)size;
        return nullptr;
#endif
    }

    char* m_pBegin = nullptr;
    char* m_pAt = nullptr;
    char* m_pEnd = nullptr;
    size_t m_nMapped = 0; // from m_pBegin: whole large pages, or `size` in small ones
    bool m_bOpen = false;
};
constinit CStartArena g_arena;
#endif

} // namespace

#if defined(VASKORA_DEVSERVER_START_ARENA)
void* operator new(size_t n)
{
    if (void* p = g_arena.Take(n))
        return p;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined into a caller, the compiler would pair the arena's new with the
// free below and warn of a mismatch the arena check rules out.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    if (!g_arena.Holds(p))
        std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}
#endif

#if defined(VASKORA_DEVSERVER_OWN_TERMINATE)
// The runtime's report of an exception that nothing catches names the exception's type,
// and so links its name demangler, whose tables are relocated at every start. The server
// reports such an end in one line of its own and ends as the runtime would (abort).
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    static constexpr char kText[] = "device server: ended by an exception that nothing caught\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    std::abort();
}
} // namespace __gnu_cxx
#endif

#if defined(VASKORA_DEVSERVER_START_ARENA) && defined(MADV_POPULATE_READ)
extern "C" char __executable_start[], etext[];
// Maps the pages of [begin, end) in one call (reading those that are not in the page cache),
// in place of a fault for every few of them as the start touches them: a file that has been
// read back from the disk lies in the page cache in small blocks, each a fault of its own.
void MapPresent(const void* begin, const void* end)
{
    const uintptr_t from = reinterpret_cast<uintptr_t>(begin) & ~uintptr_t{4095};
    const uintptr_t to = reinterpret_cast<uintptr_t>(end);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
}
#endif

int main(int argc, char** argv)
{
#if defined(VASKORA_DEVSERVER_START_ARENA) && defined(MADV_POPULATE_READ)
    // The program's code (about 1 MB) at once.
    MapPresent(__executable_start, etext);
#endif
    // Its own name without the file-system library, whose locale tables would be part of
    // every start.
    std::string fileName(platform::FileNamePart(platform::ProgramFilePath()));
    std::string prefix, stem;
    int version = 0;
    std::string wholePrefix, wholeStem; // the version-less form of the name
    if (!famdata::ParseServerFileName(fileName, prefix, stem, version) &&
        !famdata::ParseVersionLessServerFileName(fileName, wholePrefix, wholeStem)) {
        fileName = argc > 0 && argv[0] ? std::string(platform::FileNamePart(argv[0])) : std::string();
        if (!famdata::ParseServerFileName(fileName, prefix, stem, version) &&
            !famdata::ParseVersionLessServerFileName(fileName, wholePrefix, wholeStem)) {
            Complain("the file name does not name a family and version");
            return 2;
        }
    }

    famdata::CTextTable texts;
    std::string error;
    for (const EmbeddedText& t : kEmbeddedTexts)
        texts.AddPrepared(t.letter, t.rows);
    const EmbeddedFamily* embedded = nullptr;
    // A family whose support files are named without the version ("DT<stem>.vkl") is
    // found by the whole name; its one version is checked once it is loaded.
    bool versionLess = false;
    {
        wholePrefix.clear();
        wholeStem.clear();
        if (famdata::ParseVersionLessServerFileName(fileName, wholePrefix, wholeStem))
            for (const EmbeddedFamily& f : kEmbeddedFamilies)
                if (platform::EqualsNoCase(f.stem, wholeStem)) {
                    embedded = &f;
                    versionLess = true;
                    prefix = wholePrefix;
                    stem = wholeStem;
                }
    }
    // The image of the stem that serves the version (a stem whose features change with
    // the version has one per group of versions).
    if (!embedded)
        for (const EmbeddedFamily& f : kEmbeddedFamilies)
            if (platform::EqualsNoCase(f.stem, stem) &&
                (!embedded || (version >= 1 && version <= 16 && (f.versions >> version & 1u))))
                embedded = &f;
    // A family that is not shipped comes from the source named by VASKORA_DEVSERVER_FAMILY
    // (the tests' fixture families, which the emulator reads with --family as well).
    const char* extra = embedded ? nullptr : std::getenv("VASKORA_DEVSERVER_FAMILY");
    std::string extraSource;
    if (extra && *extra && !ReadWholeFile(extra, extraSource)) {
        Complain("cannot read ", extra);
        return 2;
    }
    if (!embedded && extraSource.empty()) {
        Complain("no family with the stem ", stem);
        return 2;
    }
#if defined(VASKORA_DEVSERVER_START_ARENA)
    // The family and the library take about 2.2 times the image (2.2 to 2.7 for the
    // shipped families) without the description tree, about half the image more with it.
    if (embedded)
        g_arena.Open(embedded->image.size() * (prefix == "dt" ? 9 : 11) / 4 + 16384);
#if defined(MADV_POPULATE_READ)
    // The family image, which the load reads from end to end.
    if (embedded)
        MapPresent(embedded->image.data(), embedded->image.data() + embedded->image.size());
#endif
#endif
    famdata::Family* const family = g_family = new famdata::Family;
    if (embedded) {
        // The device library (DT) has no use for the description tree (the program reads
        // the tree files); the simulation (DS) keeps it.
        if (!famdata::LoadImage(embedded->image, *family, error,
                                prefix == "dt" ? famdata::ImageParts::WithoutTree : famdata::ImageParts::All,
                                famdata::ImageLife::Permanent)) {
            Complain(error);
            return 2;
        }
    } else if (!famdata::ParseFamily(extraSource, stem, *family, error, famdata::StemVersionOf(extraSource, stem, version))) {
        Complain(error);
        return 2;
    }
    if (versionLess) {
        if (!family->stem.IsVersionLess() || family->stem.versions.size() != 1) {
            Complain("a family named without its version must be versionless: ", stem);
            return 2;
        }
        version = family->stem.versions.front();
    }
    // "DS..." serves the simulation: the device library with the firmware on top.
    const bool simulation = prefix == "ds";
    std::unique_ptr<CDevLibrary> devLibrary;
    std::unique_ptr<CSimLibrary> simLibrary;
    if (simulation) {
        simLibrary = std::make_unique<CSimLibrary>(*family, texts, version);
        if (const char* log = std::getenv(simproto::kCallLogEnv); log && *log && !simLibrary->OpenCallLog(log))
            Complain("cannot open the call log ", log);
#ifdef VASKORA_SIM_PORT
        // Port requests: the emulator's request handler, set up at the first request.
        auto port = std::make_shared<CSimPort>();
        auto tried = std::make_shared<bool>(false);
        CSimLibrary* sim = simLibrary.get();
        simLibrary->SetPortHandler([port, tried, sim, &family, &texts, version](const uint8_t* frame, size_t length) {
            if (!*tried) {
                *tried = true;
                std::string error;
                if (!port->Init(*family, texts, version, error))
                    Complain("no register map for port requests: ", error);
            }
            return port->Handle(sim->Library(), frame, length,
                                [sim](long entry) { sim->Firmware().NoteWritten(entry); });
        });
        simLibrary->SetTextHandler([port, sim](const std::string& request) {
            return port->HandleText(sim->Library(), request,
                                    [sim](long entry) { sim->Firmware().NoteWritten(entry); });
        });
        // The snapshot blocks of a family addressed by ISO 1745 address words.
        if (std::any_of(family->entries.begin(), family->entries.end(),
                        [](const famdata::EntryDef& e) { return e.isoNumber != 0; }))
            simLibrary->SetIsoBlockHandler(
                [port, sim](uint32_t address, bool bFloats, bool bFirst, std::vector<double>& values) {
                    return port->IsoRead(sim->Library(), address, bFloats, bFirst, values);
                });
#endif
    } else
        devLibrary = std::make_unique<CDevLibrary>(*family, texts, version, embedded ? &embedded->index : nullptr);
#if defined(VASKORA_DEVSERVER_START_ARENA)
    g_arena.Close();
#endif

    // A developer can start a server by hand under process id 0 (VASKORA_DEVSERVER_BY_HAND=1;
    // the program attaches to it only behind its own developer setting). Such a server
    // does not follow its parent and serves one client after another.
    const char* byHand = std::getenv("VASKORA_DEVSERVER_BY_HAND");
    const bool underZero = byHand && std::strcmp(byHand, "1") == 0;
    const unsigned long id = underZero ? 0UL : static_cast<unsigned long>(getpid());
    const std::string key =
        underZero ? std::string() : callproto::ChannelKeyFromEnvironment(std::getenv(callproto::kChannelKeyEnv));
    const std::string base = callproto::BaseName(simulation ? callproto::kSimLibName : callproto::kDevLibName, id, key);

    struct sigaction sa
    {
    };
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: a stop signal ends the wait
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t parent = getppid();

    platform::CSharedMemory memory;
    platform::CNamedEvent access, ack, request;
    std::string names[4];
    for (int i = 0; i < 4; ++i)
        names[i] = platform::IpcObjectName(base, kSuffixes[i]);
    auto removeAll = [&] {
        for (const std::string& n : names)
            platform::IpcUnlink(n);
    };
    if (!memory.Create(names[0], callproto::kBlockSize) || !access.Create(names[1], 1) || !ack.Create(names[2], 0) ||
        !request.Create(names[3], 0)) {
        Complain("cannot create the channel objects");
        // Remove only what this process created.
        if (memory.IsOpen())
            platform::IpcUnlink(names[0]);
        if (access.IsOpen())
            platform::IpcUnlink(names[1]);
        if (ack.IsOpen())
            platform::IpcUnlink(names[2]);
        return 1;
    }

    // VASKORA_DEVSERVER_NO_LISTS=1: the server answers like one without our own list
    // functions (-1), so that a client's way entry by entry can be compared with its lists.
    const char* noListsSetting = std::getenv("VASKORA_DEVSERVER_NO_LISTS");
    const bool noLists = noListsSetting && std::strcmp(noListsSetting, "1") == 0;
    const auto isList = [](ECallFn f) {
        return f == ECallFn::ReadValueList || f == ECallFn::LimitsList || f == ECallFn::EnumValueList ||
               f == ECallFn::ReadEntryFacts || f == ECallFn::EntryList || f == ECallFn::WriteValueList;
    };

    uint8_t* block = memory.Data();
    [[maybe_unused]] bool firstCall = true;
    while (!g_stop) {
        if (!request.Wait(500)) {
            if (!underZero && getppid() != parent)
                break; // the program that started us has ended
            continue;
        }
        int32_t number = 0, argument = 0;
        std::memcpy(&number, block + callproto::kFunctionOffset, 4);
        std::memcpy(&argument, block + callproto::kArgumentOffset, 4);
        const ECallFn function = static_cast<ECallFn>(number);
        uint8_t* data = block + callproto::kDataOffset;
        const int32_t result = noLists && isList(function) ? -1
                               : simulation               ? simLibrary->Call(function, argument, data)
                                                          : devLibrary->Call(function, argument, data);
        std::memcpy(block + callproto::kResultOffset, &result, 4);
        ack.Set();
        if (function == ECallFn::Goodbye && !underZero)
            break;
#if defined(VASKORA_DEVSERVER_START_ARENA)
        // Once the first call is answered (the client waits no longer on the start): what
        // only the start needed is given back.
        if (firstCall) {
            firstCall = false;
            g_arena.ReleaseUnused();
        }
#endif
    }
    removeAll();
    return 0;
}
