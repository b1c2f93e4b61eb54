// CVaskoraDoc: the open project, the document of the program's one document template.
// It joins the framework's document (views, frames, file commands) with the project's
// device slots and file (CProjectCore), remembers its single-instance frames, and keeps
// a hidden anchor frame that holds the document while its visible frames are rebuilt.
//
// GUI thread only. The workers reach it only by posts to windows. The frame pointers
// borrow frames that belong to the MDI area: each frame holds the address of its pointer
// here (SetOwnerRef) and clears it when it goes, and the document's destructor tells the
// frames still open to forget it.
#pragma once

#include "project/newprojectrequest.h"
#include "project/projectcore.h"
#include "ui/doctemplate.h"
#include "ui/document.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CMDIChildWndX;
class CTrendRecorder;
class CMultiDocTemplate;
class CWinApp;
class CCmdUI;

class CVaskoraDoc : public CDocument, public CProjectCore
{
    DECLARE_DYNCREATE(CVaskoraDoc)
public:
    static constexpr int kTrendFrames = 30;
    // Resource of the anchor frame when the document creates it itself.
    static constexpr unsigned kAnchorResource = 128;

    CVaskoraDoc();
    ~CVaskoraDoc() override;

    // Registers the document template (project document, anchor frame and view) with
    // the application, which then keeps one project open at a time; File Open opens a
    // project. Returns the template (owned by the application).
    static CMultiDocTemplate* RegisterTemplate(CWinApp& app, unsigned nTemplateId);

    // The framework's document steps.
    bool IsModified() const override;
    // Stores the flag; the current set's change time becomes now for every call.
    void SetModifiedFlag(bool bModified = true) override;
    void OnChangedViewList() override;
    void DeleteContents() override;
    // A new single-device project from the request it was given (SetNewProjectRequest;
    // without one, from a default descriptor).
    bool OnNewDocument() override;
    // What the new project is made from, given once before OnNewDocument.
    void SetNewProjectRequest(CNewProjectRequest request) { m_newProject = std::move(request); }
    // The request the project was made from (its pending commands are used up).
    const CNewProjectRequest& GetNewProjectRequest() const { return m_newProject; }
    // The template's preparation of a new document that gives it the request.
    static CMultiDocTemplate::NewDocumentSetup ForNewProject(CNewProjectRequest request);
    // The same for a request of only a device.
    static CMultiDocTemplate::NewDocumentSetup ForNewProject(const CDeviceType& device)
    {
        CNewProjectRequest request;
        request.m_device = device;
        return ForNewProject(std::move(request));
    }
    // Where a read that found another device type hands the next new project's device
    // and title path (registered by the application; without one they are dropped).
    using NextProjectHandler = std::function<void(const CDeviceType& device, const std::string& titlePath)>;
    static void SetNextProjectHandler(NextProjectHandler handler);
    bool OnOpenDocument(const std::string& path) override;
    // Saves the whole project; the modified flag is cleared only when the file was written.
    bool OnSaveDocument(const std::string& path) override;
    void OnCloseDocument() override;
    // Message 61699: Yes saves, No discards, Cancel keeps the document open.
    bool SaveModified() override;

    // Creates (a hidden frame far outside the screen) or closes the anchor frame.
    void ShowAnchorFrame(bool bShow);
    bool WaitSimulationPaused();
    // Ends a running cell edit in every table view of the document.
    void CommitTableEdits();
    // The default windows of a new or opened project and closing all frames. The
    // windows themselves come with the window commands; here only the main window
    // learns the device type, and the anchor is turned on and off. A quiet batch run
    // opens none (its project keeps the anchor).
    void OpenDefaultWindows(bool bNew);
    void CloseAllFrames();
    // What a window command does with a frame that is open already, by the window-command
    // mode of the options: 0 closes it, 1 activates it, 2 closes it when it is the active
    // window and activates it otherwise.
    void ActivateFrame(CMDIChildWndX* pFrame);
    // The project information window of the current device (command 33000).
    void OnProjectInfo();
    static constexpr unsigned ID_WINDOW_PROJECT_INFO = 33000;
    static constexpr unsigned kProjectInfoResource = 334;

