// CEmulatedLine: units, request log, faults and the control commands.
#include "line.h"

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textutil.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Splits at runs of white space, so leading, trailing and doubled blanks yield no empty words, and
// a blank line yields an empty vector. A single argument can therefore never hold a blank; set
// recovers such text from the raw line instead.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Reads hexadecimal after "0x" or "0X" here and leaves other text to ParseLong. On failure value
// may hold a partial result, so callers look at it only after true is returned. The callers also
// apply their own range limits.
bool Number(const std::string& text, long long& value)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        value = 0;
        for (size_t i = 2; i < text.size(); ++i) {
            const char c = text[i];
            const int d = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
            // The test comes before the multiplication, so value is at most 0xFFFFFFFF when it is
            // shifted up one digit and cannot overflow a long long. A ninth significant digit can
            // still pass: 0x100000000 is accepted here, and the register range check in Parse
            // refuses it.
            if (d < 0 || value > 0xFFFFFFFLL)
                return false;
            value = value * 16 + d;
        }
        return true;
    }
    return platform::ParseLong(text, value);
}

} // namespace

// "<unit|*> <function|*> <low>[-<high>] <count|always> <kind> [parameter]"
bool CFault::Parse(const std::string& text, CFault& fault, std::string& error)
{
    const std::vector<std::string> w = Words(text);
    if (w.size() < 5) {
        error = "fault <unit|*> <function|*> <register>[-<register>] <count|always> <kind> [value]";
        return false;
    }
    fault = CFault();
    long long n = 0;
    if (w[0] != "*") {
        if (!Number(w[0], n) || n < 0 || n > 255) {
            error = "bad unit " + w[0];
            return false;
        }
        fault.unit = static_cast<int>(n);
    }
    if (w[1] != "*") {
        // On the ISO line the function is the character code of the operation letter, so 66
        // selects the bodies that begin with 'B'.
        if (!Number(w[1], n) || n < 1 || n > 127) {
            error = "bad function " + w[1];
            return false;
        }
        fault.function = static_cast<int>(n);
    }
    if (w[2] != "*") {
        // Without a dash, substr(0, npos) takes the whole word and low and high become the same
        // register: "100" gives 100 to 100, "100-103" gives 100 to 103. The limit is 32 bits, not
        // 16, because HandleIso packs group word and code into one number.
        const size_t dash = w[2].find('-');
        long long lo = 0, hi = 0;
        if (!Number(w[2].substr(0, dash), lo) || lo < 0 || lo > 0xFFFFFFFFLL ||
            (dash != std::string::npos && (!Number(w[2].substr(dash + 1), hi) || hi < lo || hi > 0xFFFFFFFFLL))) {
            error = "bad register range " + w[2];
            return false;
        }
        fault.low = static_cast<uint32_t>(lo);
        fault.high = static_cast<uint32_t>(dash == std::string::npos ? lo : hi);
    }
    // "<count>@<n>": the fault lets the first n - 1 matching requests pass.
    std::string count = w[3];
    // "2@3" gives skip 2 and leaves "2" as the count: the first two matching requests pass, the
    // third and fourth get the fault, and then it is gone. The suffix has to be cut off before the
    // count itself is read.
    if (const size_t at = count.find('@'); at != std::string::npos) {
        if (!Number(count.substr(at + 1), n) || n < 1 || n > 1000000) {
            error = "bad count " + w[3];
            return false;
        }
        fault.skip = static_cast<int>(n - 1);
        count.resize(at);
    }
    // The handlers count down only a value above 0, so -1 keeps the fault armed until a clear
    // command.
    if (count == "always")
        fault.remaining = -1;
    else if (count == "once")
        fault.remaining = 1;
    else if (!Number(count, n) || n < 1 || n > 1000000) {
        error = "bad count " + w[3];
        return false;
    } else
        fault.remaining = static_cast<int>(n);
    static const std::pair<const char*, EKind> kinds[] = {
        {"silence", EKind::Silence}, {"exception", EKind::Exception}, {"crc", EKind::Crc},
        {"length", EKind::Length},   {"unit", EKind::WrongUnit},      {"delay", EKind::Delay},
        {"trickle", EKind::Trickle}, {"drop", EKind::Drop},           {"short", EKind::Short},
        {"word", EKind::OneWord},    {"echo", EKind::Echo}};
    bool known = false;
    for (const auto& [name, kind] : kinds)
        if (w[4] == name) {
            fault.kind = kind;
            known = true;
        }
    if (!known) {
        error = "unknown fault " + w[4] + " (silence, exception, crc, length, unit, delay, trickle, drop, short, word, "
                "echo)";
        return false;
    }
    // These three kinds take a value from 1, as an exception code or milliseconds. An exception
    // code ends at 255 because Handle sends it as a single byte.
    const bool needsValue =
        fault.kind == EKind::Exception || fault.kind == EKind::Delay || fault.kind == EKind::Trickle;
    // Kept apart from the other values because 0 is valid here and the upper limit is that of a
    // 16-bit word.
    if (fault.kind == EKind::OneWord || fault.kind == EKind::Echo) {
        // A 16-bit word: the answer's only word, or the segment an "RS" answer names.
        if (w.size() < 6 || !Number(w[5], n) || n < 0 || n > 0xFFFF) {
            error = "the fault " + w[4] + " needs a word (0 to 65535)";
            return false;
        }
        fault.parameter = static_cast<int>(n);
    }
    if (needsValue) {
        if (w.size() < 6 || !Number(w[5], n) || n < 1 || n > 60000 || (fault.kind == EKind::Exception && n > 255)) {
            error = "the fault " + w[4] + " needs a value";
            return false;
        }
        fault.parameter = static_cast<int>(n);
    }
    return true;
}

