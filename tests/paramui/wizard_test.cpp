// The controller set-up wizard as a person goes through it (offscreen), with the shipped
// support and the real device-library server: the routes of the two kinds of type, the
// ranges each sensor type gives, the output lists, the way back to the device page, a
// missing support, the range check, and the pages' texts and pictures.
#include "appcore/language.h"
#include "appcore/options.h"
#include "common/dialogtexts.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "paramui/wizard.h"
#include "paramui/wizardrules.h"
#include "platform/registry.h"
#include "ui/datacombobox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <string>
#include <vector>

namespace {

class CRecordingPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned nMessageId, unsigned) override
    {
        m_ids.push_back(nMessageId);
        return kIdOk;
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return kIdOk;
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    std::vector<unsigned> m_ids;
    std::vector<std::string> m_texts;
};

class Wizard : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
        SetResourceModule(dialogtest::LoadLanguage('E'));
        ASSERT_TRUE(g_language.Init({"/language=english"}));
    }
    void SetUp() override
    {
        SetCorePrompts(&m_prompts);
        CRegistry::Instance().WriteProfileInt("Startup", "DeviceType", 0);
    }
    void TearDown() override { SetCorePrompts(nullptr); }

    // Chooses the type on the device page and goes on; true when the input page shows.
    static bool ChooseType(CWizard& w, int type)
    {
        CDataComboBox* pList = w.m_device.GetList();
        if (pList->SelectByData(type, false) < 0)
            return false;
        w.PressNext();
        return w.GetActiveIndex() == WIZ_PAGE_INPUT;
    }
    static void SetEdit(CWizardPage& page, int id, const char* text)
    {
        auto* pEdit = page.GetItem<QLineEdit>(id);
        ASSERT_NE(pEdit, nullptr) << id;
        pEdit->setText(QString::fromUtf8(text));
    }
    static float EditValue(CWizardPage& page, int id)
    {
        auto* pEdit = page.GetItem<QLineEdit>(id);
        return pEdit ? pEdit->text().toFloat() : -99999.0f;
    }
    // A list of a page chooses a value as a person does (the change handlers run).
    static void Choose(CWizardPage& page, int id, int value)
    {
        auto* pList = page.GetItem<CDataComboBox>(id);
        ASSERT_NE(pList, nullptr) << id;
        const int index = pList->findData(value);
        ASSERT_GE(index, 0) << "list " << id << " value " << value;
        pList->setCurrentIndex(index);
        emit pList->activated(index);
    }
    static std::vector<int> ListData(CWizardPage& page, int id)
    {
        std::vector<int> data;
        if (auto* pList = page.GetItem<CDataComboBox>(id))
            for (int i = 0; i < pList->count(); ++i)
                data.push_back(pList->itemData(i).toInt());
        return data;
    }
    // The value as the device-library server holds it.
    static double ServerValue(CParamSet& set, const std::string& key)
    {
        CParamEntry* e = set.FindEntry(key);
        EXPECT_NE(e, nullptr) << key;
        if (!e)
            return -99999;
        e->Read();
        return set.GetValue(key);
    }
    // Chooses a sensor type on the input page: its group's radio button, then its list.
    static void ChooseSensor(CWizard& w, int sensor, const std::string& text)
    {
        int group = CWizardRules::SensorGroupOfText(text, nullptr);
        if (group < 0)
            for (int g = WIZ_GROUP_4_20MA; g <= WIZ_GROUP_0_10V; ++g)
                if (CWizardRules::FixedSensorType(g) == sensor)
                    group = g;
        ASSERT_GE(group, 0) << text;
        w.m_input.GetRadio(group)->click();
        if (group == WIZ_GROUP_THERMOCOUPLE || group == WIZ_GROUP_PT100 || group == WIZ_GROUP_SPECIAL)
            Choose(w.m_input,
                   group == WIZ_GROUP_THERMOCOUPLE ? IDC_WIZ_LIST_TC
                   : group == WIZ_GROUP_PT100      ? IDC_WIZ_LIST_PT100
                                                   : IDC_WIZ_LIST_SPECIAL,
                   sensor);
        EXPECT_EQ(w.m_input.ChosenSensorType(), sensor) << text;
    }

    CRecordingPrompts m_prompts;
};

