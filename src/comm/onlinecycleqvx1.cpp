// The online engine of the compact controllers.
#include "comm/onlinecycleqvx1.h"

#include "appcore/locstring.h"
#include "devmodel/callprotocol.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// One target for the whole process, shared by the engines through the static setter and getter. It
// is atomic so that setting and reading it need no lock, and it is 0 until SetMainWindow has been
// called.
std::atomic<platform::TargetId> g_mainWindow{0};
constexpr uint32_t kWmCommand = 0x0111;

// Assembles four bytes with the highest first, so 01 02 03 04 gives 0x01020304. Each byte is
// widened before its shift, because a byte of 0x80 or more shifted by 24 as a plain int would
// reach the sign bit.
uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// Cuts text that is too long to size - 1 characters and still ends it with a zero, so the fixed
// arrays of the image stay valid strings.
void CopyText(char* out, size_t size, const std::string& text)
{
    std::snprintf(out, size, "%s", text.c_str());
}

} // namespace

COnlineCycleQvx1::COnlineCycleQvx1()
{
    SetPeriod(1000);
    SetMargin(100);
    // The size must be that of the type GetImage returns, since the read lists hold pointers into
    // this image.
    AllocateImage(sizeof(CImageQvx1));
}

COnlineCycleQvx1::~COnlineCycleQvx1()
{
    // The worker has to end here, while this class's members and overrides still exist; after this
    // body m_scale is gone and virtual calls no longer reach this class.
    StopWorker();
}

void COnlineCycleQvx1::SetMainWindow(platform::TargetId target)
{
    g_mainWindow = target;
}

platform::TargetId COnlineCycleQvx1::GetMainWindow()
{
    return g_mainWindow.load();
}

// The setting outranks the status: with function 0 the result is off even if the status word is 1.
// With a function set, a status other than 1 or 2, such as 0 or 3, counts as OK.
uint8_t COnlineCycleQvx1::LimitState(double function, int status)
{
    if (function == 0)
        return onlineimage::LIM_OFF;
    if (status == 1)
        return onlineimage::LIM_STATE_1;
    if (status == 2)
        return onlineimage::LIM_STATE_2;
    return onlineimage::LIM_OK;
}

float COnlineCycleQvx1::DeviationPercent(float deviation, double spLo, double spHi)
{
    const double range = spHi - spLo;
    // Guards the division below and also catches a NaN or infinite limit, which would otherwise
    // spread into the display and the trend.
    if (range == 0 || !std::isfinite(range))
        return 0.0f;
    // A deviation of 5 with limits 0 and 200 gives 5 / 200 * 100 = 2.5. The sign of the deviation
    // is kept when spHi lies above spLo.
    return static_cast<float>(deviation / range * 100.0);
}

int COnlineCycleQvx1::Type() const
{
    // Without a parameter set the type is -1, which matches none of the type checks in this class.
    return GetParamSet() ? GetParamSet()->m_Device.m_nType : -1;
}

// Counts upward from the key's id and stops at the first gap: if the key has id 100 and 101 and
// 102 exist but 103 does not, the result is 3. A missing key gives 0.
int COnlineCycleQvx1::ConsecutiveEntries(const char* key, int max) const
{
    const CParamEntry* first = GetParamSet() ? GetParamSet()->FindEntry(key) : nullptr;
    if (!first)
        return 0;
    int n = 1;
    while (n < max && GetParamSet()->FindEntryById(first->m_nId + n))
        ++n;
    return n;
}

void COnlineCycleQvx1::AddErrorBlocks()
{
    // The array sizes are passed as the limit, so a device family with a longer run of entries
    // cannot make a block write past its target. A count of 0 adds no block.
    CDiagValues& d = GetImage()->m_diag;
    if (const int n = ConsecutiveEntries("Signal_othr_E5", static_cast<int>(std::size(d.m_wE5))))
        AddWords(false, "Signal_othr_E5", n, d.m_wE5);
    if (const int n = ConsecutiveEntries("Signal_othr_dP1", static_cast<int>(std::size(d.m_wDp))))
        AddWords(false, "Signal_othr_dP1", n, d.m_wDp);
}