// The wording for the request log. It differs from the words that Parse accepts, for example
// "garbled crc" for "crc", so it cannot be fed back as a command.
std::string CFault::Name() const
{
    switch (kind) {
    case EKind::Silence:
        return "silence";
    case EKind::Exception:
        return "exception " + std::to_string(parameter);
    case EKind::Crc:
        return "garbled crc";
    case EKind::Length:
        return "garbled length";
    case EKind::WrongUnit:
        return "wrong unit";
    case EKind::Delay:
        return "delay " + std::to_string(parameter) + " ms";
    case EKind::Trickle:
        return "trickle " + std::to_string(parameter) + " ms";
    case EKind::Drop:
        return "drop";
    case EKind::Short:
        return "one word short";
    case EKind::OneWord:
        return "one word " + std::to_string(parameter);
    case EKind::Echo:
        return "segment echo " + std::to_string(parameter);
    }
    return "?";
}

// A unit's own address is tried first, so a unit configured as 0 or 255 takes precedence over the
// special meaning of these numbers. The result is null when nothing matches, and callers have to
// check it. The methods that call this hold m_lock.
CEmulatedUnit* CEmulatedLine::FindUnit(int unit)
{
    for (auto& u : m_units)
        if (u->Config().address == unit)
            return u.get();
    // The front interface answers address 0 as well; 255 addresses the device itself (the
    // Ethernet variant).
    if ((unit == 0 && m_bFront) || unit == 255)
        return m_units.empty() ? nullptr : m_units.front().get();
    return nullptr;
}

// Takes no lock itself: the caller must hold m_lock. Handle, HandleIso and Command already do, and
// since std::mutex is not recursive they have to call this and not Note, which would lock a second
// time.
void CEmulatedLine::LogLine(const std::string& text)
{
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
    std::string line = std::to_string(ms) + " " + text;
    if (m_pLogFile) {
        std::fprintf(m_pLogFile, "%s\n", line.c_str());
        // Flushed after each line, so the file can be followed while the emulator runs and does
        // not lose buffered lines if it is killed.
        std::fflush(m_pLogFile);
    }
    // Drops the older half in one go, so the costly shift of the vector happens once in 50000
    // lines and not for each new one. The log file keeps the dropped lines.
    if (m_log.size() >= 100000)
        m_log.erase(m_log.begin(), m_log.begin() + 50000);
    m_log.push_back(std::move(line));
}

void CEmulatedLine::Note(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    LogLine(text);
}

