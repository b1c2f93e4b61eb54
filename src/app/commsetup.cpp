// Registration of the device communication at the project document's seam.
#include "app/commsetup.h"

#include "comm/deviceconnectioniso1745.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/tolvane.h"
#include "devmodel/paramset.h"
#include "project/runtimefactory.h"

#include <cstdio>

namespace {

// The program-wide side of the communication: the current connection and the current
// interface settings.
class CConnectionEnvironment : public IConnectionEnvironment
{
public:
    // The cast gives null for a link that is no CDeviceConnection, as for a null link, so either
    // one clears g_pConnection.
    void SetCurrent(IDeviceLink* pLink) override { g_pConnection = dynamic_cast<CDeviceConnection*>(pLink); }
    void LoadInterfaceSettings(const CDeviceType& device) override { LoadCurrentInterface(device); }
    void GetCurrentInterface(int& nPort, bool& bFront) const override
    {
        nPort = g_InterfaceSettings.m_nPort;
        bFront = g_InterfaceSettings.m_bFront != 0;
    }
    int GetModuleIndex() const override { return g_InterfaceSettings.m_nModuleIndex; }
    // The index is narrowed to 16 bits, so only values from -32768 to 32767 are kept unchanged.
    void SetModuleIndex(int nIndex) override { g_InterfaceSettings.m_nModuleIndex = static_cast<int16_t>(nIndex); }
    // A snapshot by value: later changes to g_InterfaceSettings do not reach it, and
    // RestoreInterface can copy it back whole.
    class CSaved : public CSavedInterface
    {
    public:
        explicit CSaved(const CInterfaceSettings& s) : m_settings(s) {}
        CInterfaceSettings m_settings;
    };
    std::unique_ptr<CSavedInterface> SaveInterface() const override
    {
        return std::make_unique<CSaved>(g_InterfaceSettings);
    }
    void RestoreInterface(const CSavedInterface& saved) override
    {
        // A snapshot of another class fails the cast and leaves the current settings as they are.
        if (const auto* s = dynamic_cast<const CSaved*>(&saved))
            g_InterfaceSettings = s->m_settings;
    }
};

} // namespace

bool InstallCommunication()
{
    CRuntimeFactory::SetConnectionFactory(
        [](CRuntimeFactory::EConnection kind, CParamSet& set) -> std::unique_ptr<IDeviceLink> {
            std::unique_ptr<CDeviceConnection> conn;
            if (kind == CRuntimeFactory::EConnection::Iso1745)
                conn = std::make_unique<CDeviceConnectionIso1745>(); // loads its library on first use
            else if (kind == CRuntimeFactory::EConnection::Modbus)
                conn = std::make_unique<CDeviceConnectionModbus>();
            else
                return nullptr;
            // The parameter set is attached before the connection is handed out; a kind without a
            // class has already returned null above.
            conn->SetParamSet(&set);
            return conn;
        });
    // Factory and environment are registered before the binding is tried, so both stay in place
    // even when this function returns false.
    CRuntimeFactory::SetConnectionEnvironment(std::make_unique<CConnectionEnvironment>());
    if (!tolvane::Bind()) {
        std::fprintf(stderr, "Orvandel: %s\n", tolvane::BindError().c_str());
        return false;
    }
    return true;
}
