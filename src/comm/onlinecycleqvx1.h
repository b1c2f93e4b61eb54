// COnlineCycleQvx1: the online engine of the single-channel compact controllers. Its
// passes read the controller status, limits, inputs, tuning and program state, error
// words, the change flag and the counter and identification areas of the device memory;
// its pass handler derives the display record, feeds trend recorder 0 and CSV logger 0
// and asks once when the device reports parameters changed at the device.
//
// Threads as for COnlineCycle: lists built while stopped (GUI thread), the pass handler
// and the change question on the GUI thread.
#pragma once

#include "comm/onlinecycle.h"
#include "online/onlineimage.h"

#include <initializer_list>
#include <string>

class COnlineCycleQvx1 : public COnlineCycle
{
public:
    // The question about parameters changed at the device, and the command its Yes posts.
    static constexpr unsigned IDS_PARAMS_CHANGED = 62207;
    static constexpr unsigned ID_READ_FROM_DEVICE = 32990;
    static constexpr unsigned IDS_TREND_TITLE = 62923;
    // Names of the recorder's channels.
    static constexpr unsigned kNameSetpoint = 62924;
    static constexpr unsigned kNameProcessValue = 62927;
    static constexpr unsigned kNameOutput = 62929;
    static constexpr unsigned kNameDeviation = 62928;
    static constexpr unsigned kNameDeviationPercent = 62960;
    static constexpr unsigned kNameInput2 = 62914;
    static constexpr unsigned kNameInput3 = 62915;
    static constexpr unsigned kNameAdditional = 63165;
    static constexpr unsigned kNameSensorFailure = 62926;
    static constexpr unsigned kNameControllerOff = 62925;
    static constexpr unsigned kNameManual = 62908;
    static constexpr unsigned kNameStatusBit = 62961; // "%d": the bit's number
    static constexpr unsigned kNameOutput2 = 62905;
    static constexpr unsigned kNameLimit1 = 62900;
    static constexpr unsigned kNameLimit2 = 62901;
    static constexpr unsigned kNameLimit3 = 62902;
    static constexpr unsigned kNameInputFailure = 62962; // "%d": the input's number
    // Names of the function values of the Sinta line's measuring devices.
    static constexpr unsigned kNameEffective = 62642;
    static constexpr unsigned kNameLowest = 62671;
    static constexpr unsigned kNameHighest = 62670;
    static constexpr unsigned kNameFuncOutput = 62674;
    static constexpr unsigned kNameFuncInput1 = 62661;
    static constexpr unsigned kNameFuncInput2 = 62662;
    // Passes with the change flag set before the question is asked.
    static constexpr int kChangedPasses = 2;
    // The fixed prefix of the article-number text.
    static constexpr const char* kArticlePrefix = "7050010";

    COnlineCycleQvx1();
    ~COnlineCycleQvx1() override;

    void BuildReadLists() override;
    CImageQvx1* GetImage() { return Image<CImageQvx1>(); }
    CImageQvx1* GetImageQvx1() override { return GetImage(); }

    // The main window that the changed-parameters answer Yes posts its command to.
    static void SetMainWindow(platform::TargetId target);
    static platform::TargetId GetMainWindow();

    // Limit display state from a limit-function setting and the limit's status word.
    static uint8_t LimitState(double function, int status);
    // Deviation in percent of the setpoint range (0 for an empty range).
    static float DeviationPercent(float deviation, double spLo, double spHi);

protected:
    void OnCycleDone(uintptr_t wParam) override;

    int Type() const;

    // Lists shared with the Sinta line.
    void AddStatusBlock(int count);
    // The error words beside the first block: E5 and the words that follow it, and the
    // display errors, each read as far as the family has consecutive entries.
    void AddErrorBlocks();
    // How many entries with consecutive ids the set has from the key's on (at most max).
    int ConsecutiveEntries(const char* key, int max) const;
    void AddControllerBlocks();
    void AddEepromAreas();
    // A recorder channel's name: a string id, formatted with the number when one is given
    // (0 is a number too: status bit 0).
    struct SChannelName
    {
        static constexpr int kNoNumber = -1;
        unsigned nId = 0;
        int nNumber = kNoNumber;
    };
    void SetupRecorder(const char* section, int analog, int digital, std::initializer_list<SChannelName> analogNames,
                       std::initializer_list<SChannelName> digitalNames);
    void ClearDisplay();

    // Handler steps shared with the Sinta line (called under the data lock). The counter
    // check values are read only when `counterChecks` (the Sinta line has none).
    void DeriveIdentTexts(bool counterChecks = true);
    void DeriveInputs(int correctedInputs = 3);
    // The two correction flags of each of the first `inputs` inputs from its correction
    // mode (1 offset, 2 two-point); the flags of the inputs after them stay 0.
    void DeriveCorrectionFlags(int inputs = 3);
    // Counts a pass with the change flag; true when the question is to be asked now.
    bool CountChange();
    // Asks the question and queues the reset of the flag (outside the data lock).
    void AskChanged();

    struct CScale
    {
        float inL = 0, ouL = 0, inH = 1, ouH = 1;
        bool valid = false;
    };
    CScale m_scale[3];
};