    // The window commands whose frames other parts of the program provide; each frame
    // class is found by its name and its command stays disabled until it exists.
    enum : unsigned {
        ID_WINDOW_LUMO_WIZARD = 32994,
        ID_WINDOW_DIAGNOSIS = 32995,
        ID_WINDOW_PARAMETERS = 32996,
        ID_WINDOW_OPERATION = 32997,
        ID_WINDOW_LUMO_OUTPUTS = 32998,
        ID_WINDOW_PROGRAM = 32999,
        ID_WINDOW_SINTA_WIZARD = 33001,
        ID_WINDOW_SIMULATION = 33002,
        ID_WINDOW_TREND = 33003,
        ID_WINDOW_TREND_FIRST_CHANNEL = 33004,
        ID_WINDOW_TREND_LAST_CHANNEL = 33033,
        ID_WINDOW_NEW_PARAMETERS = 57648,
        IDS_TREND_CHANNEL = 62210,
    };
    // The items of the trend channel popup of a multi-channel device: command and text.
    std::vector<std::pair<unsigned, std::string>> GetTrendPopupItems() const;
    // Whether the window command is enabled and checked now.
    void UpdateWindowCommand(CCmdUI& ui);
    void OpenTrendFrame(int nChannel);
    // The windows the options open when the device has gone online (operation,
    // diagnosis, the trend of a one-channel device).
    void OpenConnectionWindows();
    // Going offline: the simulation window going online closed, and the project's
    // editing window (parameters, or the Sinta wizard of a Sinta system) when none is open.
    void ReopenOfflineWindows();
    // The recorder a trend window of the channel shows (null: none now).
    CTrendRecorder* GetTrendRecorder(int nChannel) const;
    void CloseOnlineFrames();
    void CloseParameterFrames();
    static bool IsWindowAlive(const CMDIChildWndX* pFrame);

    bool m_bReopenSimulation = false;
    bool m_bReopenProjectInfo = false;
    CMDIChildWndX* m_pSimulationFrame = nullptr;
    CMDIChildWndX* m_pParameterFrame = nullptr;
    CMDIChildWndX* m_pAnchorFrame = nullptr;
    CMDIChildWndX* m_pProjectInfoFrame = nullptr;
    CMDIChildWndX* m_pOperationFrame = nullptr;
    CMDIChildWndX* m_pDiagFrame = nullptr;
    CMDIChildWndX* m_pProgFrame = nullptr;
    CMDIChildWndX* m_pProfileFrame = nullptr;
    std::array<CMDIChildWndX*, kTrendFrames> m_pTrendFrame{};
    CMDIChildWndX* m_pLumoWizardFrame = nullptr;
    CMDIChildWndX* m_pLumoOutputFrame = nullptr;
    CMDIChildWndX* m_pSintaWizardFrame = nullptr;

    // The connector command (32787): the connector-list export of the current device,
    // installed by the parameter editor at start-up. The command is always enabled; the
    // export does nothing unless its marker file is present.
    static constexpr unsigned kCmdConnectorList = 32787;
    using ConnectorExport = void (*)(CParamSet* pParamSet);
    static void SetConnectorExport(ConnectorExport fn);

    // CSV logging of the online engine's channels (32928 for the device, 32929 + k for
    // channel k; vaskoradoc_logging.cpp): offered online on a line (not the simulation's
    // port 0) unless the engine is a Sinta system's; checked while the logger is open.
    void OnLoggerToggle(unsigned nId);
    bool CanToggleLogger() const;
    // Apply Trend Settings (32986, sent by a live trend window after its settings): the
    // recorders of the engine and of the simulation by channel go to the copier, which
    // the online layer registers; without one the command does nothing.
    enum : unsigned { ID_TREND_COPY_SETTINGS = 32986 };
    void OnTrendCopySettings();
    using TrendSettingsCopier = std::function<void(const std::vector<CTrendRecorder*>& engine,
                                                   const std::vector<CTrendRecorder*>& simulation, int nChannels)>;
    static void SetTrendSettingsCopier(TrendSettingsCopier copier);

    // Transfer commands (vaskoradoc_transfer.cpp).
    void OnDeviceWrite();
    void OnDeviceRead();
    // The same commands for the batch run: the transfer's result, 0 done, else failed
    // (-1 also when nothing could be sent).
    int DeviceWrite();
    int DeviceRead();