void COnlineCycleQvx1::ClearDisplay()
{
    // The lock keeps a holder of the data lock from seeing a half-cleared record. Just the derived
    // display part is zeroed; the values and diagnosis parts of the image keep their contents.
    const CDataLock lock = LockData();
    CImageQvx1* img = GetImage();
    std::memset(static_cast<void*>(&img->m_display), 0, sizeof img->m_display);
}

void COnlineCycleQvx1::SetupRecorder(const char* section, int analog, int digital,
                                     std::initializer_list<SChannelName> analogNames,
                                     std::initializer_list<SChannelName> digitalNames)
{
    CTrendRecorder& r = Recorder(0);
    // The channels' names in the user's language (a text the library lacks keeps the
    // recorder's own name).
    auto name = [](const SChannelName& n, std::string& target) {
        // The number is compared with kNoNumber and not with 0, so that status bit 0 still goes
        // through the formatting branch.
        CLocString text;
        if (n.nNumber != SChannelName::kNoNumber)
            text.FormatRes(n.nId, n.nNumber);
        else
            text.LoadRes(n.nId);
        if (!text.empty())
            target = text.c_str();
    };
    int i = 0;
    // Names beyond the channel count are dropped, so a caller can pass one full list for each
    // device type. The limits 8 and 16 are the array sizes used by the loops below.
    for (const SChannelName& n : analogNames)
        if (i < analog && i < 8)
            name(n, r.m_strAnalogName[i++]);
    i = 0;
    for (const SChannelName& n : digitalNames)
        if (i < digital && i < 16)
            name(n, r.m_strDigitalName[i++]);
    r.m_strSection = section;
    r.m_strCycleList = "1000;2000;5000;10000;20000";
    r.m_nCycle = static_cast<unsigned>(GetPeriod());
    r.m_nPeriod = GetPeriod();
    r.m_bAbsTime = 1;
    r.m_nAnalog = analog;
    r.m_nDigital = digital;
    for (int i = 0; i < 8; ++i) {
        // At most the first three channels start visible, and fewer when the device records fewer:
        // with two analog channels the third stays hidden.
        r.m_bAnalogVisible[i] = i < 3 && i < analog;
        // Process channels 0..900; output -100..100; deviation -50..50.
        r.m_fAnalogMin[i] = i == 2 ? -100.0f : i == 3 ? -50.0f : 0.0f;
        r.m_fAnalogMax[i] = i == 2 ? 100.0f : i == 3 ? 50.0f : 900.0f;
    }
    for (int i = 0; i < 16; ++i)
        r.m_bDigitalVisible[i] = i < 3 && i < digital; // as the simulated device's trend
    // The colours are in Windows order, blue-green-red from the top byte down, so 0x0000FF is red.
    r.m_crAnalog[0] = 0x0000FF;                        // setpoint red, process value blue, output green
    r.m_crAnalog[1] = 0xFF0000;
    r.m_crAnalog[2] = 0x008000;
    CLocString title;
    if (const char* t = title.LoadRes(IDS_TREND_TITLE); t && *t)
        r.m_strTitle = t;
    // The fields above must be filled before Create. Stored settings are loaded last, and just for
    // a recorder that was created, so that the defaults set here do not overwrite them.
    if (r.Create())
        r.LoadSettings();
}

void COnlineCycleQvx1::AddStatusBlock(int count)
{
    AddControllerStatus(GetImage()->m_head, GetImage()->m_values, count);
}

