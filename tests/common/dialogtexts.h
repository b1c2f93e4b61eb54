// Test helpers for dialogs built from templates: every text a dialog shows comes from
// each language library, and a rendered picture for people to look at.
#pragma once

#include "common/testpaths.h"
#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QString>

#include <string>

namespace dialogtest {

inline std::shared_ptr<CUiLibrary> LoadLanguage(char letter)
{
    return CUiLibrary::Load(platform::ProgramDir() / (std::string("Hullan2") + letter + ".so"));
}

// The caption and every text control of the built dialog have a text in each language
// (the dialog's own or, for a standard button, the shared one), and the texts differ
// from the marks of a missing text. Leaves the English library as the resource module.
inline void ExpectTextsInEveryLanguage(CDialog& dialog)
{
    for (const char letter : {'G', 'E'}) {
        SCOPED_TRACE(std::string("language ") + letter);
        SetResourceModule(LoadLanguage(letter));
        ASSERT_TRUE(GetResourceModule());
        const unsigned id = dialog.GetTemplateId();
        EXPECT_TRUE(FindDlgText(id, 0)) << "template " << id << " has no caption";
        const auto ids = GetDlgTextControlIds(&dialog);
        for (const int control : ids)
            EXPECT_TRUE(FindDlgText(id, static_cast<unsigned>(control)))
                << "template " << id << " control " << control << " has no text";
        ApplyDialogTexts(&dialog, id);
        EXPECT_FALSE(dialog.windowTitle().startsWith('#')) << dialog.windowTitle().toStdString();
    }
    SetResourceModule(LoadLanguage('E'));
}

// Saves a picture of the widget as build/screenshots/<name>.png; false when it cannot.
inline bool SaveScreenshot(QWidget& widget, const QString& name)
{
    const QString dir = QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return widget.grab().save(dir + "/" + name + ".png");
}

} // namespace dialogtest