// Builds the coupler's registers that describe its modules from the present state of the module
// units. The map is built anew and handed over whole, so nothing from an earlier call has to be
// removed. The modules are looked up at the addresses that follow the coupler's: for a coupler at
// 10 with 3 modules these are 11, 12 and 13.
void CEmulatedLine::RefreshSystem(CEmulatedUnit& coupler, int modules)
{
    const famdata::Family& f = coupler.Family();
    const famdata::ModuleSlotsDef& ms = f.moduleSlots;
    // The register is the low 16 bits of the entry's id. The result is a long so that -1 can mean
    // "no such entry" beside every 16-bit register; callers then leave the words out.
    auto registerOf = [&f](const std::string& name) -> long {
        for (const famdata::EntryDef& e : f.entries)
            if (platform::EqualsNoCase(e.name, name))
                return static_cast<long>(e.id & 0xFFFF);
        return -1;
    };
    std::map<uint32_t, uint16_t> words;
    // A family without module slots gets an empty overlay.
    if (ms.type.empty()) {
        coupler.SetOverlay(std::move(words));
        return;
    }
    const int address = coupler.Config().address;
    if (const long count = registerOf(ms.count); count >= 0)
        words[static_cast<uint32_t>(count)] = static_cast<uint16_t>(modules);
    for (int i = 1; i <= modules; ++i) {
        const CEmulatedUnit* module = FindUnit(address + i);
        // A gap in the addresses leaves this slot's words out of the map but does not move the
        // later slots, since every position is computed from i. The module count written above
        // still includes the gap.
        if (!module)
            continue;
        // The hardware type code of the module's order code (the coupler's codes), and
        // the first word of its part of the process values (by the slot rule).
        const int code = famdata::HardwareTypeOf(f, module->RawOrderCode());
        // The start depends on the kind of values and on the slot: with a stride of 10, slot 3
        // starts 20 after the base, whatever the slots before it hold. It stays 0 when no module
        // type has this code.
        long long block = 0;
        for (const famdata::ModuleDef& t : f.moduleTypes)
            if (t.code == code)
                block = (t.valueKind == 1280 ? ms.floatIn : ms.wordIn) + static_cast<long long>(ms.stride) * (i - 1);
        // Three consecutive registers per slot: start of the values, hardware type code, slot
        // number. The status word below lies in a run of its own, one register per slot, and is
        // written even if the family has no address entry for the slot.
        if (const long at = registerOf(ms.address + "." + std::to_string(i)); at >= 0) {
            words[static_cast<uint32_t>(at)] = static_cast<uint16_t>(block);
            words[static_cast<uint32_t>(at) + 1] = static_cast<uint16_t>(code);
            words[static_cast<uint32_t>(at) + 2] = static_cast<uint16_t>(i);
        }
        words[static_cast<uint32_t>(ms.status + i - 1)] = module->ModuleStatus();
    }
    coupler.SetOverlay(std::move(words));
}