void COnlineCycleQvx1::AddControllerBlocks()
{
    CImageQvx1* img = GetImage();
    CControllerValues& v = img->m_values;
    const int type = Type();
    // Each input takes three floats: the measured value, the result value and a failure mark that
    // is nonzero on failure. DeriveInputs relies on this order.
    AddFloats(false, "Signal_INP1_Xphys", 3, v.m_fInput[0]);
    if (Has("Signal_INP2_Xerg"))
        AddFloats(false, "Signal_INP2_Xerg", 3, v.m_fInput[1]);
    if (Has("Signal_INP3_Xerg"))
        AddFloats(false, "Signal_INP3_Xerg", 3, v.m_fInput[2]);
    // Type 4 gets its 19 error words here and has no local/remote words. BuildReadLists adds the
    // same error words for the other types, so the two conditions must stay opposite.
    if (type == 4)
        AddWords(false, "Signal_othr_Err1", 19, img->m_diag.m_wErr);
    else
        AddWords(false, "Signal_LOGI_LocalRemote", type == 20 ? 4 : 3, v.m_wLocalRemote);
    AddFloats(true, "Signal_SEtP_SetpInterface", 1, &v.m_fSetpInterface);
    if (GetParamSet() && GetParamSet()->m_Device.m_bIsQv50Family)
        AddWords(false, "Signal_LOGI_Boost", 1, &v.m_wBoost);
    // The block is one float longer when the set has the optimisation state entry; the count
    // serves both as block length and as the number of items copied.
    const int tune = Has("Signal_Cntr_OptState") ? 10 : 9;
    // AddItem names no block, so items may be added only when AddBlock has succeeded.
    if (AddBlock(false, Addr("Signal_Cntr_TuneStatus"), CReadBlock::KIND_FLOATS, static_cast<int16_t>(tune), 0)) {
        // The start of the block is used twice: bit by bit through masks 0x01 to 0x80, and again
        // as a whole value with mask 0 in the loop below.
        for (int k = 0; k < 8; ++k)
            AddItem(0, static_cast<uint16_t>(1u << k), 1, &v.m_bTuneBits[k]);
        for (int i = 0; i < tune; ++i)
            AddItem(static_cast<int16_t>(i), 0, 4, &v.m_fTune[i]);
    }
}

void COnlineCycleQvx1::AddEepromAreas()
{
    if (!GetParamSet())
        return;
    CDiagValues& d = GetImage()->m_diag;
    CServerLink& server = GetParamSet()->m_Server;
    // The parameter set's server supplies the position and length of both memory areas. An area
    // with no length or a negative address is left out together with its items.
    const int32_t counterAddress = server.Call(ECallFn::CounterAreaAddress, 0);
    const int32_t counterLength = server.Call(ECallFn::CounterAreaLength, 0);
    if (counterLength > 0 && counterAddress >= 0 &&
        AddBlock(false, static_cast<uint32_t>(counterAddress), CReadBlock::KIND_BYTES,
                 static_cast<int16_t>(std::min<int32_t>(counterLength, 0x7FFF)), 0)) {
        // Each item lies at its entry's device-memory address within the area; an item
        // outside the block is refused by AddItem.
        auto item = [&](const char* key, int width, void* target) {
            // Address 0 means there is nothing to read for this key. Otherwise the offset counts
            // from the start of the area: an entry at 0x210 in an area at 0x200 lies at offset 16.
            const int eep = GetParamSet()->GetEntryAddress(key);
            if (eep != 0)
                AddItem(static_cast<int16_t>(eep - counterAddress), 0, static_cast<int16_t>(width), target);
        };
        item("ConF_Tool_MaxTemperatur", 1, &d.m_bMaxTemperatur);
        item("ConF_Tool_EepVersion", 1, &d.m_bEepVersion);
        item("ConF_Tool_TestDaten", 1, &d.m_bTestDaten);
        item("ConF_Tool_TestProzessor", 1, &d.m_bTestProzessor);
        item("ConF_Tool_TestRam", 1, &d.m_bTestRam);
        item("ConF_Tool_TestEeprom", 1, &d.m_bTestEeprom);
        item("ConF_Tool_Diagnose", 1, &d.m_bDiagnose);
        item("ConF_Tool_CountAllHour", 4, d.m_bCountAllHour);
        item("ConF_Tool_CountPerHour", 4, d.m_bCountPerHour);
        const bool out4 = GetParamSet()->GetEntryAddress("ConF_Tool_SwitchAllOut4") != 0;
        // The entry of output 5 decides for outputs 5 and 6 together, while output 4 has its own
        // check.
        const bool out56 = GetParamSet()->GetEntryAddress("ConF_Tool_SwitchAllOut5") != 0;
        for (int n = 1; n <= 6; ++n) {
            if ((n == 4 && !out4) || (n >= 5 && !out56))
                continue;
            const std::string all = "ConF_Tool_SwitchAllOut" + std::to_string(n);
            const std::string per = "ConF_Tool_SwitchPerOut" + std::to_string(n);
            item(all.c_str(), 4, d.m_bSwitchAll[n - 1]);
            item(per.c_str(), 4, d.m_bSwitchPer[n - 1]);
        }
    }
    const int32_t identAddress = server.Call(ECallFn::IdentAreaAddress, 0);
    const int32_t identLength = server.Call(ECallFn::IdentAreaLength, 0);
    if (identLength > 0 && identAddress >= 0 &&
        AddBlock(false, static_cast<uint32_t>(identAddress), CReadBlock::KIND_BYTES,
                 static_cast<int16_t>(std::min<int32_t>(identLength, 0x7FFF)), 0)) {
        // The offsets are fixed positions within the identification area. The order code fills all
        // 15 bytes without a terminating zero, which DeriveIdentTexts supplies.
        AddItem(0, 0, 15, d.m_rawOrderCode);
        AddItem(15, 0, 4, d.m_bIdent15);
        AddItem(19, 0, 4, d.m_bIdent19);
        AddItem(21, 0, 4, d.m_bIdent21);
        AddItem(25, 0, 6, d.m_bIdent25);
    }
}

