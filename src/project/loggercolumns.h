// SLoggerColumns: which CSV logger of the online engine a logging command switches, and
// the header and value counts the log is opened with, by the device type.
#pragma once

struct SLoggerColumns
{
    // The logging commands: one for the device (32928), then one per channel.
    enum : unsigned { ID_LOGGER_DEVICE = 32928, ID_LOGGER_CHANNEL_FIRST = 32929, ID_LOGGER_LAST = 32958 };

    int m_nLogger = 0;
    const char* m_pszHeader = "";
    int m_nAnalog = 0;
    int m_nDigital = 0;

    // The columns of command nId for a device of type nType.
    static SLoggerColumns For(int nType, unsigned nId);
    // The logger whose state the command's check mark shows.
    static int CheckedLogger(unsigned nId);
};
