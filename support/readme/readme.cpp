// Readme and Liesmich: the viewers of the release notes that Help > Readme starts from
// the program folder, English and German. Each shows "<its name>.md" from its own
// folder until the window is closed.
//
//   Readme [--text]
//
// --text prints the text the window shows and ends (status 1 when the notes cannot be
// read), for a terminal without a display.
#include "platform/paths.h"
#include "readme/readmewindow.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    constexpr auto language = README_GERMAN ? CReadmeWindow::ELanguage::German : CReadmeWindow::ELanguage::English;
    bool bText = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0) {
            bText = true;
        } else {
            std::fprintf(stderr, "usage: %s [--text]\n", argv[0]);
            return 2;
        }
    }
    if (bText && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // nothing is shown
    QApplication app(argc, argv);
    CReadmeWindow window(language, CReadmeWindow::NotesFile(platform::ProgramDir(), language));
    if (bText) {
        const QByteArray text = window.Text().toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        std::fputc('\n', stdout);
        return window.HasNotes() ? 0 : 1;
    }
    window.show();
    return app.exec();
}