void COnlineCycleQvx1::BuildReadLists()
{
    // The old lists, the simulation's blocks and the display record are cleared before the
    // parameter set is checked, so without a set nothing of the previous device remains in them.
    ClearReadLists();
    if (ISimulationLink* sim = GetSimulation())
        sim->ClearBlocks();
    ClearDisplay();
    if (!GetParamSet())
        return;
    const int type = Type();
    const char* section = type == 4 ? "Trend.Dev.Wd40" : type == 20 ? "Trend.Dev.N280" : "Trend.Dev.Qvx1";
    // The counts cut the name lists below. Type 4 records setpoint and process value with failure,
    // off and manual; type 47 alone has eight analog channels, as its program value is read
    // further down. The order must match the arrays in OnCycleDone.
    const int analog = type == 4 ? 2 : type == 20 ? 5 : type == 47 ? 8 : 7;
    const int digital = type == 4 ? 3 : type == 20 ? 7 : 12;
    // The values recorded (see OnCycleDone): setpoint, process value, output, deviation,
    // deviation in percent, inputs 2 and 3, program value; failure, off, manual, status
    // bits 0, 1, 4 (second output) and 7, limits 1 to 3, failures of inputs 1 and 2.
    SetupRecorder(section, analog, digital,
                  {{kNameSetpoint},
                   {kNameProcessValue},
                   {kNameOutput},
                   {kNameDeviation},
                   {kNameDeviationPercent},
                   {kNameInput2},
                   {kNameInput3},
                   {kNameAdditional}},
                  {{kNameSensorFailure},
                   {kNameControllerOff},
                   {kNameManual},
                   {kNameStatusBit, 0},
                   {kNameStatusBit, 1},
                   {kNameOutput2},
                   {kNameStatusBit, 7},
                   {kNameLimit1},
                   {kNameLimit2},
                   {kNameLimit3},
                   {kNameInputFailure, 1},
                   {kNameInputFailure, 2}});

    CImageQvx1* img = GetImage();
    CControllerValues& v = img->m_values;
    CDiagValues& d = img->m_diag;
    if (type != 4)
        AddStatusBlock(type == 20 ? 7 : 5);
    AddWords(false, "Signal_Lim_LimStatus", 1, &v.m_wLimStatus[0]);
    AddWords(false, "Signal_Lim2_LimStatus", 1, &v.m_wLimStatus[1]);
    AddWords(false, "Signal_Lim3_LimStatus", 1, &v.m_wLimStatus[2]);
    AddControllerBlocks();
    if (Has("Signal_ProG_ProgStatus")) {
        AddWords(false, "Signal_LOGI_PrgRunStop", 1, &v.m_wPrgRunStop);
        const bool programmer = GetParamSet()->m_Device.m_bHasProgrammer != 0;
        // The count is both block length and number of floats copied, so the eighth value is
        // requested only with the programmer.
        const int count = programmer ? 8 : 7;
        if (AddBlock(false, Addr("Signal_ProG_ProgStatus"), CReadBlock::KIND_FLOATS, static_cast<int16_t>(count), 0)) {
            // With the programmer the status bits sit one bit higher.
            for (int k = 0; k < 8; ++k)
                AddItem(0, static_cast<uint16_t>(1u << (k + (programmer ? 1 : 0))), 1, &v.m_bProgBits[k]);
            for (int i = 0; i < count; ++i)
                AddItem(static_cast<int16_t>(i), 0, 4, &v.m_fProg[i]);
        }
    }
    if (type == 47)
        AddFloats(false, "Signal_ProG_TempPrg", 1, &v.m_fTempPrg);
    if (type != 4)
        AddWords(false, "Signal_othr_Err1", 19, d.m_wErr);
    if (Has("Signal_othr_Err17"))
        AddWords(false, "Signal_othr_Err17", 5, d.m_wErr17);
    AddErrorBlocks();
    AddWords(false, "Signal_ohnE_Aenderungsflag", 1, &d.m_wChangeFlag);
    AddWords(false, "Signal_ohnE_SwVersion", 2, d.m_wSwVersion);
    AddEepromAreas();

    // Input scaling, taken once.
    for (int i = 0; i < 3; ++i) {
        // The keys are numbered from 1 and the array from 0, so PArA_InP1_InL belongs to
        // m_scale[0]. A scaling parameter changed later takes effect only when the lists are built
        // again.
        const std::string p = "PArA_InP" + std::to_string(i + 1) + "_";
        CScale& s = m_scale[i];
        // An input without both input limits is marked invalid, and DeriveInputs then passes its
        // value on unscaled.
        s.valid = Has((p + "InL").c_str()) && Has((p + "InH").c_str());
        if (s.valid) {
            s.inL = static_cast<float>(Ref((p + "InL").c_str()));
            s.ouL = static_cast<float>(Ref((p + "OuL").c_str()));
            s.inH = static_cast<float>(Ref((p + "InH").c_str()));
            s.ouH = static_cast<float>(Ref((p + "OuH").c_str()));
        }
    }
}

