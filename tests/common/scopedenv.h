// Sets an environment variable (nullptr: removes it) until the end of the scope, then puts
// back what was there before.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class CScopedEnv
{
public:
    CScopedEnv(const char* name, const char* value) : m_strName(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CScopedEnv()
    {
        if (m_old)
            setenv(m_strName.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_strName.c_str());
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_strName;
    std::optional<std::string> m_old;
};
