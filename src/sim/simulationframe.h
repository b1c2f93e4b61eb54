// CSimulationFrame: the child window in which the user watches and operates a simulated
// device: one family view over the device's simulation, a toolbar (none for the Qv108
// family), a status bar with the simulation's state, the menus of the device family, the
// plant commands and help. The family view, frame name, icon and menus follow from the
// device type number (KindOf).
//
// GUI thread only. m_pSimulation is borrowed from the project's device slot: the document
// sets it before the frame is created, and takes it away through DropSimulation before
// the slot deletes the simulation; the frame also lets go of it when its window is
// destroyed. Hiding the frame or a cancelled close keep it. m_pView is a QPointer: null
// once the view is gone.
#pragma once

#include "project/projectframe.h"
#include "project/simulationframehook.h"
#include "ui/mdichildwndx.h"

#include <QPointer>

#include <string>
#include <vector>

class CComboToolBar;
class CCommStatusBar;
class CSimulation;
class CSimulationView;

class CSimulationFrame : public CMDIChildWndX, public CProjectFrameHook, public CSimulationFrameHook
{
    DECLARE_DYNCREATE(CSimulationFrame)
public:
    static constexpr const char* kClassName = "WndCls:Vaskora:SimulationFrame";
    static constexpr unsigned kTitle = 62892;
    static constexpr unsigned kTitleDevice = 62884;
    static constexpr unsigned kToolBarPlantLibrary = 407;
    static constexpr unsigned kToolBarBuiltInPlant = 408;
    static constexpr unsigned kHelpTopic = 1058;
    static constexpr unsigned kHelpTopicModular = 1059;
    // Commands: plant model, disturbances, help.
    enum : unsigned { ID_SIM_PLANT = 32970, ID_SIM_DISTURBANCE = 32803, ID_SIM_HELP = 32895 };

    // One menu merge: position, menu resource, submenu.
    struct SMerge
    {
        int nWhere;
        unsigned nMenu;
        int nSub;
        bool operator==(const SMerge&) const = default;
    };
    // What a device type number gives the frame (with the options as they are now): the
    // frame name (empty: the base name stays), the family view's class, icon and merges.
    struct SKind
    {
        std::string strFrameName;
        std::string strViewClass;
        unsigned nIcon;
        std::vector<SMerge> merges;
    };
    static SKind KindOf(int nDeviceType);

    CSimulationFrame();
    ~CSimulationFrame() override;

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    void OnUpdateFrameTitle(bool bAddToTitle) override;
    void OnFrameClose() override;
    int OnFrameCreate(CCreateContext* pContext) override;
    void OnFrameDestroy() override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    // CProjectFrameHook: the current slot's simulation and the device index.
    void PrepareFrame(CVaskoraDoc& doc, unsigned nCommand, int nChannel) override;
    // CSimulationFrameHook: the frame and its view let go of the simulation.
    void DropSimulation() override;
    const ISimulationControl* GetShownSimulation() const override;

    // The device type number of the simulation's device (of the prepared set without a
    // simulation; 0 without either).
    int GetDeviceType() const;
    unsigned GetHelpTopic() const;
    // The plant command: a simulation and a device type other than 4; with the built-in
    // plant its models must have been built (the simulation started on it).
    bool IsPlantCommandEnabled() const;
    // The check mark of the disturbance command: the first channel's disturbance is on.
    bool IsDisturbanceActive() const;
    CComboToolBar* GetToolBar() const { return m_pToolBar; }
    CCommStatusBar* GetStatusBar() const { return m_pStatusBar; }
    CSimulationView* GetView() const { return m_pView.data(); }

    // Named as the frame's members: the status bar and toolbar widgets belong to the
    // frame through Qt's parent chain.
    CCommStatusBar* m_pStatusBar = nullptr;
    CComboToolBar* m_pToolBar = nullptr;
    QPointer<CSimulationView> m_pView;
    CSimulation* m_pSimulation = nullptr;
    int m_nDeviceIndex = 0;

private:
    void OnSimulationHelp();
    void OnPlantDialog();
    void OnDisturbanceDialog();
    // Runs the built-in plant's settings dialog in the mode on the simulation's models;
    // true after OK.
    bool RunPlantSettings(bool bDisturbance);
    bool HasBuiltInPlant() const;

    // The device type of the prepared set, for a frame whose simulation has no device.
    int m_nPreparedType = 0;
    bool m_bPreparedQv108 = false;
    bool m_bPreparedModular = false;
};