void COnlineCycleQvx1::DeriveInputs(int correctedInputs)
{
    CImageQvx1* img = GetImage();
    CControllerValues& v = img->m_values;
    CDisplayRecord& disp = img->m_display;
    for (int i = 0; i < 3; ++i) {
        // The failure mark is a separate element that the marker below does not overwrite, so the
        // input still counts as failed if a later pass brings no new values.
        v.m_bInputFail[i] = v.m_fInput[i][2] != 0.0f;
        float x = v.m_fInput[i][0];
        const CScale& s = m_scale[i];
        // Linear scaling: with inL 4, inH 20, ouL 0 and ouH 100, a value of 12 becomes 0 + 8 * 100
        // / 16 = 50. Equal input limits would divide by zero, so the value then stays as measured.
        if (s.valid && s.inH != s.inL)
            x = s.ouL + (x - s.inL) * (s.ouH - s.ouL) / (s.inH - s.inL);
        disp.m_fInput[i] = v.m_bInputFail[i] ? onlineimage::kSensorFailure : x;
        // The views show a failed input's measured and result values as the failure marker.
        if (v.m_bInputFail[i])
            v.m_fInput[i][0] = v.m_fInput[i][1] = onlineimage::kSensorFailure;
    }
    DeriveCorrectionFlags(correctedInputs);
}

void COnlineCycleQvx1::DeriveCorrectionFlags(int inputs)
{
    CDisplayRecord& disp = GetImage()->m_display;
    static const char* const kCorr[3] = {"ConF_InP1_Corr", "ConF_InP2_Corr2", "ConF_InP3_Corr3"};
    // The loop covers all three inputs even when fewer are corrected, so flags from an earlier
    // pass are cleared. Mode 2 sets both flags, mode 1 just the configured flag.
    for (int i = 0; i < 3; ++i) {
        const double corr = i < inputs ? Ref(kCorr[i]) : 0.0;
        disp.m_bTwoPoint[i] = corr == 2;
        disp.m_bCorrConfigured[i] = corr == 1 || corr == 2;
    }
}

