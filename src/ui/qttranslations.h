// Qt's own texts (file dialogs, the page set-up, the buttons of message boxes and button
// boxes) in the language of the user interface: Qt's translation catalogue of that
// language from the system's Qt translations folder.
// GUI thread; the installed translator lives as long as the application object.
#pragma once

#include <QString>

// The catalogue of the language index ("GEFDISZPXC"): Qt's own translations for it, or
// none for English and for a language the system has no catalogue of. Replaces the
// catalogue an earlier call installed; false when the language's catalogue is missing.
bool InstallQtTranslations(int nLanguageIndex);

// The Qt locale name of a language index ("de" for 0); empty for English and for an
// index without one.
QString QtLanguageName(int nLanguageIndex);
