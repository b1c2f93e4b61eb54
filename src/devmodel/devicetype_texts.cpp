// CDeviceType display texts: the type name by edition and one text per option field
// by family and value, all resource strings of the user-interface library.
#include "devmodel/devicetype.h"

#include "appcore/uilibrary.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/modeltable.h"

namespace {

// The first match wins. A result of 0 means no name, and the caller then leaves its placeholder in
// place.
unsigned FindName(std::span<const modeltable::SNameRow> rows, int type)
{
    for (const auto& row : rows)
        if (row.nType == type)
            return row.nId;
    return 0;
}

} // namespace

// Puts a placeholder in each slot, then overwrites those whose name or option value leads to a
// resource string. m_bIsHlm must already match m_nType, or the Hlm texts are wrongly skipped or
// shown.
void CDeviceType::UpdateTexts(bool alternative)
{
    for (auto& text : m_strDisplayTexts)
        text = "???";

    unsigned nameId = 0;
    if (devopt::EditionVkm400())
        nameId = FindName(modeltable::NamesVkm400(), m_nType);
    else if (devopt::EditionTx38())
        nameId = FindName(modeltable::NamesTx38(), m_nType);
    else if (devopt::EditionPardell())
        nameId = FindName(modeltable::NamesPardell(), m_nType);
    else if (devopt::EditionBrisa()) {
        if (alternative || (m_nType != TYPE_QV45 && m_nType != TYPE_LP45))
            nameId = FindName(modeltable::NamesBrisa(), m_nType);
    } else if (const modeltable::SModel* model = modeltable::FindModel(m_nType))
        nameId = model->nNameId;
    if (nameId != 0)
        if (auto text = FindResString(nameId))
            m_strDisplayTexts[DT_TYPE] = *text;

    const modeltable::EFamilyKind family = modeltable::OptionFamily(*this);

    // Indexed by a row's nText, so the order must follow the DT_ constants.
    const int values[DT_COUNT] = {0,          m_nConnector, m_nPower,   m_nBus,    m_nInput,  m_nOutput, m_nOption,
                                  m_nHlmOut2, m_nHlmOut3,   m_nHlmOut4, m_nHlmIn1, m_nHlmIn2, m_nHlmIn3, m_nSwOption};
    // Versions up to 2 form class 1, later ones class 2; a row with nOpVersion 0 serves both.
    const int versionClass = m_nOpVersion > 2 ? 2 : 1;
    for (const auto& row : modeltable::OptionTexts()) {
        if (row.eFamily != family || (row.nOpVersion != 0 && row.nOpVersion != versionClass))
            continue;
        if (row.nText >= DT_HLM_OUT2 && row.nText <= DT_HLM_IN3 && !m_bIsHlm)
            continue;
        const int value = values[row.nText];
        // With nFirst 1 and nCount 3, value 2 takes string nId + 1, while value 4 is outside the
        // row.
        if (value < row.nFirst || value >= row.nFirst + row.nCount)
            continue;
        if (auto text = FindResString(row.nId + static_cast<unsigned>(value - row.nFirst)))
            m_strDisplayTexts[static_cast<size_t>(row.nText)] = *text;
    }
}
