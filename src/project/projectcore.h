// CProjectCore: the part of the project document that needs no windows: the device
// slots, the list of the most recently selected slots that stay open, the description
// list, the cached objects of the current device that views and commands read, and
// reading and writing the project file. The document adds the windows through the
// hooks at the end.
//
// GUI thread: the document's commands and the batch run use it; the workers never do.
// The core owns the slots (m_arrDevices). The cached pointers of the current slot
// (m_pParamSet, m_pRefParamSet, m_pSimulation, m_pConnection, m_pOnline, m_pDevice) and
// m_arrOpenDevices borrow from those slots and are set again whenever the current device
// changes or a slot is deleted; m_pMainParamSet borrows slot 0's set.
#pragma once

#include "devmodel/devicetype.h"
#include "project/couplermodules.h"
#include "project/projectdevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CParamSet;

class CProjectCore : public CSimulationDropListener
{
public:
    // Entries of the open list once a slot was put into it.
    static constexpr size_t kOpenListSize = 4;
    // Opens the progress window of the project's own work (template 264); a window opened
    // for it shows no title line left from an earlier operation and is captioned with the
    // command it works for (its short name, as its tooltip gives it; the program's name
    // for 0). False when the window was open already.
    static bool ShowProjectProgress(unsigned nCommand = 0);
    // The short name of a command: the text after the prompt of its string; empty for 0
    // or a command without one.
    static std::string CommandName(unsigned nCommand);
    // Characters of a project description kept in the description list.
    static constexpr size_t kDescriptionLength = 30;
    static constexpr int kFileVersion = 3;
    static constexpr const char* kFileType = "Vaskora ProjectFile";
    static constexpr const char* kOlderFileType = "VaskLoader ProjectFile";

    CProjectCore();
    virtual ~CProjectCore();
    CProjectCore(const CProjectCore&) = delete;
    CProjectCore& operator=(const CProjectCore&) = delete;

    // Slots.
    int GetDeviceCount() const { return static_cast<int>(m_arrDevices.size()); }
    CProjectDevice* GetDevice(int i) const;
    // True while a slot of the project holds the set (a re-created device has a new one).
    bool HoldsParamSet(const CParamSet* pSet) const;
    // Appends a slot and the first characters of its description (" " without an open
    // set); returns its index.
    int AppendDevice(std::unique_ptr<CProjectDevice> pSlot);
    // The one way a slot goes: it leaves the slot, description and open lists; when it
    // was the current slot, device 0 becomes current (opened when it is not).
    void DeleteDevice(int i);
    // Deletes every slot; the lists are empty afterwards.
    void RemoveAllDevices();

    // The device list as the Sinta system view edits it. AddDevice appends a slot not
    // yet created with the descriptor. RemoveDevice deletes a module slot (slot 0, the
    // main device, is never removed; an index outside the list does nothing); the open
    // list and the current device follow. SwapDevices exchanges two module slots and
    // their descriptions, the current device keeping its slot.
    void AddDevice(const CDeviceType& type);
    void RemoveDevice(int i);
    void SwapDevices(int a, int b);
    // Rebuilds the slot list from the coupler's module table (a Sinta system), or
    // drops the slots after slot 0 of a project that is no Sinta system.
    void SyncModuleDevices();
    // Writes the identity of the current module into the coupler's module table.
    void UpdateModuleEntry(const CDeviceType& type);
    // Reads the modules a Sinta coupler (slot 0) reports over its connection: 0, or -1
    // with the reason in the progress log (couplermodules::Read).
    int ReadModuleList(std::vector<SCouplerModule>& modules);
    // Writes (true) or reads every chosen module of a Sinta system, each behind the
    // coupler at its index; the coupler is current again afterwards. -1 for a project
    // that is no Sinta system, on Cancel, when the list cannot be read or when a module
    // failed (the log gives how many; a batch run ends with its failure line); 0 when
    // every chosen module was transferred.
    int TransferAllModules(bool bWrite);
    // The modules of the last identified coupler (the identify command).
    std::vector<SCouplerModule> m_arrIdentModules;

    // One position of a coupler's module table: the module's order-code number (0: the
    // position is empty) and its operating version.
    struct SModuleEntry
    {
        int nPosition;
        int32_t nCode;
        int nOpVersion;
    };
    static constexpr int kModulePositions = 62;
    // True when the k-th occupied position names slot k's code and version (slot k of
    // `slots`, index 0 being the coupler); slots after the table's last module count not.
    static bool ModuleTableMatches(const std::vector<SModuleEntry>& table,
                                   const std::vector<std::pair<int32_t, int>>& slots);
    // The descriptor of a module given by its order code and operating version.
    static CDeviceType MakeModuleDevice(const std::string& orderCode, int opVersion);

