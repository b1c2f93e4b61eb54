// The maker's product data behind the device descriptor: models per type number,
// order-code prefixes, default codes, software-article codes and ranges, module and
// coupler codes, identification texts, display-text ids and the partner schemes.
// All of it lives in modeltable.cpp; code elsewhere only reads these tables.
//
// Constant tables; any thread.
#pragma once

#include <span>
#include <vector>

class CDeviceType;

namespace modeltable {

// Condition under which a row applies or yields a type.
enum ECondition {
    COND_NONE = 0,
    COND_CUSTOMER_VARIANT, // customer-variant marker file
    COND_PARDELL,          // Pardell edition
    COND_CORIEL,           // Coriel edition
    COND_ISO_14_OR_19,     // type 14 when enabled and the current type is not 19, else 19
};

// One type of the catalogue.
struct SModel
{
    int nType;
    const char* pszModel;       // model name (profile and log texts)
    int nSwitch;                // device switch index in the options object, -1 none
    const char* pszDefaultCode; // default order code, nullptr: none
    const char* pszBrisaCode;   // Brisa edition's default code, nullptr: the normal one
    const char* pszSwArticle;   // software-article text (followed by "%02d" of the version)
    unsigned nNameId;           // resource string of the type name (other editions), 0 none
};

// A model-prefix row of order-code decoding, tried in table order.
struct SPrefixRow
{
    const char* pszPrefix; // compared on its own length
    int nType;
    int nRefinePos; // -1, or a position whose character must be cRefine
    char cRefine;
    const char* pszEnding; // nullptr, or the code's last two characters
    ECondition eCondition; // the row gives 99 when its edition switch is off
};

// Software-article forms (types 5 and 27).
struct SArticleRange
{
    long nFirst;
    long nLast;
    int nType;
};
struct SArticleCode
{
    int nType;
    int nInput;
    int nBus;
    const char* pszCode; // "XX XX XXX"
};

// Sinta modules: three-digit module code at positions 9-11.
struct SModuleCode
{
    int nType;
    const char* pszCode;
};
// Brisa edition: "JR58" codes, positions 4-6 as a number.
struct SJrRange
{
    int nFirst;
    int nLast;
    int nType;
};

// Type refinement by the nameplate's order code.
struct SNameplateRow
{
    const char* pszPrefix;
    int nType;
    int nRefinePos; // -1 or the position whose character must be cRefine
    char cRefine;
    const char* pszEnding;
    ECondition eCondition;
};

// ISO 1745 identification: device code -> type, bus and fixed order code.
struct SIsoCode
{
    int nCode;
    int nType;
    int nBus;
    int nOpVersionAdd;
    const char* pszCode;
};

// Type names of one edition.
struct SNameRow
{
    int nType;
    unsigned nId;
};

// Option display texts: family kind, field, first value, count, id of the first text.
enum EFamilyKind {
    FK_ORSOLAN,
    FK_QV50,
    FK_QV90,
    FK_NPX,
    FK_QV98,
    FK_QV108,
    FK_QV800,
    FK_HLM,
    FK_SINTA_MODULE,    // the couplers: the bus is the coupler's own
    FK_SINTA_IO_MODULE, // the modules on a coupler's system bus
    FK_SINTA_LINE,
    FK_ORDINARY
};
struct SOptionText
{
    EFamilyKind eFamily;
    int nText;  // EDisplayText index 1..13
    int nFirst; // first option value with a text
    int nCount;
    unsigned nId;   // id of the text for nFirst; the next values follow
    int nOpVersion; // 0 any, 1 only up to version 2, 2 only above version 2
};

// Partner order-code conversion rows: template, prefixes and copied positions.
struct SCopy
{
    int nFrom;
    int nTo;
    char cMin;              // smallest allowed character ('0' for digits)
    char cMax;              // largest allowed digit
    const char* pszLetters; // letters copied unchanged where the scheme allows them
};
struct SPartnerRow
{
    const char* pszPrefix;   // prefix of the input (upper case)
    const char* pszTemplate; // result template
    SCopy copies[10];
    int nCopies;
};

std::span<const SModel> Models();
const SModel* FindModel(int type);
std::span<const SPrefixRow> PrefixRows();
std::span<const SArticleRange> ArticleRanges();
std::span<const SArticleCode> ArticleCodes();
// Orsolan modular: suffix after the family prefix by input 2, 6, 7, other (3).
const char* OrsolanSuffix(int input);
extern const char* const kOrsolanPrefix;
extern const char* const kCorielPrefix;
extern const char* const kSintaPrefix;
extern const char* const kJrPrefix;
std::span<const SModuleCode> ModuleCodes();
std::span<const SJrRange> JrRanges();
std::span<const SNameplateRow> NameplateRows();
std::span<const SIsoCode> IsoCodes();
extern const char* const kIsoPlaceholderCode;
// Leading two digits of the maker's software-article numbers.
extern const char* const kArticleLead;
// Raw nameplate texts of the two OEM Hlm schemes.
extern const char* const kHlmOemPrefix1;
extern const char* const kHlmOemPrefix2;
// Nameplate software-code templates.
extern const char* const kSwArticleTemplate;
extern const char* const kSwTemplate5053;
// Software-code texts of devices without their own article.
extern const char* const kSoftControllerSwCode;
extern const char* const kCouplerSwCode;
extern const char* const kModuleSwCode;
extern const char* const kNoTypeSwCode;
extern const char* const kIsoSwFormat;
// Type names per edition.
std::span<const SNameRow> NamesVkm400();
std::span<const SNameRow> NamesTx38();
std::span<const SNameRow> NamesPardell();
std::span<const SNameRow> NamesBrisa();
std::span<const SOptionText> OptionTexts();
// The option-text family of a descriptor (by its family flags).
EFamilyKind OptionFamily(const ::CDeviceType& device);
// The device types offered by the device-type selection, in the edition's order: three
// editions offer a short list of their own models, the others the whole catalogue.
std::vector<int> SelectionTypes();
// Resource string for a type without a default code.
constexpr unsigned kNoDefaultCodeId = 62457;
// Partner schemes.
std::span<const SPartnerRow> OemTo();
std::span<const SPartnerRow> OemFrom();
std::span<const SPartnerRow> ArticleTo();
std::span<const SPartnerRow> ArticleFrom();
std::span<const SPartnerRow> ZphTo();
std::span<const SPartnerRow> ZphFrom();
std::span<const SPartnerRow> CustomerTo();
std::span<const SPartnerRow> CustomerFrom();
extern const char* const kOemDefault;
extern const char* const kOwnDefaultFromOem;
extern const char* const kArticleDefault;
extern const char* const kOwnDefaultFromArticle;
extern const char* const kZphDefault;
extern const char* const kOwnDefaultFromZph;

} // namespace modeltable
