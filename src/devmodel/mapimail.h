// Mail sender: hands one e-mail, optionally with one attached file, to the desktop's
// mail client. The message and its attachment are written as an .eml file, which is
// given to xdg-email (found on PATH) together with recipient, subject and text.
// One thread at a time (the GUI thread: the problem report).
#pragma once

#include <string>

class CMapiMail
{
public:
    // Looks for the mail client; without one every Send fails.
    CMapiMail();
    virtual ~CMapiMail();
    CMapiMail(const CMapiMail&) = delete;
    CMapiMail& operator=(const CMapiMail&) = delete;

    // 0 when the mail client took the mail over; -1 when there is no mail client, the
    // attachment cannot be read, the recipient is not usable as an address argument, or
    // the client reports a failure or a cancel (non-zero exit). Blocks until the client
    // returns. The client always shows its compose window, so `showDialog` changes nothing.
    int Send(const std::string& recipient, const std::string& subject, const std::string& text, const char* attachment,
             bool showDialog);

    bool IsAvailable() const { return !m_strClient.empty(); }
    // The .eml file written by the last Send with an attachment that the client took
    // ("" when none). It is left for the mail client, which may read it after Send has
    // returned; when the hand-over fails, the file and its private folder are removed.
    const std::string& GetMessageFile() const { return m_strMessageFile; }

    // The complete message (RFC 5322 with MIME, CR LF line ends). With an attachment
    // (its bytes and its bare file name) the message is multipart with the file in base64.
    static std::string BuildMessage(const std::string& recipient, const std::string& subject, const std::string& text,
                                    const std::string* attachmentName, const std::string* attachmentData);

private:
    std::string m_strClient; // full path of xdg-email, "" when not found
    std::string m_strMessageFile;
};
