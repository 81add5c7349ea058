// VerForceUpdateUtils: whether the installed application is older than the servers accept, the
// panel that offers the store page, and ending the process.
#pragma once

#include <string>

namespace Game::Utils {

class VerForceUpdateUtils {
public:
    // The store page of the application (from the launcher settings).
    static std::string DefaultForceUrl();
    // The entrance's "force_update_url", or DefaultForceUrl when it is none or empty.
    static std::string forceUrl();
    // Opened only when it is an http(s) or store ("market") URL.
    static bool IsOpenableUrl(const std::string& url);

    static bool IsNeedForceVerUpdate(bool isShowPanel);
    static bool CheckVersionUpdate(const std::string& localVerStr,
                                   const std::string& serverClientVerStr, bool isShowPanel);
    static void ShowVerUpdatePanel();
    // Opens forceUrl (DefaultForceUrl when that is not openable), then Quit().
    static void OnClickOKBtn();
    static void OnClickCancelBtn();
    // android.os.Process.killProcess(myPid()); off Android, the engine's quit.
    static void Quit();
};

}  // namespace Game::Utils