    // Exports and imports (vaskoradoc_exports.cpp): the linearisation table as CSV.
    void OnImportLinearisation();
    void OnExportLinearisation();
    // The process-data map of a Sinta coupler (33041).
    void OnExportCouplerMap();
    // Save as PLC engineering file (32880 for the QV98, 32878 for the QV108; offered in
    // PLC-file mode): a name for the ".vkd" in the template folder, the device and the
    // template password, then the project written there as a stored PLC file. Types 16
    // and 40 only; the save's result, 0 when cancelled or for any other type.
    enum : unsigned { ID_SAVE_PLC_TEMPLATE_16 = 32880, ID_SAVE_PLC_TEMPLATE_40 = 32878 };
    int SavePlcTemplate(int type);
    // The PLC engineering file command of the current device's type (0 for any other
    // type), and whether the menu the person sees offers it (the edition's menus give it
    // to some windows only). A PLC engineering project whose menu lacks it is kept as a
    // project file (Save, Save As) instead.
    unsigned PlcFileCommand() const;
    bool PlcFileCommandShown() const;
    bool SaveAsProjectFileAllowed() const;
    // The name the save dialogs propose: the path (else the title) without a final
    // ".vkt", with the extension.
    std::string ProposedFileName(const std::string& extension) const;

    // The document's further commands (vaskoradoc_commands.cpp): the download list and
    // the XML description of the current device, the export into the PLC project of a
    // QV108, the display logo and a data file sent to an Hlm device, and the project sent
    // by mail.
    enum : unsigned {
        ID_EXPORT_DOWNLOAD_LIST = 32877,
        ID_EXPORT_XML = 32882,
        ID_EXPORT_PLC_PROJECT = 32879,
        ID_SEND_DISPLAY_LOGO = 33043,
        ID_SEND_DATA_FILE = 33044,
        ID_FILE_SEND_MAIL = 57612,
    };
    // The largest data file an Hlm device takes; its block address (server function 115)
    // and data blocks of the logo and of a data file, with their chunk sizes.
    static constexpr int kMaxDataFileBytes = 25000;
    static constexpr int kLogoBlock = 5;
    static constexpr int kLogoChunk = 32;
    static constexpr int kLogoBlockArg = 0;
    static constexpr int kDataFileBlock = 6;
    static constexpr int kDataFileChunk = 128;
    static constexpr int kDataFileBlockArg = 3;
    static constexpr int kLogoBytes = 1600;
    void OnExportDownloadList();
    void OnExportXml();
    void OnExportCoDeSys();
    void OnSendDisplayLogo();
    void OnSendDataFile();
    void OnFileSendMail();
    // Sends the project file by mail: in PLC-file mode the project is written as a stored
    // PLC file first and that file goes; afterwards path name, title and the last file are
    // the former ones again. True when the mail client took the mail.
    virtual bool SendMail();
    // The dialogs of these commands, which the application registers (tests register
    // their own); a command whose dialog is missing does nothing.
    struct SCommandDialogs
    {
        // The Ethernet variant: in the preset, out the choice (0 standard, 1 Modbus TCP).
        std::function<bool(int& nType)> ethernetType;
        // The download-list format: the five entries offered (formats 0, 1, 2, 3 and -1),
        // in the preset, out the choice.
        std::function<bool(const std::array<bool, 5>& offered, int& nFormat)> downloadListFormat;
        // The display logo: the picture chosen and packed (kLogoBytes bytes) after OK.
        std::function<bool(std::vector<uint8_t>& logo)> displayLogo;
    };
    static void SetCommandDialogs(SCommandDialogs dialogs);
    // The interface dialog (in `mode`) and then the data block written to the device in
    // chunks, at the address the server gives for `nBlockArg`; the connection's result
    // (-1 also when cancelled or without a connection).
    int SendDataBlock(int nBlockArg, int nBlock, const std::vector<uint8_t>& data, int nChunk, bool bHideParams);
    void OnDeviceIdentify();
    void OnDeviceChangeType();
    // The interface dialog before a transfer: modes of the dialog; false when cancelled.
    // WriteData writes a data block: the write mode without the choice of communication and
    // correction parameters.
    enum class EInterfaceMode { Write, Read, Identify, Connect, WriteData };
    // The dialog is registered by the application (tests register their own); without
    // one the current interface settings are used as they stand.
    using InterfaceDialogRunner = std::function<bool(CVaskoraDoc& doc, EInterfaceMode mode)>;
    static void SetInterfaceDialogRunner(InterfaceDialogRunner runner);
    // The data-logger upload (offered for Hlm devices while not online), registered by the
    // application; without one the command is disabled.
    enum : unsigned { ID_UPLOAD_DATA_LOGGER = 33063 };
    using LoggerUploadRunner = std::function<void(CVaskoraDoc& doc)>;
    static void SetLoggerUploadRunner(LoggerUploadRunner runner);
    bool RunInterfaceDialog(EInterfaceMode mode);
    // The simulated device's switches (Extras menu): running or stopped, pause, turbo.
    // The simulation's own window answers them first when it is active; the document
    // answers them in every other window of the project.
    // Simulation Running also starts a simulation server that was lost again, with the
    // project's values; until then the status-bar pane of the simulation names the loss.
    enum : unsigned {
        ID_SIMULATION_RUNNING = 32971,
        ID_SIMULATION_PAUSE = 32979,
        ID_SIMULATION_TURBO = 32980,
        ID_INDICATOR_SIMULATION = 0xE710,
    };
    // Going online: the direction the connect-mode dialog starts with and, after OK, the
    // one chosen there (0 write the project to the device, 1 read the device).
    int m_nConnectDirection = 1;
    // The device information dialog after an identification (registered like the above).
    using DeviceInfoRunner = std::function<void(CVaskoraDoc& doc, const CDeviceType& device)>;
    static void SetDeviceInfoRunner(DeviceInfoRunner runner);
    // The module selection before a module transfer (the module selection dialog sets each
    // record's dwSelected; false: Cancel). Without one every module in state 0 is chosen.
    // The modules of an identified coupler are in m_arrIdentModules when the device
    // information dialog runs.
    using ModuleSelectRunner = std::function<bool(CVaskoraDoc& doc, std::vector<SCouplerModule>& modules)>;
    static void SetModuleSelectRunner(ModuleSelectRunner runner);

protected:
    bool ChooseModules(std::vector<SCouplerModule>& modules) override;
    bool SelectMainWithWizard() override;
    void RebuildWindows(int i) override;
    void StartBatch() override;
    void OnProjectWritten() override;
    int AskDeviceDifference(const CDeviceType& project, const CDeviceType& device, unsigned nTextId,
                            bool bQuestion) override;
    bool AskAccessCode(int nMode, std::string& code) override;
    bool EnterProjectPassword(std::string& code) override;
    void PostMainCommand(unsigned nId) override;
    // The simulation window lets go of a simulation before its slot deletes it.
    void OnSimulationDeleting(ISimulationControl* pSimulation) override;
    bool RecreateCurrentDevice(const CDeviceType& type) override;
    bool SaveModifiedBeforeChange() override { return SaveModified(); }
    void OnDeviceOptionsAdapted() override;
    void SetProjectModified(bool bModified) override { SetModifiedFlag(bModified); }
    std::string GetProjectPath() const override { return GetPathName(); }
    void OnNextProjectChosen(const CDeviceType& device, const std::string& titlePath) override;

private:
    // After an open: a warning box naming the file when the project lacked values of its
    // devices, which took their defaults (not in a batch run or a quiet start).
    void TellDefaultedValues(const std::string& path);
    // Pending command 32894: the set-up wizard's values (the request's archive text) read
    // into the new set, the new device's identity sent, the project modified.
    void TakeWizardValues();
    // The command a new project is made for, which its progress window names.
    unsigned NewProjectCommand() const;
    // A project made from an imported file proposes that file's base name when it is
    // saved (its title, "<file> (from template)", is no name for a project file).
    std::string GetProposedFileName() const override;
    std::string m_strImportedName;
    CNewProjectRequest m_newProject;
    void RegisterWindowCommands();
    void RegisterTransferCommands();
    void RegisterExportCommands();
    void RegisterLoggingCommands();
    void RegisterFurtherCommands();
    // Going online and offline (vaskoradoc_online.cpp).
    void RegisterOnlineCommands();
    void OnDeviceOnline();
    // Closes the transfer's progress window after half a second (or leaves it with its log).
    static void FinishProgress(bool bClose);
    // The progress window's caption names the command that runs (its short name, as its
    // tooltip gives it); 0 gives the program's name.
    static void SetProgressCaption(unsigned nCommand);
    // The last state of a transfer's progress window: one that succeeded shows the bar
    // full and "The transfer is complete." in its info line (the "Please wait." of the
    // transfer goes); one that failed names there what its log ended with.
    static void ShowProgressEnd(int nResult);
    void OnWindowCommand(unsigned nId);
    // Creates a frame of the named class for the document; null when the class does not
    // exist or the frame could not be created.
    CMDIChildWndX* CreateKindFrame(const char* pszClass, CMDIChildWndX** ppMember, unsigned nResource,
                                   const char* pszFrameName, unsigned nCommand, int nChannel);
    // The menu of a frame created with resource nResource (see the definition).
    void ChooseFrameMenu(CMDIChildWndX* pFrame, unsigned nResource);
    // The template's first frame becomes the anchor.
    void TakeAnchorFrame();
    // The change time and the project information window after a change.
    void NoteChange();
    // Asks a frame to close, as its close button does, once the current message is done.
    static void PostClose(CMDIChildWndX* pFrame);
};
