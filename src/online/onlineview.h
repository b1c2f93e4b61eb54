// COnlineView: the base of the views of the online frames: a form view that knows the
// device's online engine, the parameter set it looks its entries up in and the project
// set, and formats measured values with the no-value markers of the online data.
//
// GUI thread only. The engine and both sets are borrowed: the project's device slot owns
// them and outlives the frame. The view is refreshed by the engine's broadcasts as an
// IRefreshWindow; the engine's view list recognises it as gone by its target id.
#pragma once

#include "ui/refreshwindow.h"
#include "ui/view.h"

#include <string>

class IOnlineEngine;
class CParamSet;

class COnlineView : public CView, public IRefreshWindow
{
public:
    // The dialog templates of the views: both hold the grid control 1166.
    enum : unsigned { IDD_OPERATION_VIEW = 251, IDD_DIAG_TABLE = 242 };
    static constexpr unsigned kGridId = 1166;

    explicit COnlineView(unsigned nTemplateId);
    ~COnlineView() override;

    // Set-up by the frame after its creation; empty here.
    virtual void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet);

    // "OFF", "FAIL" or the number in the user's decimal separator (see opformat).
    static void FormatValue(std::string& text, float value, int precision);

    // IRefreshWindow
    platform::TargetId GetRefreshTargetId() const override { return GetTargetId(); }
    intptr_t SendRefreshMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        return SendMessage(msg, wParam, lParam);
    }

    unsigned GetTemplateId() const { return m_nTemplateId; }

    CParamSet* m_pShownSet = nullptr;
    IOnlineEngine* m_pOnline = nullptr;
    CParamSet* m_pProjectSet = nullptr;

private:
    unsigned m_nTemplateId;
};