    // Copies the objects of slot i into the cached members.
    void SetCurrentDevice(int i);
    // Makes slot i current, opening it and parking the slots that fell out of the open
    // list (slot 0 is never parked). Nothing happens for an index outside the list,
    // while online, while a slot is being rebuilt, or when the slot cannot be opened.
    void SelectDevice(int i, bool bWindows);
    // The change time of the current parameter set becomes now.
    void StampChangeTime();

    // Project file. ReadProject fills the slots from a file (false: no slot left, the
    // reason shown); SaveProject writes every slot (index -1) or slot `index` alone.
    bool ReadProject(const std::string& path);
    bool SaveProject(const std::string& path, int index);
    // False when the device-library server of an open slot has gone away: that is
    // reported, with the offer to start it again, and the caller does nothing.
    bool CheckServers();
    // The project password of a PLC engineering file (true when none is asked for).
    bool CheckProjectPassword(CParamSet* pSet);

    // Transfer commands (projectcore_transfer.cpp). Commands of the document:
    enum : unsigned {
        ID_DEVICE_ONLINE = 32786,
        ID_DEVICE_IDENTIFY = 32794,
        ID_DEVICE_CHANGE_TYPE = 32801,
        ID_DEVICE_WRITE = 32804,
        ID_DEVICE_READ = 32990,
    };
    // How a device found on the line (or chosen) differs from the project's: by the
    // command that compares, 'W' write, 'R' read, 'C' a chosen type.
    enum class EDifference { None, TypeChange, Options };
    static EDifference CompareDevices(const CDeviceType& project, const CDeviceType& device, char command);
    // A type-14 device found for a type-19 project counts as type 19.
    static void ApplyType19Rule(const CDeviceType& project, CDeviceType& device);
    // Identification, comparison, device password, then the whole set: 0 done, -1
    // refused or cancelled, else the connection's code.
    int WriteToDevice(bool bFromOnline);
    int ReadFromDevice(bool bFromOnline);
    // The read of a batch run.
    int ReadCommand();
    void AdaptDeviceOptions(const CDeviceType& type);
    // Re-creates the current device for another type; false when refused or it failed.
    bool ChangeDeviceType(const CDeviceType& type, bool bAsk);
    // The device password before a transfer: true = go on.
    bool CheckDevicePassword(bool bWrite);
    // Transfers with the device's own simulation (the interface port 0), in
    // projectcore_simulation.cpp: 0, or -1 without a simulation or when its channel
    // failed. The Multi forms serve the multi-channel families entry by entry.
    int WriteToSimulation();
    int WriteToSimulationMulti();
    int ReadFromSimulation();
    int ReadFromSimulationMulti();
    // The explicit restart of a lost simulation server (the Extras menu's Simulation
    // Running): a new server with the project's simulated EEPROM and then every value
    // of the parameter set, the device running again. 0, or -1 when the server cannot be
    // started or written (the loss stays).
    int RestartSimulation();
    // The simulation's server has gone and the simulation waits for the restart.
    bool IsSimulationServerLost() const;
    // 0 when the simulated device is unlocked after the code, 1 when still locked.
    int SendAccessCodeToSimulation(const std::string& code);
    // The simulated device's lock state: 0, or -1 when it cannot be read.
    int ReadSimulationLockState(int16_t* pState);
    // Going online on a line port (projectcore_online.cpp): the set is written to (0) or
    // read from (1) the device, the change flag's reset is queued and the engine polls
    // with rebuilt lists. 0 on success, else the transfer's result with m_bOnline clear.
    int GoOnline(int nDirection);
    // After going online with the simulation: the simulated identity (software code,
    // serial text, versions) from the set's server into the set's descriptor and m_devIdent.
    void TakeSimulatedIdentity();
    // Going offline once the engine's worker has ended: its CSV loggers are stopped.
    void GoOffline();

