// CEthernetTypeDlg: the choice of a device's Ethernet variant (standard Ethernet or
// Modbus TCP); preselected variant in, chosen variant out.
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

class CDataComboBox;

enum : unsigned { IDD_ETHERNET_TYPE = 303 };
enum : int {
    IDC_ETHERNET_TYPE_COMBO = 1161,
    IDC_ETHERNET_TYPE_LABEL = 4001,
};

class CEthernetTypeDlg : public CDialog
{
public:
    explicit CEthernetTypeDlg(QWidget* pParent = nullptr);

    CDataComboBox* m_combo = nullptr;
    int m_nType = 0; // 0 standard Ethernet, 1 Modbus TCP

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};
