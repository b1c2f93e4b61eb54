// CInterfaceSetup: what the interface dialog decides, without its window: the four
// interface records (ISO 1745 and Modbus, front and bus) of a device's family and the
// current one, the four fieldbus-card slots in the machine-wide settings, the port list,
// which settings rows are shown and editable for a port, the checks of OK and the saving.
//
// GUI thread (the interface dialog and its tests). m_pCurrent points into m_iso or
// m_modbus of the same object. m_bFront is an int 0 or 1.
#pragma once

#include "comm/interfacesettings.h"
#include "comm/serialports.h"
#include "devmodel/devicetype.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One fieldbus card (PROFIBUS 1 to 4).
struct CCardSlot
{
    int nCompany = 1;   // 1 the first maker, 2 the other
    int nByteOrder = 1; // 1 or 2
    int nFormat = 1;    // 1 or 2
    std::string strOpcServer;
    int nDpVariant = 1; // 1 "DP", 2 "DP2"
    std::string strCardType;
    int nWaitAfterAdd = 0;
};

// The option boxes of the dialog for a direction: shown, enabled and checked.
struct COptionBox
{
    bool bVisible = false;
    bool bEnabled = true;
    bool bChecked = false;
};
struct COptionBoxes
{
    COptionBox comPara, xcorr, diagnose;
    bool bProgramChoice = false; // the program combo box
};

class CInterfaceSetup
{
public:
    // Rows of the settings grid.
    enum : int {
        ROW_FAMILY = 0,
        ROW_INTERFACE = 1,
        ROW_PORT = 3,
        ROW_STARTBITS = 4,
        ROW_DATABITS = 5,
        ROW_STOPBITS = 6,
        ROW_PARITY = 7,
        ROW_BAUD = 8,
        ROW_CARD_COMPANY = 9,
        ROW_CARD_BYTEORDER = 10,
        ROW_CARD_FORMAT = 11,
        ROW_CARD_OPC = 12,
        ROW_CARD_DPVARIANT = 13,
        ROW_CARD_TYPE = 14,
        ROW_CARD_WAIT = 15,
        ROW_ADDRESS = 16,
        ROW_MODULE = 17,
        ROW_IPADDRESS = 18,
        ROW_TCPPORT = 19,
        kRows = 20,
    };
    // The machine-wide key of the fieldbus cards.
    static constexpr const char* kCardKey = "SOFTWARE\\Dravek\\Ostrel";
    static constexpr int kCards = 4;
    // The message of an address outside its range (smallest, largest).
    static constexpr unsigned kBadAddressMessage = 61715;
    // The list file of the fieldbus cards of the second maker in the program folder: the
    // OPC servers and card types offered.
    static constexpr const char* kCardListFile = "PROFIBUS-Siemens.ini";
    static constexpr const char* kOpcSection = "OPC Server";
    static constexpr const char* kCardTypeSection = "Card Type";

    // Sets up the records for the device: family, front choice, the four records from the
    // profile with the family's defaults, the card slots, the current record.
    void LoadSettings(const CDeviceType& device);
    // Selects the current record by family and front choice.
    void SelectCurrent();
    // The port list: ids and texts; `pScanned` the enumerated ports when scanning.
    std::vector<std::pair<int, std::string>> BuildPortList(const std::vector<CSerialPortInfo>* pScanned) const;
    // Which rows are shown and editable for the port; fixed values go into the record.
    void Refresh(int nPort);
    // The address check of OK: 0 when it passes, else the message id with the range.
    unsigned CheckAddress(int nAddress, int nPort, int& nLow, int& nHigh) const;
    // Stores the family, the front choice and the family's two records in the profile.
    void SaveSettings() const;
    // The keys of a section of the card list file whose number is not 0, with the ids
    // 1, 2, ... in file order (none when the file or section is missing).
    static std::vector<std::pair<int, std::string>> ListFromIni(std::string_view section,
                                                                const std::filesystem::path& file);
    static std::filesystem::path CardListFile();
    // The option boxes for a direction (download or upload), the editions and the device;
    // `bShowDiagnose`, `bHideComPara` and `bHideXcorr` are the caller's.
    COptionBoxes DecideOptionBoxes(bool bDownload, bool bShowDiagnose, bool bHideComPara, bool bHideXcorr) const;
    // The choices of the download boxes kept for the next time (when they were enabled).
    static void SaveOptionChoices(const COptionBoxes& boxes);
    // The card slots from and to the machine-wide settings.
    static void LoadCards(CCardSlot (&cards)[kCards]);
    static void SaveCard(int n, const CCardSlot& card);

    CDeviceType m_device;
    CInterfaceSettings m_iso[2];    // [0] bus, [1] front
    CInterfaceSettings m_modbus[2]; // [0] bus, [1] front
    CInterfaceSettings* m_pCurrent = nullptr;
    int m_nFamily = 0; // 0 Modbus, 1 Modbus of the Npx family, 2 ISO 1745
    int m_bFront = 1;
    CCardSlot m_cards[kCards];
    bool m_bSystemBus = false;
    bool m_bModuleIndexEditable = false;
    int m_nModuleIndexPreset = -1;
    bool m_bFamilySelectable = false;
    bool m_bRowVisible[kRows] = {};
    bool m_bRowEditable[kRows] = {};
};