// Answers one request under the lock: find the unit, refresh the coupler's overlay, choose a
// fault, then let the unit answer or the fault replace the answer. The reply only describes
// delays, garbling, silence and dropping through its fields; carrying them out is left to the
// caller.
CEmulatedLine::Reply CEmulatedLine::Handle(int unit, const uint8_t* pdu, size_t length, const char* transport)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Reply reply;
    reply.answerUnit = unit;
    CEmulatedUnit* target = FindUnit(unit);
    CEmulatedUnit::Outcome outcome;
    outcome.function = length > 0 ? pdu[0] : 0;
    // The two bytes after the function code, high byte first: 0x01 0x2C gives 300. Faults are
    // matched on this number.
    if (length >= 3)
        outcome.reg = static_cast<uint32_t>(pdu[1] << 8 | pdu[2]);
    // Done before the unit answers, so a read of the coupler sees the modules as they are now. The
    // comparison uses the unit's configured address, so a request that arrived through 0 or 255
    // refreshes the coupler as well.
    for (const auto& [coupler, modules] : m_systems)
        if (target && coupler == target->Config().address)
            RefreshSystem(*target, modules);
    // Returns before the faults are looked at, so a request to an absent unit uses up neither a
    // skip nor a count.
    if (!target) {
        reply.silent = true;
        LogLine(std::string(transport) + " unit " + std::to_string(unit) + " fc " + std::to_string(outcome.function) +
                " reg " + std::to_string(outcome.reg) + " no such unit");
        return reply;
    }
    // A fault armed for this request acts instead of, or on, the answer. It names the unit
    // by its address, whatever unit identifier reached it (255 reaches the first unit).
    const CFault* fault = nullptr;
    // The first armed fault that matches and has no skip left wins, and at most one acts on a
    // request. A fault that is still skipping counts this request and lets the search go on, so a
    // later one may act on it.
    for (size_t i = 0; i < m_faults.size(); ++i) {
        CFault& f = m_faults[i];
        if ((f.unit < 0 || f.unit == unit || f.unit == target->Config().address) && (f.function < 0 || f.function == outcome.function) &&
            outcome.reg >= f.low && outcome.reg <= f.high) {
            if (f.skip > 0) {
                --f.skip;
                continue;
            }
            fault = &f;
            break;
        }
    }
    // The copy is needed because the erase below removes or overwrites the element that fault
    // points to. From there on fault only tells whether there was one, and the details come from
    // applied.
    CFault applied;
    if (fault) {
        applied = *fault;
        if (fault->remaining > 0 && --m_faults[static_cast<size_t>(fault - m_faults.data())].remaining == 0)
            m_faults.erase(m_faults.begin() + (fault - m_faults.data()));
    }
    if (fault && applied.kind == CFault::EKind::Exception) {
        reply.pdu = {static_cast<uint8_t>(outcome.function | CEmulatedUnit::kExceptionFlag),
                     static_cast<uint8_t>(applied.parameter)};
        outcome.text = "fault " + applied.Name();
    } else if (fault && (applied.kind == CFault::EKind::Silence || applied.kind == CFault::EKind::Drop)) {
        reply.silent = applied.kind == CFault::EKind::Silence;
        reply.drop = applied.kind == CFault::EKind::Drop;
        outcome.text = "fault " + applied.Name();
    } else {
        // The remaining kinds act on the answer only: the unit has already carried out the
        // request, so a write takes effect even if its answer is then garbled or delayed.
        reply.pdu = target->Handle(pdu, length, outcome);
        if (fault) {
            outcome.text += ", fault " + applied.Name();
            reply.garbleCrc = applied.kind == CFault::EKind::Crc;
            reply.garbleLength = applied.kind == CFault::EKind::Length;
            // The mask keeps the identifier in one byte: 255 becomes 0.
            if (applied.kind == CFault::EKind::WrongUnit)
                reply.answerUnit = (unit + 1) & 0xFF;
            if (applied.kind == CFault::EKind::Delay)
                reply.delayMs = applied.parameter;
            if (applied.kind == CFault::EKind::Trickle)
                reply.trickleMs = applied.parameter;
            // A well-formed read answer one word shorter than the request calls for.
            std::vector<uint8_t>& a = reply.pdu;
            const bool readAnswer = !a.empty() && CEmulatedUnit::AnswersWithRegisters(a[0]);
            // Byte 1 is the byte count of the data and has to shrink with the data, or the answer
            // would no longer be well formed. An answer with two words goes from 6 bytes and count
            // 4 to 4 bytes and count 2.
            if (applied.kind == CFault::EKind::Short && readAnswer && a.size() >= 4 && a[1] >= 2) {
                a.resize(a.size() - 2);
                a[1] = static_cast<uint8_t>(a[1] - 2);
            }
            // A read answered with one word only (a device that refuses with an error word).
            if (applied.kind == CFault::EKind::OneWord && readAnswer && a.size() >= 2) {
                a.resize(2);
                a[1] = 2;
                a.push_back(static_cast<uint8_t>(applied.parameter >> 8));
                a.push_back(static_cast<uint8_t>(applied.parameter));
            }
            // A program answer that names another segment (word 2 of the answer).
            if (applied.kind == CFault::EKind::Echo && readAnswer && a.size() >= 8) {
                a[6] = static_cast<uint8_t>(applied.parameter >> 8);
                a[7] = static_cast<uint8_t>(applied.parameter);
            }
        }
    }
    char head[96];
    std::snprintf(head, sizeof head, "%s unit %d fc %d reg %u count %d ", transport, unit, outcome.function,
                  outcome.reg, outcome.count);
    // The outcome text is appended outside the fixed buffer, so a long one is not cut off.
    LogLine(head + outcome.text);
    return reply;
}

