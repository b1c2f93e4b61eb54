// The product data of the device support: the file stems of every type's support
// files and the installed-version lists that several types share.
// Constant tables; any thread.
#pragma once

#include <span>

namespace supporttable {

// Stems of one type's support files. A null stem means the type has no such file.
struct SSupportStems
{
    int nType;
    const char* pszDevServer; // "DT" + stem + vv + ".vkl"
    const char* pszSimServer; // "DS" + stem + vv + ".vkl"
    const char* pszDesc;      // "MT" + stem + vv + ".vkm"
    const char* pszText;      // "RS" + stem + "H.vkr" / "L.vkr"
    const char* pszEddiModel; // model folder of the description data file
    const char* pszEddi;      // file stem of the description data file ("DL" + stem)
    const char* pszHelp;      // help stem ("MT" + description stem for most families)
};

// The stems of a type; null for a type without device support (15, 33, 34, unknown).
const SSupportStems* FindStems(int type);

// Whether a type has device help: it has a help stem and is not of a family without
// device help (Qv800, QV98, Hlm, QV108; the others without a help stem have none).
bool HasDeviceHelp(int type);

// Number of installed-version lists (one per family; several types share some).
inline constexpr int kListCount = 60;
// The list of a type: 0 .. kListCount-1, or -1 for a type without one.
int ListIndex(int type);
// The first type a list serves (its probe uses that type's stems).
int ListType(int index);

} // namespace supporttable