void COnlineCycleQvx1::DeriveIdentTexts(bool counterChecks)
{
    CDiagValues& d = GetImage()->m_diag;
    // One byte longer than the 15 copied, and zeroed, so the order code is terminated before it is
    // formatted.
    char raw[16] = {};
    std::memcpy(raw, d.m_rawOrderCode, 15);
    std::string formatted;
    CDeviceType::FormatRawOrderCode(formatted, raw);
    CopyText(d.m_szOrderCode, sizeof d.m_szOrderCode, formatted);
    char text[64];
    // The remainders hold the parts to nine and four digits. Bytes 00 01 E2 40 and 04 D2 give
    // 123456 and 1234, so the text is "000123456  1234".
    std::snprintf(text, sizeof text, "%09ld  %04d", static_cast<long>(Be32(d.m_bIdent15) % 1000000000u),
                  (d.m_bIdent19[0] << 8 | d.m_bIdent19[1]) % 10000);
    CopyText(d.m_szSerial, sizeof d.m_szSerial, text);
    // The first two bytes are printed in hexadecimal and the third in decimal: 0x01, 0x23 and 45
    // append "12345" to the prefix. The first byte gets no leading zero.
    std::snprintf(text, sizeof text, "%s%x%02x%02d", kArticlePrefix, d.m_bIdent25[0], d.m_bIdent25[1],
                  d.m_bIdent25[2] % 100);
    CopyText(d.m_szArticle, sizeof d.m_szArticle, text);
    // Only the low byte of the first version word counts, and its last decimal digit is the minor
    // number: 23 gives "2.3".
    const int version = d.m_wSwVersion[0] & 0xFF;
    std::snprintf(text, sizeof text, "%d.%d", version / 10, version % 10);
    CopyText(d.m_szSwVersion, sizeof d.m_szSwVersion, text);
    d.m_fCheckCountHour = counterChecks ? static_cast<float>(Ref("ConF_Tool_CheckCountHour")) : 0.0f;
    d.m_fCheckCountSwitch = counterChecks ? static_cast<float>(Ref("ConF_Tool_CheckCountSwitch")) : 0.0f;
}

bool COnlineCycleQvx1::CountChange()
{
    if (IsSimulating() || GetImage()->m_diag.m_wChangeFlag == 0)
        return false;
    ++m_nChangeCount;
    // With kChangedPasses at 2 the question is due on the third flagged pass. Passes without the
    // flag leave the count alone, so the three need not be consecutive. m_bChangeAsked holds back
    // a second question until AskChanged has finished.
    if (m_nChangeCount > kChangedPasses && !m_bChangeAsked) {
        m_bChangeAsked = 1;
        return true;
    }
    return false;
}

void COnlineCycleQvx1::AskChanged()
{
    CCorePrompts* prompts = GetCorePrompts();
    // Without a prompt interface the answer counts as No, and the device's flag is reset all the
    // same.
    const int answer = prompts ? prompts->AskMessage(IDS_PARAMS_CHANGED, CCorePrompts::kYesNo) : CCorePrompts::kIdNo;
    // The command is posted, not run here, so the pass handler can finish before the main window
    // acts on it.
    if (answer == CCorePrompts::kIdYes)
        platform::Post(GetMainWindow(), kWmCommand, ID_READ_FROM_DEVICE, 0);
    // The reset is queued for either answer. Starting the count at 0 again gives the write a few
    // passes to reach the device before a flag that is still set could raise the question anew.
    QueueWriteInt(Addr("Signal_ohnE_Aenderungsflag"), 0);
    m_nChangeCount = 0;
    m_bChangeAsked = 0;
}

