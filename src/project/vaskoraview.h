// CVaskoraView: the plain view of the anchor frame. After the document's initial update
// it hands the main window to the server links of the current device's parameter set
// and simulation.
// GUI thread only.
#pragma once

#include "ui/view.h"

class CVaskoraView : public CView
{
    DECLARE_DYNCREATE(CVaskoraView)
public:
    CVaskoraView();
    void OnInitialUpdate() override;
};
