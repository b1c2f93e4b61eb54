// CProjectCore: the slot, open and description lists and the current device.
#include "project/projectcore.h"

#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/projectids.h"

#include <algorithm>
#include <ctime>

// Keeps the project's device slots and a set of borrowed pointers to the current slot's objects,
// which views and commands read directly. Selecting a device moves its slot to the front of a
// short open list, parks slots that fell out of it, opens the chosen one and only then refreshes
// the pointers. Deletion clears the pointers before the slot is destroyed, and slots report back
// through the drop listener when they release their objects. The slot and description lists run in
// parallel, so both must change together.
CProjectCore::CProjectCore() = default;

// The slots hold this object as their drop listener, so they are deleted while its members still
// exist. Overrides in a derived class are no longer reached here; a class that needs those
// callbacks must remove the devices in its own destructor.
CProjectCore::~CProjectCore()
{
    RemoveAllDevices();
}

CProjectDevice* CProjectCore::GetDevice(int i) const
{
    return i >= 0 && i < GetDeviceCount() ? m_arrDevices[static_cast<size_t>(i)].get() : nullptr;
}

// Compares addresses only and never reads through pSet, so a caller may ask about a pointer whose
// set has already been deleted.
bool CProjectCore::HoldsParamSet(const CParamSet* pSet) const
{
    if (!pSet)
        return false;
    for (const auto& pSlot : m_arrDevices)
        if (pSlot && pSlot->GetParamSet() == pSet)
            return true;
    return false;
}

int CProjectCore::AppendDevice(std::unique_ptr<CProjectDevice> pSlot)
{
    // The description is taken before the slot is moved into the list, since pSlot is null
    // afterwards.
    std::string description = " ";
    if (const CParamSet* pSet = pSlot ? pSlot->GetParamSet() : nullptr)
        description = pSet->m_strDescription.substr(0, kDescriptionLength);
    if (pSlot)
        pSlot->SetDropListener(this);
    m_arrDevices.push_back(std::move(pSlot));
    m_arrDescriptions.push_back(description);
    return GetDeviceCount() - 1;
}

// Must run while the slot still returns its old parameter set, because the main pointer is
// recognised by comparing with it. m_pDevice and m_nDevice stay, as the slot itself lives on and
// can be made current again.
void CProjectCore::OnSlotReleasing(CProjectDevice* pSlot)
{
    if (!pSlot)
        return;
    if (m_pMainParamSet && m_pMainParamSet == pSlot->GetParamSet())
        m_pMainParamSet = nullptr;
    if (pSlot != m_pDevice)
        return;
    m_pParamSet = nullptr;
    m_pRefParamSet = nullptr;
    m_pSimulation = nullptr;
    m_pConnection = nullptr;
    m_pOnline = nullptr;
}

bool CProjectCore::IsRebuildingDevice() const
{
    for (const auto& pSlot : m_arrDevices)
        if (pSlot && pSlot->IsRebuilding())
            return true;
    return false;
}

void CProjectCore::ClearCurrent()
{
    m_pDevice = nullptr;
    m_nDevice = 0;
    m_pParamSet = nullptr;
    m_pRefParamSet = nullptr;
    m_pMainParamSet = nullptr;
    m_pSimulation = nullptr;
    m_pConnection = nullptr;
    m_pOnline = nullptr;
}

// Expects a valid index; the callers check it. A null is appended for the entry taken from the
// open list, so its length stays the same: A, B, C, D without B becomes A, C, D, null.
void CProjectCore::EraseSlot(int i)
{
    CProjectDevice* pSlot = GetDevice(i);
    const auto it = std::find(m_arrOpenDevices.begin(), m_arrOpenDevices.end(), pSlot);
    if (it != m_arrOpenDevices.end()) {
        m_arrOpenDevices.erase(it);
        m_arrOpenDevices.push_back(nullptr);
    }
    if (pSlot == m_pDevice)
        ClearCurrent();
    if (i == 0)
        m_pMainParamSet = nullptr;
    m_arrDevices.erase(m_arrDevices.begin() + i);
    if (static_cast<size_t>(i) < m_arrDescriptions.size())
        m_arrDescriptions.erase(m_arrDescriptions.begin() + i);
}

void CProjectCore::DeleteDevice(int i)
{
    // A slot that is being rebuilt stays: its rebuild is still on the stack.
    if (!GetDevice(i) || GetDevice(i)->IsRebuilding())
        return;
    // Null when the current slot itself is deleted, which leads to device 0 below. Otherwise the
    // pointer identifies the slot after its index may have changed.
    CProjectDevice* pCurrent = GetDevice(i) == m_pDevice ? nullptr : m_pDevice;
    EraseSlot(i);
    if (m_arrDevices.empty()) {
        ClearCurrent();
        return;
    }
    CProjectDevice* pFirst = m_arrDevices.front().get();
    if (i == 0)
        m_pMainParamSet = pFirst->GetParamSet();
    if (!pCurrent) {
        // Opening comes first because SetCurrentDevice copies the slot's object pointers as they
        // are at that moment.
        if (pFirst->m_nState != CProjectDevice::kOpen)
            pFirst->SetOpen(true);
        SetCurrentDevice(0);
        return;
    }
    // Slots behind the deleted one moved down by one.
    const auto cur =
        std::find_if(m_arrDevices.begin(), m_arrDevices.end(), [&](const auto& p) { return p.get() == pCurrent; });
    // With slots 0 to 3 and slot 3 current, deleting slot 1 makes the current index 2; the call
    // also renews the index kept in the parameter set.
    SetCurrentDevice(static_cast<int>(cur - m_arrDevices.begin()));
}