    // Cached objects of the current slot.
    CParamSet* m_pParamSet = nullptr;
    CParamSet* m_pRefParamSet = nullptr;
    CParamSet* m_pMainParamSet = nullptr;
    ISimulationControl* m_pSimulation = nullptr;
    int m_bOnline = 0;
    CDeviceType m_devIdent;
    IDeviceLink* m_pConnection = nullptr;
    IOnlineEngine* m_pOnline = nullptr;
    CProjectDevice* m_pDevice = nullptr;
    int m_nDevice = 0;
    // All slots; index 0 is the single device or the coupler.
    std::vector<std::unique_ptr<CProjectDevice>> m_arrDevices;
    // The most recently selected slots, most recent first (null: no slot held).
    std::vector<CProjectDevice*> m_arrOpenDevices;
    std::vector<std::string> m_arrDescriptions;

protected:
    // Device 0 selected while the Sinta wizard is open: the document handles it with its
    // windows and returns true; nothing else happens then.
    virtual bool SelectMainWithWizard() { return false; }
    // After a device switch with windows: the document rebuilds its windows.
    virtual void RebuildWindows(int i) { (void)i; }
    // A batch file was opened as a project: the batch run starts.
    virtual void StartBatch() {}
    // Lets the user choose the modules of a transfer (their dwSelected; a module in a
    // state other than 0 is never chosen): false on Cancel. Without a window every
    // module in state 0 is chosen.
    virtual bool ChooseModules(std::vector<SCouplerModule>& modules);
    // Asks for the project password; false when cancelled (nothing to ask with here).
    virtual bool EnterProjectPassword(std::string& code);
    // After the project was written: the document updates its views.
    virtual void OnProjectWritten() {}

    // Transfer hooks. The compare question (62387 Yes/No, or 62389 information only)
    // with both descriptors; returns the button. Without windows: the message alone.
    virtual int AskDeviceDifference(const CDeviceType& project, const CDeviceType& device, unsigned nTextId,
                                    bool bQuestion);
    // The access-code dialog (mode 0 password, 1 four digits); false when cancelled.
    virtual bool AskAccessCode(int nMode, std::string& code);
    // Posts a command to the main window to run once the current one has ended.
    virtual void PostMainCommand(unsigned nId) { (void)nId; }
    // A slot of the project is about to delete its simulation (every path: the slot
    // deleted, re-created, parked or released); the document takes it from its window.
    void OnSimulationDeleting(ISimulationControl* pSimulation) override { (void)pSimulation; }
    // A slot is about to delete its runtime objects and parameter sets: the cached
    // members that point to them become null at once, so that nothing dispatched while
    // the slot is rebuilt (a view list change, a window's refresh, a posted command)
    // reaches a deleted object. SetCurrentDevice fills them again.
    void OnSlotReleasing(CProjectDevice* pSlot) final;
    // True while a slot of the project is being rebuilt (re-created for another type).
    bool IsRebuildingDevice() const;
    // Re-creates the current slot for another descriptor, with the windows around it.
    virtual bool RecreateCurrentDevice(const CDeviceType& type);
    // The framework's save question before a type change; false when cancelled.
    virtual bool SaveModifiedBeforeChange() { return true; }
    // After the options were adapted: parameter frames rebuild, views update.
    virtual void OnDeviceOptionsAdapted() {}
    // The modified flag of the document.
    virtual void SetProjectModified(bool bModified) { (void)bModified; }
    // The document's path name (the read of another type titles the new project with it).
    virtual std::string GetProjectPath() const { return std::string(); }
    // A read found another device type: the next new project starts with `device` and
    // is titled after `titlePath`. The document hands both to whoever opens new projects.
    virtual void OnNextProjectChosen(const CDeviceType& device, const std::string& titlePath)
    {
        (void)device;
        (void)titlePath;
    }

private:
    CServerLink* SimulationLink() const;
    // Pauses the simulation and waits for it; returns the previous pause request.
    int PauseSimulation();
    void RestoreSimulationPause(int nPrevious);
    // The common end; `doneText` in place of the complete text of a transfer that ends well.
    int EndSimulationTransfer(int nPause, bool bFailed, bool bAppend, const std::string& doneText = {});
    // The parameter set into the simulation server (all transferable entries, or with
    // bOnlyChanged those that differ from the reference copy): entry by entry and then
    // the transfer blocks (Multi: entries only). False when a channel failed. pWritten
    // takes the number of entries written, pChanged whether anything in the simulated
    // device changed (an entry written or a block that differed).
    bool WriteSetIntoSimulation(CServerLink& link, bool bOnlyChanged, int* pWritten = nullptr,
                                bool* pChanged = nullptr);
    bool WriteSetIntoSimulationMulti(CServerLink& link, bool bOnlyChanged, int* pWritten = nullptr,
                                     bool* pChanged = nullptr);
    // The simulated device's own "ConF_ohnE_Password" as the access code text.
    int ReadSimulatedPassword(std::string& code);
    // Takes slot i out of the slot, description and open lists and deletes it.
    void EraseSlot(int i);
    void ClearCurrent();
    void PutInFront(CProjectDevice* pSlot);
    bool IsInOpenList(const CProjectDevice* pSlot) const;
    static std::string SectionOf(int i);
};
