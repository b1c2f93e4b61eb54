// COnlineView: the sets and engine of an online view and the shared value format.
#include "online/onlineview.h"

#include "appcore/locstring.h"
#include "online/operationformat.h"

COnlineView::COnlineView(unsigned nTemplateId) : m_nTemplateId(nTemplateId) {}

COnlineView::~COnlineView() = default;

void COnlineView::Attach(IOnlineEngine*, CParamSet*, CParamSet*) {}

void COnlineView::FormatValue(std::string& text, float value, int precision)
{
    // The decimal separator of the person's locale, as every shown number.
    CLocString separator;
    separator.ReadDecimalSeparator(0);
    text = opformat::FormatValue(value, precision, separator.GetSeparator());
}