// Type 2: device, input, scaling, controller, manual mode; the buttons of each page; the
// values are on the server after Finish.
TEST_F(Wizard, ControllerTypeGoesThroughControllerAndManualPages)
{
    CWizard w(CWizard::kCaptionId, nullptr, 0);
    w.Create();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Controller set-up wizard"));
    EXPECT_EQ(w.GetActiveIndex(), WIZ_PAGE_DEVICE);
    EXPECT_EQ(w.GetButtons(), unsigned(WIZ_BTN_NEXT));
    EXPECT_FALSE(w.GetButton(0)->isEnabled());
    ASSERT_TRUE(ChooseType(w, TYPE_QV90));
    ASSERT_NE(w.m_pParamSet, nullptr);
    EXPECT_EQ(w.m_input.m_pParamSet, w.m_pParamSet);
    EXPECT_EQ(w.GetButtons(), unsigned(WIZ_BTN_BACK | WIZ_BTN_NEXT));
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("Startup", "DeviceType", -1), TYPE_QV90);
    // Qv90 is no line controller: no special group.
    EXPECT_TRUE(w.m_input.GetRadio(WIZ_GROUP_SPECIAL)->isHidden());

    ChooseSensor(w, 21, "PT100");
    w.PressNext();
    ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_SCALING);
    EXPECT_TRUE(w.m_scaling.GetDlgItem(IDC_WIZ_IN_LOW)->isHidden()); // no standard signal
    SetEdit(w.m_scaling, IDC_WIZ_FILTER, "2,5");
    w.PressNext();
    ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_CONTROLLER);
    EXPECT_EQ(w.GetButtons(), unsigned(WIZ_BTN_BACK | WIZ_BTN_NEXT));
    EXPECT_EQ(EditValue(w.m_controller, IDC_WIZ_SP_LOW), -200);
    EXPECT_EQ(EditValue(w.m_controller, IDC_WIZ_SP_HIGH), 850);
    EXPECT_EQ(ListData(w.m_controller, IDC_WIZ_HEATING), (std::vector<int>{1, 2, 3}));
    // Heating and cooling: the cooling list shows; cooling on output 1, where heating is,
    // moves heating to output 2.
    EXPECT_TRUE(w.m_controller.GetDlgItem(IDC_WIZ_COOLING)->isHidden());
    Choose(w.m_controller, IDC_WIZ_FUNCTION, 2);
    EXPECT_FALSE(w.m_controller.GetDlgItem(IDC_WIZ_COOLING)->isHidden());
    Choose(w.m_controller, IDC_WIZ_COOLING, 1);
    EXPECT_EQ(w.m_controller.GetItem<CDataComboBox>(IDC_WIZ_HEATING)->GetSelData(), 2);
    SetEdit(w.m_controller, IDC_WIZ_SP_HIGH, "600");
    w.PressNext();
    ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_MANUAL);
    EXPECT_EQ(w.GetButtons(), unsigned(WIZ_BTN_BACK | WIZ_BTN_FINISH));
    EXPECT_FALSE(w.GetButton(2)->isHidden());
    EXPECT_TRUE(w.GetButton(1)->isHidden());
    EXPECT_TRUE(w.m_manual.GetRadio(2)->isHidden()); // the interface choice: compact types only
    w.m_manual.GetRadio(3)->click();
    w.PressFinish();
    EXPECT_EQ(w.result(), QDialog::Accepted);

    std::unique_ptr<CParamSet> pSet(w.TakeParamSet());
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(w.m_pParamSet, nullptr);
    CParamSet& s = *pSet;
    EXPECT_EQ(ServerValue(s, "ConF_InP1_StYP"), 21);
    EXPECT_FLOAT_EQ(ServerValue(s, "PArA_InP1_tF"), 2.5);
    EXPECT_EQ(ServerValue(s, "ConF_Cntr_CFnc"), 2);
    EXPECT_EQ(ServerValue(s, "ConF_Cntr_FAIL"), 1);
    EXPECT_EQ(ServerValue(s, "ConF_Cntr_rnGL"), -200);
    EXPECT_EQ(ServerValue(s, "PArA_SEtP_SPLo"), -200);
    EXPECT_EQ(ServerValue(s, "ConF_Cntr_rnGH"), 600);
    EXPECT_EQ(ServerValue(s, "PArA_SEtP_SPHi"), 600);
    const int heating[3] = {0, 1, 0};
    const int cooling[3] = {1, 0, 0};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(ServerValue(s, "ConF_Out" + std::to_string(k) + "_Y_1"), heating[k - 1]) << k;
        EXPECT_EQ(ServerValue(s, "ConF_Out" + std::to_string(k) + "_Y_2"), cooling[k - 1]) << k;
    }
    EXPECT_EQ(ServerValue(s, "ConF_Cntr_CntrmAn"), 1);
    EXPECT_EQ(ServerValue(s, "Conf_LOGI_mAn"), 2);
}

