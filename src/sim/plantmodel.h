// CPlantModel: the built-in model of the plant behind one simulated controller
// channel, with its two parameter lists (plant, disturbance) through which dialogs,
// stored schemes and copies reach the parameters, their defaults and range checks,
// and the parameter texts of the plant-text library.
//
// The simulation's worker steps the model under the simulation's lock; dialogs on the
// GUI thread edit the buffers and apply them through the owner's lock (SetOwnerLock), so
// the worker never steps a half-copied state. The model owns its buffers and state; the
// parameter lists point into the buffers. The text library is shared (shared_ptr).
#pragma once

#include "sim/plantparams.h"
#include "sim/plantstate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CUiLibrary;
class CVyArchive;

// Text ids of the plant-text library: kPlantTextBase + offset.
inline constexpr unsigned kPlantTextBase = 62200;
inline constexpr unsigned kPlantTextLast = kPlantTextBase + 76;

// One entry of a parameter list.
struct PlantParamItem
{
    enum EType {
        kTimer = 0,    // nValue: refresh period in ms
        kGroup = 1,    // strText: group name; an empty text closes the group
        kCheck = 2,    // pInt
        kChoice = 3,   // pInt; its options follow
        kOption = 4,   // nValue: the option's value
        kNumber = 5,   // pDouble
        kReadOnly = 6, // pDouble, shown only
    };
    int nType = kGroup;
    // The label, also the name under which the value is stored.
    std::string strText;
    int nValue = 0;
    int* pInt = nullptr;
    double* pDouble = nullptr;
};

class CPlantModel
{
public:
    static constexpr int kPlantList = 0;
    static constexpr int kDisturbList = 1;

    CPlantModel();
    ~CPlantModel();
    CPlantModel(const CPlantModel&) = delete;
    CPlantModel& operator=(const CPlantModel&) = delete;

    // Loads "Plant<letter>.so" of the program folder for the language index (letter
    // from "GEFDISZPXC"); the library loaded before stays when this fails.
    bool LoadTextLibrary(int languageIndex);
    bool HasTextLibrary() const { return m_textLib != nullptr; }
    // Whether Create has built the buffers and the state (nothing else works before).
    bool IsCreated() const { return m_bCreated; }
    // (Re)builds the model with its defaults.
    void Create();
    // One model step from the inputs below into the two outputs.
    void Step();

    bool ApplySettings(int list);
    void RevertSettings(int list);
    void InitDefaults(int list);
    // After an edit: 0 nothing changed, 1 changed and valid, 2 a value was clamped,
    // 3 the list was rebuilt.
    int Validate(int list);
    bool IsDisturbanceActive() const;

    // Values of a list through an archive, starting at its current section; groups
    // are subsections.
    bool ReadSettings(CVyArchive& ar, int list);
    bool WriteSettings(CVyArchive& ar, int list);
    void CopySettings(const CPlantModel& source, int list);

    int GetItemCount(int list) const;
    PlantParamItem* GetItem(int list, int i);
    const PlantParamItem* GetItem(int list, int i) const;

    // The owner's lock: ApplySettings and RevertSettings change the running state
    // inside this hook, so that a worker never steps a half-copied state.
    using LockedRunner = std::function<void(const std::function<void()>&)>;
    void SetOwnerLock(LockedRunner runner) { m_runLocked = std::move(runner); }

    // Edit buffers (the lists point into them) and the running state.
    PlantParamBlock& GetParam() { return *m_pParam; }
    PlantDisturbBlock& GetDisturb() { return *m_pDisturb; }
    PlantPulseExtra& GetPulse() { return *m_pPulse; }
    const CPlantState& GetState() const { return *m_pState; }
    const std::string& GetHeatText() const { return m_strHeatText; }
    const std::string& GetCoolText() const { return m_strCoolText; }

    // Inputs, written by the simulation before each step.
    int m_nHeatSwitch = 0;
    int m_nCoolSwitch = 0;
    double m_dHeat = 0.0;
    double m_dCool = 0.0;
    int m_nDirection = 1;
    int m_nActuator = 0;
    double m_dActuatorTime = 60.0;
    double m_dStepTime = 0.1;
    double m_dRangeStart = 0.0;
    double m_dRangeEnd = 1200.0;
    // Outputs.
    double m_dProcessValue = 0.0;
    double m_dOutput2 = 0.0;

private:
    std::string Text(unsigned offset) const;
    std::string TextNumber(unsigned offset, int number) const;
    void BuildPlantList();
    void BuildDisturbList();
    void WriteTypeDefaults(int type);
    int ValidatePlant();
    int ValidateDisturb();
    int ValidateType(PlantParamBlock& p, const PlantParamBlock& prev);
    void RunLocked(const std::function<void()>& work);
    std::vector<PlantParamItem>& List(int list) { return list == kDisturbList ? m_aDisturbParam : m_aParam; }
    const std::vector<PlantParamItem>& List(int list) const
    {
        return list == kDisturbList ? m_aDisturbParam : m_aParam;
    }

    std::vector<PlantParamItem> m_aParam;
    std::vector<PlantParamItem> m_aDisturbParam;
    std::unique_ptr<CPlantState> m_pState;
    std::unique_ptr<PlantParamBlock> m_pParam;
    std::unique_ptr<PlantParamBlock> m_pParamPrev;
    std::unique_ptr<PlantDisturbBlock> m_pDisturb;
    std::unique_ptr<PlantDisturbBlock> m_pDisturbPrev;
    std::unique_ptr<PlantPulseExtra> m_pPulse;
    std::unique_ptr<PlantPulseExtra> m_pPulsePrev;
    std::string m_strHeatText;
    std::string m_strCoolText;
    bool m_bCreated = false;
    std::shared_ptr<CUiLibrary> m_textLib;
    LockedRunner m_runLocked;
};
