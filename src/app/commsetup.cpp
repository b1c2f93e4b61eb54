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
    CRuntimeFactory::SetConnectionOps(std::move(ops));
    if (!tolvane::Bind()) {
        std::fprintf(stderr, "Orvandel: %s\n", tolvane::BindError().c_str());
        return false;
    }
    return true;
}