// Type 42: device, input, scaling, output, and Finish there; the output lists, the limit
// source as the only source, the lists shown by the output type.
TEST_F(Wizard, OutputOnlyTypeEndsOnTheOutputPage)
{
    CWizard w(CWizard::kCaptionId, nullptr, 0);
    w.Create();
    ASSERT_TRUE(ChooseType(w, TYPE_FY35));
    EXPECT_FALSE(w.m_input.GetRadio(WIZ_GROUP_SPECIAL)->isHidden());
    w.m_input.GetRadio(WIZ_GROUP_0_10V)->click();
    w.PressNext();
    ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_SCALING);
    EXPECT_FALSE(w.m_scaling.GetDlgItem(IDC_WIZ_IN_LOW)->isHidden());
    EXPECT_EQ(EditValue(w.m_scaling, IDC_WIZ_IN_HIGH), 10);
    SetEdit(w.m_scaling, IDC_WIZ_OUT_LOW, "-50");
    SetEdit(w.m_scaling, IDC_WIZ_OUT_HIGH, "450");
    w.PressNext();
    ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_OUTPUT);
    EXPECT_EQ(w.GetButtons(), unsigned(WIZ_BTN_BACK | WIZ_BTN_FINISH));
    // A standard signal's output range is the scaling's display range.
    EXPECT_EQ(EditValue(w.m_output, IDC_WIZ_OUT_VALUE0), -50);
    EXPECT_EQ(EditValue(w.m_output, IDC_WIZ_OUT_VALUE1), 450);
    EXPECT_EQ(ListData(w.m_output, IDC_WIZ_OUT_SOURCE), (std::vector<int>{3}));
    EXPECT_EQ(w.m_output.GetItem<CDataComboBox>(IDC_WIZ_OUT_SOURCE)->itemText(0),
              QStringLiteral("process value input 1"));
    EXPECT_EQ(ListData(w.m_output, IDC_WIZ_OUT_TYPE), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (const int type : {0, 5, 3}) {
        Choose(w.m_output, IDC_WIZ_OUT_TYPE, type);
        EXPECT_EQ(w.m_output.GetDlgItem(IDC_WIZ_OUT_VALUE0)->isHidden(), type == 0 || type == 5) << type;
        EXPECT_EQ(w.m_output.GetDlgItem(IDC_WIZ_OUT_SOURCE_LABEL)->isHidden(), type == 0 || type == 5) << type;
    }
    Choose(w.m_output, IDC_WIZ_OUT_FAIL, 2);
    SetEdit(w.m_output, IDC_WIZ_OUT_VALUE1, "400");
    w.PressFinish();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    std::unique_ptr<CParamSet> pSet(w.TakeParamSet());
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(ServerValue(*pSet, "ConF_InP1_StYP"), 40);
    EXPECT_EQ(ServerValue(*pSet, "PArA_InP1_InH"), 10);
    EXPECT_EQ(ServerValue(*pSet, "PArA_InP1_OuL"), -50);
    EXPECT_EQ(ServerValue(*pSet, "ConF_Out3_OtYP"), 3);
    EXPECT_EQ(ServerValue(*pSet, "ConF_Out3_OFail"), 2);
    EXPECT_EQ(ServerValue(*pSet, "ConF_Out3_Out0"), -50);
    EXPECT_EQ(ServerValue(*pSet, "ConF_Out3_Out1"), 400);
}

