// CWizardRules: what the controller set-up wizard decides without a window: which page a
// key leads to and which buttons it shows there, what the move hands on between the
// pages, the sensor groups of the input page, the set-point and output ranges by sensor
// type, the manual-mode values, and the parameter set the device page builds.
//
// Pure rules; the GUI thread uses them (any thread could). CreateSet hands the new set
// to the caller.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class CParamSet;

// The pages in the order the sheet holds them.
enum EWizardPage : int {
    WIZ_PAGE_DEVICE = 0,
    WIZ_PAGE_INPUT = 1,
    WIZ_PAGE_SCALING = 2,
    WIZ_PAGE_CONTROLLER = 3,
    WIZ_PAGE_MANUAL = 4,
    WIZ_PAGE_OUTPUT = 5,
    WIZ_PAGE_COUNT = 6,
};

// The keys the pages post to the sheet.
enum : unsigned {
    WIZ_KEY_PRIOR = 0x21, // back
    WIZ_KEY_NEXT = 0x22,  // next
};

// The wizard's buttons, as flags.
enum : unsigned {
    WIZ_BTN_BACK = 0x1,
    WIZ_BTN_NEXT = 0x2,
    WIZ_BTN_FINISH = 0x4,
};

// What a move hands on before the next page shows.
enum class EWizardHandOver {
    None,
    // Sheet and pages take the device page's set; the input page is prepared again.
    TakeDeviceSet,
    // Scaling page's reinit := input page's changed flag.
    ReinitScaling,
    // Output page's reinit := the changed flag, which then becomes 0.
    ReinitOutput,
    // Controller page's reinit := the changed flag, which then becomes 0.
    ReinitController,
};

struct SWizardMove
{
    bool m_bMove = false; // false: the key does nothing on this page
    int m_nPage = WIZ_PAGE_DEVICE;
    unsigned m_nButtons = 0;
    EWizardHandOver m_handOver = EWizardHandOver::None;
};

// A sensor-type group of the input page's radio buttons (0-5).
enum EWizardSensorGroup : int {
    WIZ_GROUP_THERMOCOUPLE = 0, // list 1341
    WIZ_GROUP_PT100 = 1,        // list 1339
    WIZ_GROUP_4_20MA = 2,       // fixed sensor type 23
    WIZ_GROUP_0_20MA = 3,       // fixed sensor type 30
    WIZ_GROUP_0_10V = 4,        // fixed sensor type 40
    WIZ_GROUP_SPECIAL = 5,      // list 1340, line controllers only
};

class CWizardRules
{
public:
    // The sensor types of the fixed groups 2, 3 and 4, and the two whose ranges come
    // from the scaling.
    static constexpr int kSensor4to20 = 23;
    static constexpr int kSensor0to20 = 30;
    static constexpr int kSensor0to10 = 40;

    // The move that a key posted on a page makes for a device type.
    static SWizardMove Navigate(int nPage, unsigned nKey, int nDeviceType);
    // Device types whose wizard ends on the output page (no controller pages).
    static bool IsOutputOnlyType(int nDeviceType);

    // The list group an enumeration text of the sensor type belongs to (0, 1 or 5; -1
    // for none) and the text the list shows (a "TC " beginning cut off).
    static int SensorGroupOfText(std::string_view text, std::string* pShown);
    // The sensor type a group stands for when it has no list (groups 2-4); -1 otherwise.
    static int FixedSensorType(int nGroup);

    // Set-point (controller page) or output 0 %/100 % range of a sensor type. False for
    // the types 30 and 40, whose ranges are the scaling's output values.
    static bool SensorRange(int nSensorType, bool bOutputPage, float& fLow, float& fHigh);

    // The input maximum of the scaling page for a sensor type (-1: from the set).
    static float ScalingInputHigh(int nSensorType);

    // Number of outputs the controller page offers.
    static int OutputCount(int nDeviceType);
    // The other list's output when it equals the one just chosen.
    static int OtherOutput(int nChosen) { return nChosen == 1 ? 2 : 1; }

    // Manual-mode choice 0-5: the values of "ConF_Cntr_CntrmAn" and "Conf_LOGI_mAn" (-1:
    // not written).
    static void ManualValues(int nChoice, int& nCntrMan, int& nLogiMan);

    // The device page's parameter set for a type: created, connected to its device-library
    // server, its entries loaded and its values packed, then the fresh descriptor sent as
    // identity. Null when the type's support is missing or the server does not answer.
    static std::unique_ptr<CParamSet> CreateSet(int nDeviceType);
};
