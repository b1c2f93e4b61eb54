// Registration of the device communication at the project document's seam.
#include "app/commsetup.h"

#include "comm/deviceconnectionmodbus.h"
#include "comm/tolvane.h"
#include "devmodel/paramset.h"
#include "project/runtimefactory.h"

#include <cstdio>

bool InstallCommunication()
{
    CRuntimeFactory::CConnectionOps ops;
    ops.create = [](CRuntimeFactory::EConnection kind, CParamSet& set) -> CRuntimeHandle<CDeviceConnection> {
        if (kind != CRuntimeFactory::EConnection::Modbus)
            return NoRuntimeObject<CDeviceConnection>(); // the ISO 1745 driver is not part of this build yet
        auto* conn = new CDeviceConnectionModbus();
        conn->SetParamSet(&set);
        return CRuntimeHandle<CDeviceConnection>(conn, [](CDeviceConnection* p) {
            if (g_pConnection == p)
                g_pConnection = nullptr;
            delete p;
        });
    };
    ops.setCurrent = [](CDeviceConnection* conn) { g_pConnection = conn; };
    ops.loadInterfaceSettings = [](const CDeviceType& device) { LoadCurrentInterface(device); };
    ops.bind = [](CDeviceConnection& conn, CParamSet* set) { conn.SetParamSet(set); };
    ops.identify = [](CDeviceConnection& conn, CDeviceType& found, bool bAny) {
        return conn.IdentifyDevice(&found, bAny);
    };
    ops.readAll = [](CDeviceConnection& conn, CParamSet& set) { return conn.ReadAll(&set); };
    ops.writeAll = [](CDeviceConnection& conn, CParamSet& set, CParamSet* ref) { return conn.WriteAll(&set, ref); };
    ops.readLockState = [](CDeviceConnection& conn, int16_t* state) { return conn.ReadLockState(state); };
    ops.sendAccessCode = [](CDeviceConnection& conn, const std::string& code) { return conn.SendAccessCode(code); };
    ops.restoreLock = [](CDeviceConnection& conn) { return conn.RestoreLock(); };
    ops.currentInterface = [](int& port, bool& front) {
        port = g_InterfaceSettings.m_nPort;
        front = g_InterfaceSettings.m_bFront != 0;
    };
    CRuntimeFactory::SetConnectionOps(std::move(ops));
    if (!tolvane::Bind()) {
        std::fprintf(stderr, "Orvandel: %s\n", tolvane::BindError().c_str());
        return false;
    }
    return true;
}