// Every sensor type of a family, chosen on the input page, gives the range table's pair:
// the set-point range on the controller page (Qv90) and the 0 %/100 % values on the output
// page (Sinta line); the standard signals give their scaling's display range.
TEST_F(Wizard, EverySensorTypeGivesItsRangePair)
{
    for (const int type : {TYPE_QV90, TYPE_FY35}) {
        SCOPED_TRACE(type);
        const bool bOutput = CWizardRules::IsOutputOnlyType(type);
        CWizard w(CWizard::kCaptionId, nullptr, 0);
        w.Create();
        ASSERT_TRUE(ChooseType(w, type));
        CParamEntry* e = w.m_pParamSet->FindEntry("ConF_InP1_StYP");
        ASSERT_NE(e, nullptr);
        std::vector<std::pair<int, std::string>> sensors;
        int value = 0;
        std::string text;
        for (bool ok = e->FirstEnum(value, &text); ok; ok = e->NextEnum(value, &text))
            sensors.emplace_back(value, text);
        ASSERT_GE(sensors.size(), 8u);
        int checked = 0;
        for (const auto& [sensor, name] : sensors) {
            SCOPED_TRACE(name);
            if (CWizardRules::SensorGroupOfText(name, nullptr) == WIZ_GROUP_SPECIAL &&
                !w.m_pParamSet->m_Device.m_bIsSintaLine)
                continue; // that group is offered for line controllers only
            ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_INPUT);
            ChooseSensor(w, sensor, name);
            w.PressNext();
            ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_SCALING);
            w.PressNext();
            ASSERT_EQ(w.GetActiveIndex(), bOutput ? WIZ_PAGE_OUTPUT : WIZ_PAGE_CONTROLLER);
            float lo = 0, hi = 0;
            if (!CWizardRules::SensorRange(sensor, bOutput, lo, hi)) {
                lo = 0;
                hi = sensor == 30 ? 20.0f : 10.0f;
            }
            CWizardPage& page = bOutput ? static_cast<CWizardPage&>(w.m_output) : w.m_controller;
            EXPECT_EQ(EditValue(page, bOutput ? IDC_WIZ_OUT_VALUE0 : IDC_WIZ_SP_LOW), lo);
            EXPECT_EQ(EditValue(page, bOutput ? IDC_WIZ_OUT_VALUE1 : IDC_WIZ_SP_HIGH), hi);
            w.PressBack();
            w.PressBack();
            ++checked;
        }
        EXPECT_GE(checked, 8);
    }
}

// Moving back and forth without a change keeps the user's values; a new sensor group
// resets the ranges of the pages after the input page.
TEST_F(Wizard, BackAndForthKeepsValuesUntilTheSensorGroupChanges)
{
    CWizard w(CWizard::kCaptionId, nullptr, 0);
    w.Create();
    ASSERT_TRUE(ChooseType(w, TYPE_QV90));
    w.PressNext();
    w.PressNext();
    ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_CONTROLLER);
    SetEdit(w.m_controller, IDC_WIZ_SP_LOW, "12");
    w.PressBack();
    w.PressBack();
    w.PressNext();
    w.PressNext();
    EXPECT_EQ(EditValue(w.m_controller, IDC_WIZ_SP_LOW), 12);
    w.PressBack();
    w.PressBack();
    w.m_input.GetRadio(WIZ_GROUP_PT100)->click();
    w.PressNext();
    w.PressNext();
    EXPECT_EQ(EditValue(w.m_controller, IDC_WIZ_SP_LOW), -200);
}

