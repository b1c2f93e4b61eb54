// CSimulationView: the base of the family simulation views. Every 100 ms it passes the
// simulation's status text to its frame and, under the simulation's lock, shows the
// panel image when it changed (ShowPanelElements), then lets the family read the
// operator's inputs into the input image and show readouts and indicators. It offers
// the run, pause and turbo commands and paints the tiled background.
//
// GUI thread only. m_pSimulation is borrowed: the frame sets it through CreatePanels
// and takes it away with DropSimulation before the simulation is deleted; after that
// the view and its children never touch it again.
#pragma once

#include "comm/ticktimer.h"
#include "sim/tiledbackground.h"
#include "ui/scrollview.h"

#include <QBasicTimer>
#include <QPointer>

#include <string>
#include <vector>

class CSimulation;

// The simulation's status text to the frame: wParam 3, lParam a const std::string*
// valid during the call.
inline constexpr uint32_t WM_SIM_STATUS = 0x84D;
// The background bitmap of the simulation window in the UI language library.
inline constexpr unsigned IDB_SIM_BACKGROUND = 201;

class CSimulationView : public CScrollView
{
    DECLARE_DYNCREATE(CSimulationView)

public:
    static constexpr int kTickMs = 100;

    explicit CSimulationView(QWidget* pParent = nullptr);
    ~CSimulationView() override;

    // The family operations (the base does nothing; CreatePanels answers false).
    virtual bool CreatePanels(CSimulation* pSimulation);
    virtual void ShowPanelElements() {}
    virtual void ReadInputs() {}
    virtual void UpdateIndicators() {}
    virtual void UpdateReadouts() {}

    void OnInitialUpdate() override;
    // On activation the faceplates take their palettes (nothing to do on a true-colour
    // display, kept for the families' sake).
    void OnActivateView(bool bActivate);
    // Stops the tick and clears every pointer to the simulation in the view and its
    // children (faceplates, and what the family clears in OnDropSimulation).
    void DropSimulation();
    // One tick of the timer (also called by tests).
    void OnTick();

    int m_bFirstShow = 0;
    int m_nDeviceType = -1;
    CSimulation* m_pSimulation = nullptr;
    CTiledBackground m_background;
    CTickTimer m_readoutWatch;

protected:
    // Stores the simulation and its device type (the families' first step of CreatePanels).
    void AttachSimulation(CSimulation* pSimulation);
    // The family lets go of what it holds of the simulation.
    virtual void OnDropSimulation() {}
    void OnDraw(QPainter* pDC) override;
    void timerEvent(QTimerEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    // The frame that takes the status text (the parent frame, else a parent that takes
    // messages; null: none), looked up again when the chain of parents changed.
    CWndMessageTarget* StatusTarget();

    QBasicTimer m_timer;
    std::string m_strStatus;
    std::vector<QPointer<QWidget>> m_statusChain;
    CWndMessageTarget* m_pStatusTarget = nullptr;
    bool m_bStatusTargetKnown = false;
};