// The ISO counterpart of Handle, with the same lock and the same rules for skipping and using up
// faults, but with a text body in place of the binary request.
CEmulatedLine::IsoReply CEmulatedLine::HandleIso(int address, const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    IsoReply reply;
    CIsoUnit* target = nullptr;
    for (auto& u : m_isoUnits)
        if (u->Config().address == address)
            target = u.get();
    if (!target && address == 0 && m_bFront && !m_isoUnits.empty())
        target = m_isoUnits.front().get();
    // Text requests go to address 255 and name their unit in the text ("QVaa...").
    if (!target && address == 255 && body.size() >= 5 && body.compare(0, 3, "TQV") == 0 &&
        std::isdigit(static_cast<unsigned char>(body[3])) && std::isdigit(static_cast<unsigned char>(body[4]))) {
        // Two decimal digits: "TQV07..." names unit 7. If no unit has that address, target stays
        // null and the request ends in silence.
        const int named = (body[3] - '0') * 10 + (body[4] - '0');
        for (auto& u : m_isoUnits)
            if (u->Config().address == named)
                target = u.get();
    }
    const int function = body.empty() ? 0 : static_cast<unsigned char>(body[0]);
    uint32_t reg = 0;
    // Packs the request into one number so that the register range of a fault can select it: the
    // group word in the high half, the code in the low half. 'B' and 'S' bodies have a code of two
    // hex digits, others of four. "B01021500" gives 0x0102 and 0x15, so 0x01020015 or 16908309.
    // Shorter bodies count as register 0.
    if (body.size() >= 9) {
        unsigned gw = 0, code = 0;
        std::sscanf(body.substr(1, 4).c_str(), "%4x", &gw);
        std::sscanf(body.substr(5, body[0] == 'B' || body[0] == 'S' ? 2 : 4).c_str(), "%x", &code);
        reg = gw << 16 | code;
    }
    if (!target) {
        reply.silent = true;
        LogLine("iso unit " + std::to_string(address) + " no such unit");
        return reply;
    }
    const CFault* fault = nullptr;
    for (size_t i = 0; i < m_faults.size(); ++i) {
        CFault& f = m_faults[i];
        if ((f.unit < 0 || f.unit == address) && (f.function < 0 || f.function == function) && reg >= f.low &&
            reg <= f.high) {
            if (f.skip > 0) {
                --f.skip;
                continue;
            }
            fault = &f;
            break;
        }
    }
    CFault applied;
    if (fault) {
        applied = *fault;
        if (fault->remaining > 0 && --m_faults[static_cast<size_t>(fault - m_faults.data())].remaining == 0)
            m_faults.erase(m_faults.begin() + (fault - m_faults.data()));
    }
    // Starts as the bare operation letter, which is what the log shows when a fault keeps the
    // request from the unit. Otherwise the unit may put a better name in its place.
    std::string what = body.substr(0, 1), outcome;
    if (fault && applied.kind == CFault::EKind::Silence) {
        reply.silent = true;
        outcome = "fault " + applied.Name();
    } else if (fault && applied.kind == CFault::EKind::Exception) {
        reply.body = "?" + std::to_string(applied.parameter);
        outcome = "fault " + applied.Name();
    } else {
        // An empty body is the unit's way of not answering, so it becomes silence and not an empty
        // answer.
        reply.body = target->Handle(body, what);
        reply.silent = reply.body.empty();
        // The interface's speed written inside configuration mode, taken once it ends.
        int code = 0;
        if (target->TakeSpeedCode(m_bFront, code)) {
            if (code >= 1 && code <= 5) {
                // Each code doubles the speed: code 1 gives 2400, code 3 gives 9600 and code 5
                // gives 38400.
                reply.newBaud = 2400 << (code - 1);
                LogLine("iso unit " + std::to_string(address) + " line speed now " + std::to_string(reply.newBaud));
            } else {
                LogLine("iso unit " + std::to_string(address) + " speed code " + std::to_string(code) +
                        " ignored, the line speed stays");
            }
        }
        outcome = reply.silent ? "silent" : reply.body.substr(0, 1) == "?" ? "refused " + reply.body.substr(1) : "ok";
        if (fault) {
            outcome += ", fault " + applied.Name();
            // The request has been carried out by now. A crc fault garbles the answer here, and a
            // length fault is turned into the nak flag.
            reply.garble = applied.kind == CFault::EKind::Crc;
            reply.nak = applied.kind == CFault::EKind::Length;
            if (applied.kind == CFault::EKind::Delay)
                reply.delayMs = applied.parameter;
        }
    }
    LogLine("iso unit " + std::to_string(address) + " " + what + " " + outcome);
    return reply;
}