// Back to the device page: the same type keeps the set and its values, another type
// starts from a new set; Cancel leaves no set.
TEST_F(Wizard, DevicePageKeepsTheSetForTheSameTypeOnly)
{
    CWizard w(CWizard::kCaptionId, nullptr, 0);
    w.Create();
    ASSERT_TRUE(ChooseType(w, TYPE_QV90));
    w.PressNext();
    SetEdit(w.m_scaling, IDC_WIZ_FILTER, "7.5");
    w.PressNext();
    ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_CONTROLLER);
    CParamSet* pFirst = w.m_pParamSet;
    EXPECT_FLOAT_EQ(pFirst->GetValue("PArA_InP1_tF"), 7.5);
    w.PressBack();
    w.PressBack();
    w.PressBack();
    ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_DEVICE);
    EXPECT_EQ(w.GetButtons(), unsigned(WIZ_BTN_NEXT));
    ASSERT_TRUE(ChooseType(w, TYPE_QV90));
    EXPECT_EQ(w.m_pParamSet, pFirst);
    EXPECT_FLOAT_EQ(ServerValue(*w.m_pParamSet, "PArA_InP1_tF"), 7.5);
    w.PressBack();
    ASSERT_TRUE(ChooseType(w, TYPE_QV90P));
    ASSERT_NE(w.m_pParamSet, nullptr);
    EXPECT_EQ(w.m_pParamSet->m_Device.m_nType, TYPE_QV90P);
    EXPECT_FLOAT_EQ(ServerValue(*w.m_pParamSet, "PArA_InP1_tF"), 1); // the family's default
    w.PressCancel();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(w.m_pParamSet, nullptr);
    EXPECT_EQ(w.m_device.m_pParamSet, nullptr);
}

// The set the device page makes belongs to the sheet from the start, whatever page the
// sheet shows: a Next of the device page while another page is active neither leaves the
// new set with the page alone nor takes it from the other pages.
TEST_F(Wizard, TheDevicePagesSetBelongsToTheSheetAtOnce)
{
    CWizard w(CWizard::kCaptionId, nullptr, 0);
    w.Create();
    ASSERT_TRUE(ChooseType(w, TYPE_QV90));
    ASSERT_GE(w.m_device.GetList()->SelectByData(TYPE_QV90P, false), 0);
    w.m_device.OnWizardNext();
    ASSERT_NE(w.m_pParamSet, nullptr);
    EXPECT_EQ(w.m_pParamSet->m_Device.m_nType, TYPE_QV90P);
    EXPECT_EQ(w.m_device.m_pParamSet, w.m_pParamSet);
    EXPECT_EQ(w.m_input.m_pParamSet, w.m_pParamSet);
    EXPECT_EQ(w.m_output.m_pParamSet, w.m_pParamSet);
    std::unique_ptr<CParamSet> pSet(w.TakeParamSet());
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet->m_Device.m_nType, TYPE_QV90P);
    EXPECT_EQ(w.m_device.m_pParamSet, nullptr);
}

// A type whose support is missing: the message, the device page stays, no set.
TEST_F(Wizard, MissingSupportKeepsTheDevicePage)
{
    CWizard w(CWizard::kCaptionId, nullptr, 0);
    w.Create();
    // The list offers installed types only; the user's last choice may name another.
    EXPECT_LT(w.m_device.GetList()->findData(TYPE_IRV3), 0);
    w.m_device.GetList()->AddItem(TYPE_IRV3, QStringLiteral("IRV3"));
    w.m_device.GetList()->SelectByData(TYPE_IRV3, false);
    w.PressNext();
    EXPECT_EQ(w.GetActiveIndex(), WIZ_PAGE_DEVICE);
    EXPECT_EQ(m_prompts.m_ids, (std::vector<unsigned>{62938}));
    EXPECT_EQ(w.m_pParamSet, nullptr);
    EXPECT_EQ(w.m_device.m_pParamSet, nullptr);
    EXPECT_EQ(w.GetButtons(), unsigned(WIZ_BTN_NEXT));
}

// A value outside its range is refused with the range message and the page stays.
TEST_F(Wizard, ValuesOutsideTheirRangeKeepThePage)
{
    CWizard w(CWizard::kCaptionId, nullptr, 0);
    w.Create();
    ASSERT_TRUE(ChooseType(w, TYPE_QV90));
    w.m_input.GetRadio(WIZ_GROUP_0_20MA)->click();
    w.PressNext();
    ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_SCALING);
    SetEdit(w.m_scaling, IDC_WIZ_IN_HIGH, "25"); // above the input maximum 20
    w.PressNext();
    EXPECT_EQ(w.GetActiveIndex(), WIZ_PAGE_SCALING);
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_EQ(m_prompts.m_texts[0], "Enter a number between 0 and 20.");
    SetEdit(w.m_scaling, IDC_WIZ_IN_HIGH, "20");
    SetEdit(w.m_scaling, IDC_WIZ_FILTER, "abc");
    w.PressBack();
    EXPECT_EQ(w.GetActiveIndex(), WIZ_PAGE_SCALING);
    EXPECT_EQ(m_prompts.m_texts.size(), 2u);
    SetEdit(w.m_scaling, IDC_WIZ_FILTER, "0");
    w.PressNext();
    ASSERT_EQ(w.GetActiveIndex(), WIZ_PAGE_CONTROLLER);
    EXPECT_EQ(EditValue(w.m_controller, IDC_WIZ_SP_HIGH), 20);
    SetEdit(w.m_controller, IDC_WIZ_SP_LOW, "-2000");
    w.PressNext();
    EXPECT_EQ(w.GetActiveIndex(), WIZ_PAGE_CONTROLLER);
    EXPECT_EQ(m_prompts.m_texts.back(), "Enter a number between -1999 and 9999.");
}

