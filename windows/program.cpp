/*
 * Runs the program: picks the language module, keeps a second copy from starting, creates the main
 * form and its window, then drives the message loop until the form closes or the quit message
 * arrives.
 */
#include "windows/program.h"

#include <exception>
#include <memory>

#include "windows/main_form.h"
#include "windows/string_table.h"

namespace kvr8::windows {

namespace {

// The program's path with its extension replaced.
std::string siblingWithExtension(const std::string& program, const std::string& extension) {
    // Only a dot after the last separator marks an extension: C:\Tools\KVR8Update.exe with ENU
    // gives C:\Tools\KVR8Update.ENU, while C:\a.b\prog gives C:\a.b\prog.ENU.
    const std::size_t slash = program.find_last_of("\\/");
    const std::size_t dot = program.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? program.substr(0, dot) : program) + "." + extension;
}

}  // namespace

bool ChooseLanguage(Platform& platform) {
    const std::uint16_t locale = platform.getSystemDefaultLCID();
    if (locale == kLocaleJapanese || locale == kLocaleChinesePrc) return false;
    const std::string program = platform.moduleFileName();
    // ENU is tried first, and EN only when the ENU module fails to load; on Japanese or PRC
    // Chinese locales neither is tried and the built-in texts stay.
    return platform.loadLanguageModule(siblingWithExtension(program, kEnglishModuleExtension)) ||
           platform.loadLanguageModule(siblingWithExtension(program, kEnglishModuleShortExtension));
}

int KVR8UpdateMain(Platform& platform) {
    // The result is not needed here: without a module the built-in strings serve.
    ChooseLanguage(platform);

    // Another copy holds the mutex: leave it alone and end quietly.
    if (platform.openMutex(kMutexName)) return 0;
    // Held, never released, until the process ends.
    platform.createMutex(kMutexName, true);

    std::unique_ptr<TForm_Main> form;
    WindowHandle window = 0;
    try {
        form = std::make_unique<TForm_Main>(platform);
        window = platform.createWindow(*form, *form);
        if (!window) return -1;
        form->attachWindow(window);
        if (!form->FormCreate()) {
            platform.destroyWindow(window);
            return -1;
        }
    } catch (const std::exception& e) {
        platform.messageBox(window, e.what(), platform.loadString(sid::kWindowCaption).value_or(""),
                            kMbOk | kMbIconError);
        if (window) platform.destroyWindow(window);
        // A thrown exception ends the run with status 0 after the box; window is still 0 when the
        // form or window creation threw, so the box then has no owner.
        return 0;
    }

    platform.showWindow(window);
    form->FormShow();
    WindowMessage m;
    while (!form->closing() && platform.getMessage(m)) platform.dispatchMessage(m);
    // FormDestroy runs while the window still exists, and the window is destroyed after it.
    form->FormDestroy();
    platform.destroyWindow(window);
    return 0;
}

}  // namespace kvr8::windows