// Returns an open file that the caller has to close, or null with error set.
std::FILE* CEmulatedLine::OpenControlFile(const std::string& name, std::string& error) const
{
    // The control port listens on loopback, where every local user reaches it: it hands out
    // no file of the emulator's user but those of the folder given for that.
    if (m_strFilesFolder.empty()) {
        error = "no folder for files: the emulator reads files only from the folder of --files <folder>";
        return nullptr;
    }
    // A relative name is taken inside the folder; ".." and symbolic links are resolved
    // before the check, so neither leads out of it.
    const std::string path = !name.empty() && name[0] == '/' ? name : m_strFilesFolder + "/" + name;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
        error = "cannot read " + name;
        return nullptr;
    }
    const std::string resolved(real);
    std::free(real);
    // The closing slash makes the comparison stop at a folder boundary: without it
    // "/data/files2/x" would count as inside "/data/files". The comparison is purely textual, so
    // m_strFilesFolder has to be a resolved absolute path without a closing slash, except for "/"
    // itself.
    const std::string inside = m_strFilesFolder == "/" ? "/" : m_strFilesFolder + "/";
    if (resolved.compare(0, inside.size(), inside) != 0) {
        error = name + " is not inside the folder for files " + m_strFilesFolder;
        return nullptr;
    }
    // Not blocking on a FIFO's open; the resolved path has no link left to follow.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // Checks the opened descriptor and not the path, so the answer holds for the very file that
    // will be read.
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = fd < 0 ? "cannot read " + name : name + " is not a regular file";
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    // From here the stream owns the descriptor and fclose closes both. Only if fdopen fails does
    // the descriptor still have to be closed by hand.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        error = "cannot read " + name;
    }
    return file;
}