// Every page's texts in both languages, and a picture of each page.
TEST_F(Wizard, PagesHaveTheirTextsAndPictures)
{
    CWizard w(CWizard::kCaptionId, nullptr, 0);
    w.Create();
    for (int i = 0; i < WIZ_PAGE_COUNT; ++i)
        dialogtest::ExpectTextsInEveryLanguage(*w.GetPage(i));
    w.resize(560, 420);
    w.show();
    EXPECT_TRUE(dialogtest::SaveScreenshot(w, "wizard_1_device"));
    ASSERT_TRUE(ChooseType(w, TYPE_QV90));
    EXPECT_TRUE(dialogtest::SaveScreenshot(w, "wizard_2_input"));
    w.m_input.GetRadio(WIZ_GROUP_0_20MA)->click();
    w.PressNext();
    EXPECT_TRUE(dialogtest::SaveScreenshot(w, "wizard_3_scaling"));
    w.PressNext();
    Choose(w.m_controller, IDC_WIZ_FUNCTION, 2);
    EXPECT_TRUE(dialogtest::SaveScreenshot(w, "wizard_4_controller"));
    w.PressNext();
    QApplication::processEvents();
    EXPECT_TRUE(dialogtest::SaveScreenshot(w, "wizard_5_manual"));
    w.PressBack();
    w.PressBack();
    w.PressBack();
    w.PressBack();
    ASSERT_TRUE(ChooseType(w, TYPE_FY35));
    w.m_input.GetRadio(WIZ_GROUP_SPECIAL)->click();
    EXPECT_TRUE(dialogtest::SaveScreenshot(w, "wizard_2_input_line"));
    w.PressNext();
    w.PressNext();
    EXPECT_TRUE(dialogtest::SaveScreenshot(w, "wizard_6_output"));
    // The longer German texts fit as well.
    SetResourceModule(dialogtest::LoadLanguage('G'));
    for (int i = 0; i < WIZ_PAGE_COUNT; ++i)
        ApplyDialogTexts(w.GetPage(i), w.GetPage(i)->GetTemplateId());
    QApplication::processEvents();
    EXPECT_TRUE(dialogtest::SaveScreenshot(w, "wizard_6_output_G"));
    w.PressBack();
    w.PressBack();
    QApplication::processEvents();
    EXPECT_TRUE(dialogtest::SaveScreenshot(w, "wizard_2_input_line_G"));
    SetResourceModule(dialogtest::LoadLanguage('E'));
    w.hide();
}

// Help (the button and F1) opens the wizard's topic.
TEST_F(Wizard, HelpOpensTheWizardsTopic)
{
    std::vector<unsigned> topics;
    SetDialogHelpHandler([&topics](unsigned nTopic) {
        topics.push_back(nTopic);
        return true;
    });
    {
        CWizard w(CWizard::kCaptionId, nullptr, 0);
        w.Create();
        ASSERT_FALSE(w.GetButton(4)->isHidden());
        w.GetButton(4)->click();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(&w, &f1);
    }
    SetDialogHelpHandler(nullptr);
    EXPECT_EQ(topics, (std::vector<unsigned>{1026, 1026}));
    CWizard w(CWizard::kCaptionId, nullptr, 0);
    w.Create();
    EXPECT_TRUE(w.GetButton(4)->isHidden()); // no help without a handler
}

} // namespace
