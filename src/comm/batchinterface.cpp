// The interface settings of a batch line.
#include "comm/batchinterface.h"

#include "appcore/ipaddress.h"
#include "comm/interfacesettings.h"
#include "project/batchrun.h"

// Copies a checked batch line into an interface settings record, narrowing the numbers to its
// field types and leaving fields not set here as they were.
void ApplyBatchLine(const CBatchLine& line, CInterfaceSettings& settings)
{
    settings.m_bFront = 0;
    settings.m_nPort = static_cast<int16_t>(line.m_nPort);
    settings.m_nParity = static_cast<int16_t>(line.m_nParity);
    settings.m_lBaudrate = static_cast<int32_t>(line.m_lBaudrate);
    settings.m_nAddress = static_cast<int16_t>(line.m_nAddress);
    CIpAddress ip;
    ip.Parse(line.m_strIpAddress.c_str());
    // The record holds the address as one packed number, so the text is parsed first.
    settings.m_dwIpAddress = ip.GetPacked();
    settings.m_nPortAddress = static_cast<uint16_t>(line.m_nTcpPort);
    settings.m_bDownloadComPara = line.m_bDownloadComPara ? 1 : 0;
    settings.m_bDownloadXcorrPara = line.m_bDownloadXcorrPara ? 1 : 0;
}
