// The CSV logging commands' columns by device type.
#include "project/loggercolumns.h"

SLoggerColumns SLoggerColumns::For(int nType, unsigned nId)
{
    // The families with columns of their own log their one controller in logger 0.
    if (nType >= 1010 && nType <= 1999)
        return {0, ";Analogwert 1;Digitalwert 1", 1, 1};
    switch (nType) {
    case 42:
    case 43:
        return {0, ";Xeff;Min;Max;Out;Inp1;Lim1", 5, 1};
    case 22:
        return {0, ";Xeff;Min;Max;Out;Inp1;Inp2;Lim1;Lim2;Lim3", 6, 3};
    case 23:
        return {0, ";LC;Xeff;Out;Inp1;Inp2;Lim1;Lim2;Lim3", 5, 3};
    case 48:
    case 50:
        return {0, ";Xeff;Min;Max;Out;Inp1;Lim1;Lim2;Lim3", 5, 3};
    default:
        break;
    }
    if (nId == ID_LOGGER_DEVICE)
        return {0, ";Weff;Xeff;Ypid;Fail;Coff;Man;Lim1;Lim2;Lim3", 3, 6};
    return {static_cast<int>(nId - ID_LOGGER_CHANNEL_FIRST), ";Weff;Xeff;Ypid;Fail;Coff;Man", 3, 3};
}

int SLoggerColumns::CheckedLogger(unsigned nId)
{
    return nId == ID_LOGGER_DEVICE ? 0 : static_cast<int>(nId - ID_LOGGER_CHANNEL_FIRST);
}