// Runs one control line and returns the answer lines, the last of which begins with "ok" or
// "error". The lock is held throughout, so a command takes effect between two requests and never
// in the middle of one.
std::vector<std::string> CEmulatedLine::Command(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::vector<std::string> w = Words(line);
    if (w.empty())
        return {"error empty command"};
    const std::string& cmd = w[0];
    long long n = 0;
    if (cmd == "set" || cmd == "get") {
        if (w.size() < (cmd == "set" ? 4u : 3u) || !Number(w[1], n))
            return {"error " + cmd + " <unit> <entry>" + (cmd == "set" ? " <value>" : "")};
        // Looks for the exact address in both lists and does not use FindUnit, so 0 and 255 do not
        // stand for the first unit here. If both lists have the address, the ISO unit is used.
        CEmulatedUnit* unit = nullptr;
        for (auto& u : m_units)
            if (u->Config().address == n)
                unit = u.get();
        CIsoUnit* iso = nullptr;
        for (auto& u : m_isoUnits)
            if (u->Config().address == n)
                iso = u.get();
        if (!unit && !iso)
            return {"error no unit " + w[1]};
        std::string error, value;
        if (iso) {
            if (cmd == "set") {
                value = w[3];
                if (!iso->SetValue(w[2], value, error))
                    return {"error " + error};
                LogLine("control set unit " + w[1] + " " + w[2] + " " + value);
                return {"ok"};
            }
            if (!iso->GetValue(w[2], value, error))
                return {"error " + error};
            return {"ok " + value};
        }
        if (cmd == "set") {
            // A text value may hold blanks: everything after the entry name.
            const size_t at = line.find(w[2], line.find(w[1], line.find(cmd) + cmd.size()) + w[1].size());
            value = line.substr(at + w[2].size());
            value.erase(0, value.find_first_not_of(' '));
            if (!unit->SetValue(w[2], value, error))
                return {"error " + error};
            LogLine("control set unit " + w[1] + " " + w[2] + " " + value);
            return {"ok"};
        }
        if (!unit->GetValue(w[2], value, error))
            return {"error " + error};
        return {"ok " + value};
    }
    if (cmd == "fault") {
        CFault fault;
        std::string error;
        if (!CFault::Parse(line.substr(5), fault, error))
            return {"error " + error};
        // Appended at the end, so faults armed earlier are tried first when several match.
        m_faults.push_back(fault);
        LogLine("control fault" + line.substr(5));
        return {"ok"};
    }
    if (cmd == "clear") {
        m_faults.clear();
        return {"ok"};
    }
    if (cmd == "log") {
        if (w.size() > 1 && w[1] == "clear") {
            // Empties only the list in memory; the log file keeps its lines.
            m_log.clear();
            return {"ok"};
        }
        std::vector<std::string> out = m_log;
        out.push_back("ok " + std::to_string(m_log.size()));
        return out;
    }
    if (cmd == "modulestate") {
        long long state = 0, errors = 0;
        if (w.size() != 4 || !Number(w[1], n) || !Number(w[2], state) || !Number(w[3], errors) || state < 0 ||
            state > 15 || errors < 0 || errors > 15)
            return {"error modulestate <unit> <state 0-15> <error bits 0-15>"};
        // Through FindUnit, so 255, and 0 on a front interface, reach the first unit, unlike in
        // set and get. The commands datablock, ident and logger below look up their unit the same
        // way.
        CEmulatedUnit* unit = FindUnit(static_cast<int>(n));
        if (!unit)
            return {"error no unit " + w[1]};
        unit->SetModuleState(static_cast<int>(state), static_cast<int>(errors));
        return {"ok"};
    }
    if (cmd == "units") {
        std::vector<std::string> out;
        for (auto& u : m_units)
            out.push_back("unit " + std::to_string(u->Config().address) + " stem " + u->Config().stem + " type " +
                          std::to_string(u->Type()) + " code " + std::to_string(u->DeviceCode()) + " version " +
                          std::to_string(u->Config().version) + " order " + u->RawOrderCode() + " serial " +
                          std::to_string(u->Config().serial) + " mode " + std::to_string(u->ModeState()));
        for (auto& u : m_isoUnits)
            out.push_back("unit " + std::to_string(u->Config().address) + " stem " + u->Config().stem + " type " +
                          std::to_string(u->Type()) + " iso config " + std::to_string(u->InConfigMode() ? 1 : 0));
        out.push_back("ok " + std::to_string(m_units.size() + m_isoUnits.size()));
        return out;
    }
    if (cmd == "datablock") {
        long long unit = 0, block = 0, address = 0, count = 0;
        if (w.size() != 5 || !Number(w[1], unit) || !Number(w[2], block) || !Number(w[3], address) ||
            !Number(w[4], count) || address < 0 || count < 0 || count > 4096)
            return {"error datablock <unit> <block> <address> <bytes>"};
        CEmulatedUnit* u = FindUnit(static_cast<int>(unit));
        std::string hex;
        if (!u ||
            !u->DataBlockBytes(static_cast<int>(block), static_cast<uint32_t>(address), static_cast<int>(count), hex))
            return {"error no such unit or range"};
        return {"ok " + hex};
    }
    if (cmd == "ident") {
        long long unit = 0, word = 0, value = 0;
        // Takes a 16-bit word in signed or unsigned notation: 65535 and -1 both store the same
        // bits.
        if (w.size() != 4 || !Number(w[1], unit) || !Number(w[2], word) || !Number(w[3], value) || value < -32768 ||
            value > 65535)
            return {"error ident <unit> <word> <value>"};
        CEmulatedUnit* u = FindUnit(static_cast<int>(unit));
        if (!u || !u->SetIdentWord(static_cast<int>(word), static_cast<int16_t>(value)))
            return {"error no such unit or word"};
        LogLine("control ident unit " + w[1] + " word " + w[2] + " " + w[3]);
        return {"ok"};
    }
    if (cmd == "logger") {
        long long unit = 0;
        double start = 0, end = 0;
        if (w.size() != 5 || !Number(w[1], unit) || !platform::ParseDoubleText(w[3], start) ||
            !platform::ParseDoubleText(w[4], end))
            return {"error logger <unit> <file> <start> <end>"};
        CEmulatedUnit* u = FindUnit(static_cast<int>(unit));
        std::string error;
        if (!u)
            return {"error no unit " + w[1]};
        std::FILE* file = OpenControlFile(w[2], error);
        if (!file)
            return {"error " + error};
        const bool loaded = u->LoadLogger(file, w[2], start, end, error);
        // Closed before the result is looked at, so a failed load does not leave the file open.
        std::fclose(file);
        if (!loaded)
            return {"error " + error};
        LogLine("control logger unit " + w[1] + " start " + w[3] + " end " + w[4]);
        return {"ok"};
    }
    if (cmd == "quit") {
        // Only sets the flag, so the "ok" can still be returned to whoever sent the command.
        m_bQuit = true;
        return {"ok"};
    }
    return {"error unknown command " + cmd + " (set, get, fault, clear, log, units, datablock, ident, logger, quit)"};
}
