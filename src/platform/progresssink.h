// The progress and log sink through which core code reports long operations (range,
// position, counter, log lines by text or resource id). The GUI registers its two
// progress dialogs; command-line runs and tests use CConsoleProgressSink.
//
// The two registered sinks are used from the thread of the long operation, which is the
// GUI thread in the program (the dialogs are widgets); the registry of sinks is locked.
// A worker thread only ever reports through PostLog, which any thread may call.
// A registered sink is borrowed: the registrar keeps it alive until it registers null.
// CConsoleProgressSink writes to the stream it was given (borrowed, may be null).
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace platform {

class CProgressSink
{
public:
    virtual ~CProgressSink() = default;

    // Opens the sink for an operation; false when it was already open (then only
    // the counter text is emptied).
    virtual bool Show(unsigned nTemplateId) = 0;
    // Ends the operation (the dialog window is destroyed).
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // The texts are shown at Show and at Refresh.
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetTitle(const std::string& text) = 0;
    virtual void SetInfo(const std::string& text) = 0;
    // Puts caption, title and info on an open window and the bar back to its minimum.
    virtual void Refresh() {}
    virtual void SetRange(int nMin, int nMax, int nStep) = 0;
    virtual void SetPos(int nPos) = 0;
    virtual int StepIt() = 0;
    virtual bool SetBarActive(bool bActive) = 0;
    virtual void SetCounter(int n, int nTotal) = 0;
    // Appends text as it is (callers end lines with "\n").
    virtual void AppendLog(const std::string& text) = 0;
    virtual void AppendLogRes(unsigned nId) = 0;
    // AppendLog from any thread: a sink that lives on one thread (a dialog) appends at
    // once when called there and otherwise queues the text to that thread. This sink
    // appends at once.
    virtual void PostLog(const std::string& text) { AppendLog(text); }
    virtual void SetLogText(const std::string& text) = 0;
    virtual void EnableOk(bool bEnable) = 0;
    // The text of the window's button ("OK" until set otherwise; a button that cancels
    // says so while it does).
    virtual void SetOkCaption(const std::string& text) = 0;
    // The text of the most recent AppendLog.
    virtual std::string GetLastMessage() const = 0;
};

// Sink for command-line runs and tests: keeps the state and the log in memory and,
// when given a stream, writes every log text to it. Resource ids are turned into
// texts by the resolver given at construction ("#<id>" without one).
class CConsoleProgressSink : public CProgressSink
{
public:
    using Resolver = std::function<std::optional<std::string>(unsigned)>;
    explicit CConsoleProgressSink(std::ostream* pOut = nullptr, Resolver resolver = {});

    bool Show(unsigned nTemplateId) override;
    void Close() override;
    bool IsOpen() const override { return m_bOpen; }
    void SetCaption(const std::string& text) override { m_strCaption = text; }
    void SetTitle(const std::string& text) override { m_strTitle = text; }
    void SetInfo(const std::string& text) override { m_strInfo = text; }
    void SetRange(int nMin, int nMax, int nStep) override;
    void SetPos(int nPos) override;
    int StepIt() override;
    bool SetBarActive(bool bActive) override;
    void SetCounter(int n, int nTotal) override;
    void AppendLog(const std::string& text) override;
    void AppendLogRes(unsigned nId) override;
    void SetLogText(const std::string& text) override;
    void EnableOk(bool bEnable) override { m_bOkEnabled = bEnable; }
    void SetOkCaption(const std::string& text) override { m_strOkCaption = text; }
    std::string GetLastMessage() const override { return m_strLastMessage; }

    // State for tests and the batch log.
    const std::string& GetLog() const { return m_strLog; }
    const std::string& GetCounterText() const { return m_strCounter; }
    int GetPos() const { return m_nPos; }
    int GetBarPos() const { return m_nBarPos; }
    bool IsOkEnabled() const { return m_bOkEnabled; }
    const std::string& GetOkCaption() const { return m_strOkCaption; }
    const std::string& GetTitle() const { return m_strTitle; }
    const std::string& GetInfo() const { return m_strInfo; }
    const std::string& GetCaption() const { return m_strCaption; }

private:
    std::ostream* m_pOut;
    Resolver m_resolver;
    bool m_bOpen = false;
    bool m_bOkEnabled = false;
    std::string m_strOkCaption = "OK";
    bool m_bBarActive = true;
    int m_nMin = 0, m_nMax = 100, m_nStep = 1;
    int m_nPos = 0;
    int m_nBarPos = 0;
    std::string m_strCaption, m_strTitle, m_strInfo, m_strCounter, m_strLog, m_strLastMessage;
};

// The two sinks of the program: 0 for device connections, transfers and batch runs,
// 1 for the program port, data-logger upload and port enumeration. Until the GUI
// registers its dialogs, both are console sinks writing to standard error.
CProgressSink& GetProgressSink(int nWhich);
// Registers a sink (null restores the console sink); the caller keeps ownership.
void SetProgressSink(int nWhich, CProgressSink* pSink);

} // namespace platform
