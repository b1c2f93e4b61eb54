// CCopyChannelDlg: copies groups of configuration and parameter values of one channel of
// a multi-channel device to other channels. The groups are the items of the description
// sections "CONFIG" and "PARA" (of "COPY_CNF_CHANNEL_CONTR" and "COPY_PAR_CHANNEL_CONTR"
// for the modular family and the soft controller) whose sections are per channel.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pParamSet
// borrows the document's current set for the dialog's life.
#pragma once

#include "ui/dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class CParamSet;
class CDataComboBox;
class QListWidget;

class CCopyChannelDlg : public CDialog
{
public:
    enum : unsigned { IDD_COPY_CHANNEL = 228 };
    enum : int {
        IDC_COPY_CONFIG_GROUPS = 1127,
        IDC_COPY_PARAM_GROUPS = 1128,
        IDC_COPY_SOURCE = 1134,
        IDC_COPY_TARGETS = 1135,
    };
    static constexpr unsigned kHelpId = 1039;
    static constexpr unsigned kChannelTextId = 62210;
    static constexpr unsigned kCopiedMessageId = 62211;

    // nChannel: the source channel the caller shows (1-based).
    CCopyChannelDlg(int nChannel, CParamSet* pParamSet, QWidget* pParent = nullptr);

    // The groups offered: their list (configuration or parameters), title and names.
    QListWidget* GetConfigList() const { return m_pConfig; }
    QListWidget* GetParamList() const { return m_pParam; }
    QListWidget* GetTargetList() const { return m_pTargets; }
    CDataComboBox* GetSourceList() const { return m_pSource; }
    bool IsOkEnabled() const;

    int m_nChannel;
    CParamSet* m_pParamSet;
    std::vector<std::string> m_arrNames;
    std::vector<uint16_t> m_arrGroupOf;
    int m_nGroups = 0;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillGroups(const char* section, QListWidget* pList);
    void FillTargets();
    void UpdateOk();
    void CopyPass(int nSource, const std::vector<int>& targets, const std::vector<bool>& groups);

    QListWidget* m_pConfig = nullptr;
    QListWidget* m_pParam = nullptr;
    QListWidget* m_pTargets = nullptr;
    CDataComboBox* m_pSource = nullptr;
};