void CProjectCore::RemoveAllDevices()
{
    // Clearing first and erasing directly, rather than through DeleteDevice, keeps device 0 from
    // being opened and selected again on the way. Working from the back leaves slot 0 until last.
    ClearCurrent();
    while (!m_arrDevices.empty())
        EraseSlot(GetDeviceCount() - 1);
    m_arrDescriptions.clear();
    m_arrOpenDevices.clear();
}

void CProjectCore::SetCurrentDevice(int i)
{
    CProjectDevice* pSlot = GetDevice(i);
    if (!pSlot)
        return;
    m_nDevice = i;
    m_pDevice = pSlot;
    m_pConnection = pSlot->GetConnection();
    CRuntimeFactory::Environment().SetCurrent(m_pConnection);
    m_pOnline = pSlot->GetOnline();
    m_pParamSet = pSlot->GetParamSet();
    m_pRefParamSet = pSlot->GetRefParamSet();
    m_pSimulation = pSlot->GetSimulation();
    if (m_pParamSet)
        m_pParamSet->m_nDeviceIndex = i;
    if (i == 0)
        m_pMainParamSet = m_pParamSet;
}

bool CProjectCore::IsInOpenList(const CProjectDevice* pSlot) const
{
    return std::find(m_arrOpenDevices.begin(), m_arrOpenDevices.end(), pSlot) != m_arrOpenDevices.end();
}

// Removing an earlier entry keeps each slot in the list once. The resize pads with null or drops
// the oldest: selecting E with D, C, B, A in the list gives E, D, C, B, and A can then be parked.
void CProjectCore::PutInFront(CProjectDevice* pSlot)
{
    const auto it = std::find(m_arrOpenDevices.begin(), m_arrOpenDevices.end(), pSlot);
    if (it != m_arrOpenDevices.end())
        m_arrOpenDevices.erase(it);
    m_arrOpenDevices.insert(m_arrOpenDevices.begin(), pSlot);
    m_arrOpenDevices.resize(kOpenListSize, nullptr);
}

void CProjectCore::SelectDevice(int i, bool bWindows)
{
    CProjectDevice* pSlot = GetDevice(i);
    if (!pSlot || m_bOnline || IsRebuildingDevice())
        return;
    // Every cached member stays on the previous device in this case.
    if (i == 0 && SelectMainWithWizard())
        return;
    PutInFront(pSlot);
    // Runs after PutInFront so that the list already reflects the new choice. Starting at 1 keeps
    // slot 0 open even when it is not in the list.
    for (int j = 1; j < GetDeviceCount(); ++j) {
        CProjectDevice* pOther = m_arrDevices[static_cast<size_t>(j)].get();
        if (pOther != pSlot && !IsInOpenList(pOther))
            pOther->SetOpen(false);
    }
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    if (bWindows)
        ShowProjectProgress();
    const int prev = pSlot->SetOpen(true);
    if (bWindows)
        sink.Close();
    // A slot that cannot be opened stays parked and does not become current (its
    // reason was shown).
    if (prev == CProjectDevice::kOpenFailed)
        return;
    // Has to follow SetOpen, so that the cached pointers are those of the opened slot, and precede
    // RebuildWindows, whose windows read them.
    SetCurrentDevice(i);
    if (bWindows)
        RebuildWindows(i);
    if (m_pMainParamSet)
        m_pMainParamSet->m_Device.SaveDefaults();
}

void CProjectCore::StampChangeTime()
{
    if (m_pParamSet)
        m_pParamSet->m_tChanged = std::time(nullptr);
}

bool CProjectCore::EnterProjectPassword(std::string&)
{
    return false;
}

std::string CProjectCore::CommandName(unsigned nCommand)
{
    if (nCommand == 0)
        return std::string();
    const std::string text = LoadResString(nCommand);
    // The string has the form "prompt\nname": "Reads the values\nRead" yields "Read".
    const size_t nl = text.find('\n');
    return nl == std::string::npos ? std::string() : text.substr(nl + 1);
}

bool CProjectCore::ShowProjectProgress(unsigned nCommand)
{
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    // A window that is already open keeps the caption and title of the operation that opened it.
    if (!sink.IsOpen()) {
        sink.SetCaption(CommandName(nCommand));
        sink.SetTitle(std::string());
    }
    return sink.Show(IDD_PROJECT_PROGRESS);
}
