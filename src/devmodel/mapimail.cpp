// Mail sender through xdg-email (see mapimail.h).
#include "devmodel/mapimail.h"

#include "platform/paths.h"
#include "platform/regularfile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const kClientName = "xdg-email";

std::string FindOnPath(const std::string& program)
{
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir.front() != '/')
            continue; // a relative PATH entry would depend on the current folder
        const std::string candidate = dir + "/" + program;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string Base64(const std::string& data, size_t lineLength)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t column = 0;
    for (size_t i = 0; i < data.size(); i += 3) {
        const uint32_t b0 = static_cast<unsigned char>(data[i]);
        const uint32_t b1 = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
        const uint32_t b2 = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < data.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kDigits[v & 63] : '=';
        column += 4;
        if (lineLength && column >= lineLength) {
            out += "\r\n";
            column = 0;
        }
    }
    if (lineLength && column)
        out += "\r\n";
    return out;
}

// A header value on one line: control characters (a CR or LF would start a new header)
// become blanks; text outside ASCII is sent as an encoded word.
std::string HeaderValue(const std::string& value)
{
    std::string clean;
    bool ascii = true;
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        clean += (u < 0x20 || u == 0x7F) ? ' ' : c;
        if (u >= 0x80)
            ascii = false;
    }
    if (ascii)
        return clean;
    return "=?UTF-8?B?" + Base64(clean, 0) + "?=";
}

// The file name as an RFC 2231 parameter value: every byte but letters, digits and a few
// safe marks percent-encoded, so blanks, quotes and non-ASCII names pass unchanged.
std::string EncodedFileName(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "UTF-8''";
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-' ||
            u == '_') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// The text with every line ending in CR LF.
std::string CrLf(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

bool ValidRecipient(const std::string& recipient)
{
    if (!recipient.empty() && recipient.front() == '-')
        return false; // would be read as an option
    for (const char c : recipient) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    // A mailto: link could bring its own attachments and headers.
    return !platform::StartsWithNoCase(recipient, "mailto:");
}

int RunClient(const std::string& client, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The program ignores SIGPIPE for itself; the client starts with the default.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &pipeSignal);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, client.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : -1;
}

} // namespace

CMapiMail::CMapiMail() : m_strClient(FindOnPath(kClientName)) {}

CMapiMail::~CMapiMail() = default;

std::string CMapiMail::BuildMessage(const std::string& recipient, const std::string& subject, const std::string& text,
                                    const std::string* attachmentName, const std::string* attachmentData)
{
    std::string msg;
    msg += "To: " + HeaderValue(recipient) + "\r\n";
    msg += "Subject: " + HeaderValue(subject) + "\r\n";
    msg += "MIME-Version: 1.0\r\n";
    msg += "X-Unsent: 1\r\n";
    const std::string body = "Content-Type: text/plain; charset=UTF-8\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n" +
                             Base64(CrLf(text), 76);
    if (!attachmentName || !attachmentData) {
        msg += body;
        return msg;
    }
    // Base64 never holds '=' followed by '_', so the boundary cannot occur in a part.
    const std::string boundary = "=_vaskora_part_boundary_=";
    msg += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    msg += "--" + boundary + "\r\n" + body;
    msg += "--" + boundary + "\r\n";
    msg += "Content-Type: application/octet-stream\r\n";
    msg += "Content-Disposition: attachment; filename*=" + EncodedFileName(*attachmentName) + "\r\n";
    msg += "Content-Transfer-Encoding: base64\r\n\r\n";
    msg += Base64(*attachmentData, 76);
    msg += "--" + boundary + "--\r\n";
    return msg;
}

int CMapiMail::Send(const std::string& recipient, const std::string& subject, const std::string& text,
                    const char* attachment, bool /*showDialog*/)
{
    m_strMessageFile.clear();
    if (m_strClient.empty() || !ValidRecipient(recipient))
        return -1;

    std::vector<std::string> args = {m_strClient, "--utf8", "--subject", subject, "--body", text};
    std::string tmpl; // the private folder of the message file
    if (attachment) {
        // A regular file only (platform/regularfile.h): a FIFO would block the program.
        std::string data;
        if (platform::ReadRegularFile(attachment, platform::kImportFileLimit, data) != 0)
            return -1;
        const fs::path source(attachment);
        const std::string name = source.filename().string();

        std::error_code ec;
        tmpl = (fs::temp_directory_path(ec) / "vaskora-mail-XXXXXX").string();
        if (ec || !mkdtemp(tmpl.data()))
            return -1;
        fs::path stem = source.stem();
        if (stem.empty())
            stem = "message";
        const fs::path file = fs::path(tmpl) / (stem.string() + ".eml");
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << BuildMessage(recipient, subject, text, &name, &data);
            out.close();
            if (!out) {
                fs::remove_all(tmpl, ec); // nothing was handed over: leave no half message behind
                return -1;
            }
        }
        m_strMessageFile = file.string();
        args.push_back("--attach");
        args.push_back(m_strMessageFile);
    }
    if (!recipient.empty())
        args.push_back(recipient);
    if (RunClient(m_strClient, args) == 0)
        return 0;
    // The client did not take the mail (it failed, was cancelled or could not start):
    // nobody will read the message file, so its folder goes.
    if (!tmpl.empty()) {
        std::error_code ec;
        fs::remove_all(tmpl, ec);
        m_strMessageFile.clear();
    }
    return -1;
}
