// CProjectDevice: one device slot of a project. A slot is not created (only its
// descriptor is known), parked (its values held as packed archive text, nothing else
// alive) or open (parameter set, reference copy and, as far as the family has them and
// their subsystems are registered, simulation, connection and online engine).
//
// GUI thread. The slot owns its descriptor, parameter set, reference copy and its
// simulation, connection and online engine (through the interfaces the factories give); it deletes the
// engine first (its worker ended), then the connection and the simulation, so that
// nothing is used after it went. The simulation is attached to m_devType, which the slot
// keeps as long as the simulation lives. m_pSimulation, m_pOnline and m_pConnection keep
// their names as pointers but are std::unique_ptr of those interfaces.
#pragma once

#include "devmodel/devicetype.h"
#include "devmodel/vyarchive.h"
#include "project/runtimefactory.h"

#include <memory>

class CParamSet;

class CProjectDevice;

// Told by a slot before it deletes its objects, whatever the path (the slot deleted,
// re-created, parked, released): whoever keeps pointers to them lets go first, since the
// deletion and the rebuild that may follow dispatch messages (the progress window) and
// anything dispatched then must find no freed object. Same thread as the slot.
class CSimulationDropListener
{
public:
    // The slot's runtime objects and parameter sets are about to be deleted.
    virtual void OnSlotReleasing(CProjectDevice* pSlot) = 0;
    // Its simulation is about to be deleted: whoever lends it to a window takes it back.
    virtual void OnSimulationDeleting(ISimulationControl* pSimulation) = 0;

protected:
    ~CSimulationDropListener() = default;
};

class CProjectDevice
{
public:
    // Slot states.
    static constexpr int kNotCreated = 0;
    static constexpr int kParked = 1;
    static constexpr int kOpen = 2;
    // SetOpen's answer when the slot could not be opened.
    static constexpr int kOpenFailed = -1;
    // Section of the parked archive that holds the device.
    static constexpr const char* kParkedSection = "Data";

    CProjectDevice();
    virtual ~CProjectDevice();
    CProjectDevice(const CProjectDevice&) = delete;
    CProjectDevice& operator=(const CProjectDevice&) = delete;

    // Builds a new device with default values. False, and nothing allocated, when the
    // parameter set cannot open its device-library server.
    bool Create(const CDeviceType& type);
    // Builds the device from the archive section the caller has entered. False, the
    // slot unchanged and message 62938 shown, when the device cannot be built.
    bool Load(CVyArchive& arc);
    // How many values of the device the archive of the last Load lacked (they took their
    // defaults); 0 after a Load of a whole device.
    int GetDefaultedValueCount() const { return m_nDefaultedValues; }
    // Writes the device into the section the caller has opened. A parked slot writes
    // its parked text; a slot never created is created first and parked afterwards. A
    // slot that cannot be built writes what it holds and never default values: the
    // parked text unchanged, or only the descriptor of a slot that was never created.
    bool Save(CVyArchive& arc);
    // Deletes every owned object: state 0.
    void Release();
    // Rebuilds the device for another descriptor, keeping the values the new type has.
    // When the new device cannot be built, the previous one is rebuilt from its values
    // and false is returned. While it runs the slot is held (IsRebuilding): what is
    // dispatched meanwhile cannot open, park, save or re-create it again (those calls
    // fail and change nothing).
    bool Recreate(const CDeviceType& type);
    // True while Recreate rebuilds the slot.
    bool IsRebuilding() const { return m_bRebuilding; }
    // Opens (from state 0 or 1) or parks (from state 2). Returns the state before the
    // call, or kOpenFailed when the slot could not be opened (its state is unchanged;
    // also while the slot is being rebuilt).
    int SetOpen(bool bOpen);
    // Simulation, connection and online engine of the open slot.
    void CreateRuntime();
    // The progress unit of the device (0 without an open parameter set).
    int GetProgressSteps() const;
    // Hands the channel count to a multi-channel simulation.
    void InitSimulationValues();
    // True when the simulation's worker has applied its pause, or there is no simulation.
    bool WaitSimulationPaused();

    CParamSet* GetParamSet() const { return m_pParamSet.get(); }
    CParamSet* GetRefParamSet() const { return m_pRefParamSet.get(); }
    ISimulationControl* GetSimulation() const { return m_pSimulation.get(); }
    IDeviceLink* GetConnection() const { return m_pConnection.get(); }
    IOnlineEngine* GetOnline() const { return m_pOnline.get(); }
    // The listener told before the simulation is deleted (null: none); the project that
    // holds the slot sets itself.
    void SetDropListener(CSimulationDropListener* pListener) { m_pDropListener = pListener; }

    int m_nState = kNotCreated;
    int m_nDefaultedValues = 0;
    CDeviceType m_devType;
    std::unique_ptr<CParamSet> m_pParamSet;
    std::unique_ptr<CParamSet> m_pRefParamSet;
    // The runtime objects the factories made (null: none); the engine goes first, since
    // its worker uses the connection and the simulation.
    std::unique_ptr<ISimulationControl> m_pSimulation;
    std::unique_ptr<IOnlineEngine> m_pOnline;
    std::unique_ptr<IDeviceLink> m_pConnection;
    CVyArchive m_arcParked;

private:
    // Engine, connection and simulation, in that order (the listener told first).
    void DeleteRuntime();
    // Tells the listener that the simulation goes (nothing without one).
    void NotifySimulationDeleting();
    // Tells the listener that the slot's objects go (nothing without one or when the
    // slot has none).
    void NotifyReleasing();
    bool m_bRebuilding = false;

    CSimulationDropListener* m_pDropListener = nullptr;
    // Copies the parked device into the caller's current section as it stands.
    void WriteParkedText(CVyArchive& arc);
};