void COnlineCycleQvx1::OnCycleDone(uintptr_t wParam)
{
    // The parameter carries the pass's error code, with 0 for success. It stays in m_nLastError
    // until the views have been refreshed and is cleared at the end.
    m_nLastError = static_cast<int32_t>(wParam);
    const bool failed = wParam != 0;
    const int type = Type();
    bool ask = false;
    {
        // The lock covers deriving, recording and logging, so they work on one consistent image.
        // It ends with this block, before the question and the view refresh, because a user's
        // answer must not be awaited with the data locked.
        const CDataLock lock = LockData();
        CImageQvx1* img = GetImage();
        const CChannelHead& h = img->m_head;
        CControllerValues& v = img->m_values;
        CDisplayRecord& disp = img->m_display;
        disp.m_fX = h.m_bFail ? onlineimage::kSensorFailure : h.m_fXeff;
        disp.m_fDevPercent = DeviationPercent(h.m_fXw, Ref("PArA_SEtP_SPLo"), Ref("PArA_SEtP_SPHi"));
        disp.m_bManualAllowed = Ref("ConF_Cntr_CntrmAn") != 0;
        // Must come before the trend values are collected, since they take the scaled inputs and
        // failure flags that it sets.
        DeriveInputs();
        if (type == 20) {
            const double f1 = Ref("ConF_Func_Fnc1");
            disp.m_bFunc[0] = f1 == 1;
            disp.m_bFunc[1] = f1 == 2;
            disp.m_bFunc[2] = Ref("ConF_Func_Fnc2") != 0;
        }
        // With a nonzero time base setting both program times are divided by 60, so 90 is shown as
        // 1.5.
        const float timeScale = Ref("ConF_ProG_ProgTbas") != 0 ? 1.0f / 60.0f : 1.0f;
        disp.m_fProgTime[0] = v.m_fProg[3] * timeScale;
        disp.m_fProgTime[1] = v.m_fProg[4] * timeScale;
        // Type 4 keeps the first limit's function under a key of its own; the other types share
        // the key without a number.
        disp.m_nLimState[0] = LimitState(Ref(type == 4 ? "ConF_Lim_Fcn1" : "ConF_Lim_Fcn"), v.m_wLimStatus[0]);
        disp.m_nLimState[1] = LimitState(Ref("ConF_Lim2_Fcn"), v.m_wLimStatus[1]);
        disp.m_nLimState[2] = LimitState(Ref("ConF_Lim3_Fcn"), v.m_wLimStatus[2]);
        // The fourth state has no status word behind it and just tells whether the setting is
        // switched on.
        disp.m_nLimState[3] = Ref("ConF_Lim_LimLPAL") == 0 ? onlineimage::LIM_OFF : onlineimage::LIM_OK;
        DeriveIdentTexts();

        // Simulated passes still fill the display record but leave no trace in the trend or the
        // CSV file, and they do not count towards the change question.
        if (!IsSimulating()) {
            CTrendRecorder& r = Recorder(0);
            // The order fixes which value each recorder channel shows and must agree with the name
            // lists in BuildReadLists. All slots are filled for every type; the channel counts set
            // there tell how many belong to the device.
            const float analog[8] = {h.m_fWeff,          h.m_fXeff,        h.m_fY,           h.m_fXw,
                                     disp.m_fDevPercent, disp.m_fInput[1], disp.m_fInput[2], v.m_fTempPrg};
            const uint8_t digital[12] = {h.m_bFail,
                                         h.m_bOff,
                                         h.m_bManual,
                                         h.m_bStat1,
                                         h.m_bStat2,
                                         h.m_bStat16,
                                         h.m_bStat128,
                                         v.m_wLimStatus[0] != 0,
                                         v.m_wLimStatus[1] != 0,
                                         v.m_wLimStatus[2] != 0,
                                         v.m_bInputFail[0],
                                         v.m_bInputFail[1]};
            for (int i = 0; i < 8; ++i)
                r.m_fAnalog[i] = analog[i];
            for (int i = 0; i < 12; ++i)
                r.m_bDigital[i] = digital[i];
            // A failed pass is still reported to the recorder, marked as not valid, instead of
            // being left out.
            r.Cycle(!failed, true);

            float csvAnalog[3] = {h.m_fWeff, h.m_fXeff, h.m_fY};
            int csvDigital[6] = {h.m_bFail,         h.m_bOff,          h.m_bManual,
                                 v.m_wLimStatus[0], v.m_wLimStatus[1], v.m_wLimStatus[2]};
            // After a failed pass the image may hold older values, so the CSV line is written with
            // zeros instead of repeating them as new measurements.
            if (failed) {
                std::memset(csvAnalog, 0, sizeof csvAnalog);
                std::memset(csvDigital, 0, sizeof csvDigital);
            }
            CsvLogger(0).WriteLine(csvAnalog, static_cast<int>(std::size(csvAnalog)), csvDigital,
                                   static_cast<int>(std::size(csvDigital)));
            // The decision is made under the lock because it reads the change flag from the image;
            // the question itself waits until the lock is released.
            ask = CountChange();
        }
    }
    ReportCsvFailures();
    if (ask)
        AskChanged();
    RefreshViews();
    m_nLastError = 0;
}
